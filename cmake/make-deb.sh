#!/usr/bin/env bash
# make-deb.sh: builds one Debian binary package from programs of a build
# tree, with its man pages, documentation, copyright, changelog, lintian
# overrides and conffiles. Called by the `packages` target of every build
# tree (cmake/QuendarPackages.cmake); run it by hand only to debug it.
#
#   make-deb.sh --name PKG --arch ARCH (--version V | --version-file FILE)
#               --changelog FILE --control FILE --copyright FILE [--copyright FILE...]
#               --out DIR [--strip STRIP] [--stamp FILE]
#               [--program DIR=FILE...] [--man PAGE...] [--doc FILE...]
#               [--conffiles DIR=SRCDIR] [--file DIR=FILE...] [--script FILE...]
#               [--overrides FILE]
#
# --program usr/sbin=build/Ostrum/ostrum installs the program as
# /usr/sbin/ostrum (stripped with STRIP); --man installs a roff page by its
# suffix (ostrum.8 -> /usr/share/man/man8/ostrum.8.gz); --conffiles installs
# every *.cfg of SRCDIR under DIR and marks it as a conffile; --file
# lib/systemd/system=deploy/systemd/x.service installs one file as
# /lib/systemd/system/x.service (0644), a conffile when DIR is under etc;
# --script cmake/packages/PKG.postinst installs a maintainer script by its
# suffix (postinst, prerm, postrm).
#
# The version is the changelog's top entry, or one that follows it
# (<top>+...): --version-file names what cmake/package-version.sh wrote
# (the version, its date, what it was made from). A following version gets
# an entry of its own on top of the packaged changelog, so that the
# changelog and the package agree. The package replaces the earlier builds
# of PKG for ARCH in DIR: one package of each name stays there. --stamp
# FILE gets the package's path once it is made (the build's record of it).
set -euo pipefail

die() { echo "make-deb.sh: $*" >&2; exit 1; }

name="" arch="" version="" version_file="" changelog="" control="" out="" strip="" stamp=""
overrides="" copyrights=() programs=() mans=() docs=() conffiles=() files=() scripts=()
while [ $# -gt 0 ]; do
    [ $# -ge 2 ] || die "$1 wants a value"
    case $1 in
        --name) name=$2 ;;
        --arch) arch=$2 ;;
        --version) version=$2 ;;
        --version-file) version_file=$2 ;;
        --changelog) changelog=$2 ;;
        --control) control=$2 ;;
        --copyright) copyrights+=("$2") ;;
        --out) out=$2 ;;
        --strip) strip=$2 ;;
        --stamp) stamp=$2 ;;
        --program) programs+=("$2") ;;
        --man) mans+=("$2") ;;
        --doc) docs+=("$2") ;;
        --conffiles) conffiles+=("$2") ;;
        --file) files+=("$2") ;;
        --script) scripts+=("$2") ;;
        --overrides) overrides=$2 ;;
        *) die "unknown option $1" ;;
    esac
    shift 2
done
date="" note=""
if [ -n "$version_file" ]; then
    [ -z "$version" ] || die "--version and --version-file exclude each other"
    { read -r version && read -r date && read -r note; } <"$version_file" || die "$version_file: not a version, a date and a note"
    case $date in ''|*[!0-9]*) die "$version_file: the date '$date' is not a number of seconds" ;; esac
fi
for required in name arch version changelog control out; do
    [ -n "${!required}" ] || die "--$required is required"
done
[ ${#copyrights[@]} -gt 0 ] || die "--copyright is required"

# Every packaged program needs its man page: lintian and the administrators
# reading it both expect one.
for program in "${programs[@]}"; do
    file=${program#*=}
    base=$(basename "$file")
    [ -f "$file" ] || die "no program $file (build it first)"
    found=no
    for page in "${mans[@]}"; do
        case $(basename "$page") in "$base".[1-8]) found=yes ;; esac
    done
    [ "$found" = yes ] || die "$base has no man page: add doc/man/$base.<section>"
done

top=$(dpkg-parsechangelog -l "$changelog" -S Version)
top_date=$(dpkg-parsechangelog -l "$changelog" -S Timestamp)
case $version in
    "$top") ;;
    "$top"+*) ;;
    *) die "version $version does not follow the changelog's $top ($changelog)" ;;
esac
case $version in
    *[!A-Za-z0-9.+~-]*) die "version $version: only letters, digits and . + ~ -" ;;
esac

mkdir -p "$out"
stage=$(mktemp -d "$out/.stage-$name.XXXXXX")
trap 'rm -rf "$stage"' EXIT
[ -z "$stamp" ] || rm -f -- "$stamp"

# The changelog as packaged: a following version's entry on top of the
# source's, later than the entry below it (dpkg and lintian order entries by
# date).
if [ "$version" = "$top" ]; then
    cp "$changelog" "$stage/changelog"
else
    [ -n "$date" ] && [ "$date" -gt "$top_date" ] || date=$((top_date + 1))
    {
        echo "$(dpkg-parsechangelog -l "$changelog" -S Source) ($version)" \
            "$(dpkg-parsechangelog -l "$changelog" -S Distribution); urgency=medium"
        echo
        echo "  * Built from the source after $top:"
        echo "    ${note:-version $version}."
        echo
        echo " -- $(dpkg-parsechangelog -l "$changelog" -S Maintainer)  $(LC_ALL=C date -u -R -d "@$date")"
        echo
        cat "$changelog"
    } >"$stage/changelog"
fi
changelog=$stage/changelog
# The changelog's date makes the package reproducible: every file carries it.
SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l "$changelog" -S Timestamp)
export SOURCE_DATE_EPOCH

root=$stage/root
doc=$root/usr/share/doc/$name
mkdir -p "$root/DEBIAN" "$doc"

for program in "${programs[@]}"; do
    dir=${program%%=*}
    file=${program#*=}
    mkdir -p "$root/$dir"
    install -m 0755 "$file" "$root/$dir/"
    if [ -n "$strip" ]; then
        "$strip" --remove-section=.comment --remove-section=.note "$root/$dir/$(basename "$file")"
    fi
done

for page in "${mans[@]}"; do
    [ -f "$page" ] || die "no man page $page"
    section=${page##*.}
    case $section in [1-8]) ;; *) die "$page: the name must end in the section, 1 to 8" ;; esac
    mkdir -p "$root/usr/share/man/man$section"
    gzip -9n <"$page" >"$root/usr/share/man/man$section/$(basename "$page").gz"
done

for file in "${docs[@]}"; do
    gzip -9n <"$file" >"$doc/$(basename "$file").gz"
done
gzip -9n <"$changelog" >"$doc/changelog.gz"
cat "${copyrights[@]}" >"$doc/copyright"

: >"$stage/conffiles"
for entry in "${conffiles[@]}"; do
    dir=${entry%%=*}
    src=${entry#*=}
    mkdir -p "$root$dir"
    count=0
    for cfg in "$src"/*.cfg; do
        [ -f "$cfg" ] || continue
        install -m 0644 "$cfg" "$root$dir/"
        echo "$dir/$(basename "$cfg")" >>"$stage/conffiles"
        count=$((count + 1))
    done
    [ $count -gt 0 ] || die "no *.cfg in $src"
done
for entry in "${files[@]}"; do
    dir=${entry%%=*}
    file=${entry#*=}
    case $dir in /*|*..*|'') die "--file $entry: DIR must be a relative path in the package" ;; esac
    [ -f "$file" ] || die "no file $file"
    mkdir -p "$root/$dir"
    install -m 0644 "$file" "$root/$dir/"
    case $dir in etc|etc/*) echo "/$dir/$(basename "$file")" >>"$stage/conffiles" ;; esac
done
if [ -s "$stage/conffiles" ]; then
    install -m 0644 "$stage/conffiles" "$root/DEBIAN/conffiles"
fi

for script in "${scripts[@]}"; do
    case ${script##*.} in
        postinst|prerm|postrm) install -m 0755 "$script" "$root/DEBIAN/${script##*.}" ;;
        *) die "$script: a maintainer script's name ends in .postinst, .prerm or .postrm" ;;
    esac
done

if [ -n "$overrides" ]; then
    mkdir -p "$root/usr/share/lintian/overrides"
    install -m 0644 "$overrides" "$root/usr/share/lintian/overrides/$name"
fi

# Directories 0755, files 0644 but the programs; owners come from
# --root-owner-group.
find "$root" -type d -exec chmod 0755 {} +
find "$root" -path "$root/DEBIAN" -prune -o -type f ! -perm -u+x -exec chmod 0644 {} +

(cd "$root" && find . -path ./DEBIAN -prune -o -type f -printf '%P\0' | LC_ALL=C sort -z |
    xargs -0 md5sum) >"$root/DEBIAN/md5sums"
chmod 0644 "$root/DEBIAN/md5sums"

size=$(du -sk --exclude=DEBIAN "$root" | cut -f1)
{
    echo "Package: $name"
    echo "Source: $(dpkg-parsechangelog -l "$changelog" -S Source)"
    echo "Version: $version"
    echo "Architecture: $arch"
    echo "Maintainer: $(dpkg-parsechangelog -l "$changelog" -S Maintainer)"
    echo "Installed-Size: $size"
    cat "$control"
} >"$root/DEBIAN/control"
chmod 0644 "$root/DEBIAN/control"

find "$root" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
deb=$out/${name}_${version}_${arch}.deb
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb.part" >/dev/null
mv -f "$deb.part" "$deb"
for old in "$out/${name}_"*"_$arch.deb"; do
    [ "$old" = "$deb" ] || rm -f -- "$old"
done
if [ -n "$stamp" ]; then
    echo "$deb" >"$stage/stamp"
    mv -f "$stage/stamp" "$stamp"
fi
echo "$deb"
