#!/usr/bin/env bash
# The Debian packages as an administrator meets them: built from the release
# builds, inspected, the amd64 one installed and run, the arm64 ones
# extracted and run under qemu, every man page formatted without a warning
# and naming every option its program's help shows, and lintian clean; and
# the version they carry, which follows the source.
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
serialise_with_other_runs
src=$QUENDAR_SOURCE_DIR
host=$QUENDAR_BINARY_DIR
a64=$(aarch64_tree)
qemu=/usr/bin/qemu-aarch64-static
base=$(dpkg-parsechangelog -l "$src/doc/debian/changelog" -S Version)

work=$(mktemp -d /tmp/quendar-packages.XXXXXX)
installed_here=no
cleanup() {
    if [ "$installed_here" = yes ]; then
        dpkg --purge quendar-welbrin >/dev/null 2>&1 || echo "could not remove quendar-welbrin" >&2
    fi
    rm -rf "$work"
}
trap cleanup EXIT

# --- the version follows the source: a small tree with the changelog, in
# git and then without, through the changes a developer makes
tree=$work/tree
mkdir -p "$tree/doc/debian"
cp "$src/doc/debian/changelog" "$tree/doc/debian/"
echo one >"$tree/file"
echo /build/ >"$tree/.gitignore"
g() { git -C "$tree" -c user.name=test -c user.email=test@example.com -c commit.gpgsign=false "$@"; }
declare -A v
# state       what is done to the tree (each after the one before)
states=(
    "clean        g init -q && g add -A && g commit -q -m one"
    "edited       echo two >$tree/file"
    "edited_again echo three >$tree/file && echo two >$tree/file"
    "other_edit   echo three >$tree/file"
    "staged       g add file"
    "untracked    g reset -q --hard && echo new >$tree/new"
    "ignored      rm $tree/new && mkdir $tree/build && echo x >$tree/build/x"
    "build_tree   mkdir $tree/out && echo y >$tree/out/y"
    "committed    rm -r $tree/out && echo two >$tree/file && g commit -q -am two"
    "no_git       rm -rf $tree/.git"
    "no_git_edit  echo three >$tree/file"
    "no_git_back  echo two >$tree/file"
)
for row in "${states[@]}"; do
    read -r state action <<<"$row"
    eval "$action" || fail "version test: $state: $action"
    v[$state]=$("$src/cmake/package-version.sh" --exclude "$tree/out" "$tree" | head -1)
done
echo "versions: $(for row in "${states[@]}"; do read -r state _ <<<"$row"; printf '%s=%s ' "$state" "${v[$state]}"; done)"
# shaped <version> <pattern>: the version matches the shell pattern.
shaped() { case $1 in $2) return 0 ;; esac; return 1; }
check "a clean checkout: $base+<commits>.g<commit> (${v[clean]})" shaped "${v[clean]}" "$base+1.g??????????"
check "uncommitted changes: a further part (${v[edited]})" shaped "${v[edited]}" "${v[clean]}.d??????????"
check "the same changes, the same version" [ "${v[edited_again]}" = "${v[edited]}" ]
check "other changes, another version" [ "${v[other_edit]}" != "${v[edited]}" ]
check "staged changes count as changes" [ "${v[staged]}" = "${v[other_edit]}" ]
check "an untracked file counts as a change (${v[untracked]})" shaped "${v[untracked]}" "${v[clean]}.d??????????"
check "an ignored file and the build tree do not" [ "${v[ignored]}" = "${v[clean]}" -a "${v[build_tree]}" = "${v[clean]}" ]
check "a commit: $base+2.g<commit> (${v[committed]})" shaped "${v[committed]}" "$base+2.g??????????"
check "versions rise with the commits" dpkg --compare-versions "${v[committed]}" gt "${v[edited]}"
check "without git: $base+src.<digest of the tree> (${v[no_git]})" shaped "${v[no_git]}" "$base+src.??????????"
check "without git, a change makes another version" [ "${v[no_git_edit]}" != "${v[no_git]}" ]
check "without git, the same content the same version" [ "${v[no_git_back]}" = "${v[no_git]}" ]

# --- build
if cmake --build "$host" --target packages >"$work/build-host.log" 2>&1; then
    pass "the host tree builds its packages"
else
    fail "the host tree's packages target: $(tail -5 "$work/build-host.log")"
fi
# What the packages are to carry: the version of the source as it is now.
version=$("$src/cmake/package-version.sh" --exclude "$host" "$src" | head -1)
debs=("$host/packages/quendar-welbrin_${version}_amd64.deb")
check "the host tree's packages: one of each, of version $version" \
    [ "$(cd "$host/packages" && echo *.deb)" = "quendar-welbrin_${version}_amd64.deb" ]
if commit=$(git -C "$src" rev-parse -q --short=10 --verify HEAD 2>/dev/null); then
    check "the version names the source's commit ($commit)" \
        sh -c 'case $1 in "$2+"[0-9]*".g$3"|"$2+"[0-9]*".g$3.d"*) exit 0 ;; esac; exit 1' sh "$version" "$base" "$commit"
fi
if [ -n "$a64" ]; then
    if cmake --build "$a64" --target packages >"$work/build-a64.log" 2>&1; then
        pass "the aarch64 tree builds its packages"
    else
        fail "the aarch64 tree's packages target: $(tail -5 "$work/build-a64.log")"
    fi
    debs+=("$a64/packages/quendar-ostrum_${version}_arm64.deb" "$a64/packages/quendar-brevane_${version}_arm64.deb")
else
    skip "arm64 packages: $AARCH64_MISSING"
fi

# --- what each package holds
# package  architecture  files it must hold (besides the doc files every package holds)
contents=(
    "quendar-welbrin amd64 usr/sbin/welbrin usr/share/man/man8/welbrin.8.gz usr/bin/welbrin-report usr/share/man/man1/welbrin-report.1.gz usr/bin/fleet-report usr/share/man/man1/fleet-report.1.gz etc/logrotate.d/quendar-welbrin usr/share/doc/quendar-welbrin/welbrin.md.gz usr/share/doc/quendar-welbrin/fleet.md.gz"
    "quendar-ostrum arm64 usr/sbin/ostrum usr/bin/ostrum-decode usr/bin/ostrum-report usr/share/man/man8/ostrum.8.gz usr/share/man/man1/ostrum-decode.1.gz usr/share/man/man1/ostrum-report.1.gz lib/systemd/system/quendar-ostrum-watch.service etc/default/quendar-ostrum-watch etc/logrotate.d/quendar-ostrum usr/share/doc/quendar-ostrum/ostrum.md.gz usr/share/doc/quendar-ostrum/watching.md.gz"
    "quendar-brevane arm64 usr/sbin/brevane usr/share/man/man8/brevane.8.gz etc/Brevane/conf/common.cfg etc/Brevane/conf/speccpu.cfg etc/Brevane/conf/database.cfg lib/systemd/system/quendar-brevane-report.service lib/systemd/system/quendar-brevane-report.timer etc/default/quendar-brevane-report etc/logrotate.d/quendar-brevane usr/share/doc/quendar-brevane/brevane.md.gz usr/share/doc/quendar-brevane/watching.md.gz"
)
for deb in "${debs[@]}"; do
    if [ ! -f "$deb" ]; then
        fail "no package $deb"
        continue
    fi
    name=$(dpkg-deb -f "$deb" Package)
    for row in "${contents[@]}"; do
        read -r -a want <<<"$row"
        [ "${want[0]}" = "$name" ] || continue
        check "$name: architecture ${want[1]}" [ "$(dpkg-deb -f "$deb" Architecture)" = "${want[1]}" ]
        check "$name: version $version" [ "$(dpkg-deb -f "$deb" Version)" = "$version" ]
        dpkg-deb --fsys-tarfile "$deb" | tar -xO "./usr/share/doc/$name/changelog.gz" | gunzip >"$work/$name.changelog"
        check "$name: its changelog's top entry is its version" \
            [ "$(dpkg-parsechangelog -l "$work/$name.changelog" -S Version)" = "$version" ]
        check "$name: a description" [ -n "$(dpkg-deb -f "$deb" Description | sed -n 2p)" ]
        dpkg-deb -c "$deb" | awk '{print $6}' | sed 's,^\./,,' >"$work/$name.list"
        for file in "${want[@]:2}" usr/share/doc/$name/copyright usr/share/doc/$name/changelog.gz \
            usr/share/doc/$name/README.md.gz usr/share/doc/$name/common.md.gz \
            usr/share/doc/$name/machine-context.md.gz; do
            check "$name holds $file" grep -qxF "$file" "$work/$name.list"
        done
        if dpkg-deb -c "$deb" | awk '$1 ~ /^-/ && $2 != "root/root" {bad=1} END {exit bad}'; then
            pass "$name: every file belongs to root"
        else
            fail "$name: files not owned by root"
        fi
        # Every file in /etc is the administrator's to change (a conffile),
        # and a unit is installed disabled: nothing in /etc/systemd.
        grep '^etc/.*[^/]$' "$work/$name.list" | sed 's,^,/,' | sort >"$work/$name.conf.want"
        dpkg-deb -I "$deb" conffiles 2>/dev/null | sort >"$work/$name.conf.got"
        if cmp -s "$work/$name.conf.want" "$work/$name.conf.got"; then
            pass "$name: every file in /etc is a conffile ($(tr '\n' ' ' <"$work/$name.conf.got"))"
        else
            fail "$name conffiles: $(diff "$work/$name.conf.want" "$work/$name.conf.got" | tr '\n' ' ')"
        fi
        check "$name enables no unit (nothing in /etc/systemd)" sh -c '! grep -q "^etc/systemd/" "$1"' sh "$work/$name.list"
    done
done

brevane_deb=${a64:+$a64/packages/quendar-brevane_${version}_arm64.deb}
if [ -n "$a64" ] && [ -f "$brevane_deb" ]; then
    (cd "$src/Brevane/conf" && ls -1 ./*.cfg | sed 's,^\./,/etc/Brevane/conf/,') | sort >"$work/conf.want"
    dpkg-deb -I "$brevane_deb" conffiles 2>/dev/null | sort >"$work/conf.got"
    missing=$(comm -23 "$work/conf.want" "$work/conf.got")
    if [ -z "$missing" ]; then
        pass "quendar-brevane: every scenario file is a conffile"
    else
        fail "quendar-brevane: scenario files that are not conffiles: $(echo $missing)"
    fi
fi

# --- lintian, with only the overrides the packages carry
if lintian --fail-on error,warning --no-tag-display-limit "${debs[@]}" >"$work/lintian.txt" 2>&1; then
    pass "lintian: no error or warning"
else
    fail "lintian: $(grep -v 'root privileges' "$work/lintian.txt")"
fi

# --- every man page: no groff warning, the usual sections, every option of the help
manwarn() { LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l "$1" 2>&1 >/dev/null; }
for page in "$src"/doc/man/*.[1-8]; do
    warnings=$(manwarn "$page")
    check "$(basename "$page"): formats without warnings${warnings:+: $warnings}" [ -z "$warnings" ]
    for section in NAME SYNOPSIS DESCRIPTION ENVIRONMENT FILES '"EXIT STATUS"' EXAMPLES; do
        check "$(basename "$page") has the section $section" grep -qx "\.SH $section" "$page"
    done
done

# options_of <help text>: the short options a help text shows.
options_of() { grep -oE '(^|[[:space:]])-[A-Za-z]\b' | tr -d ' \t' | sort -u; }
# page_covers <page> <options...>: every option stands in the page as \-X.
page_covers() {
    local page=$1 option missing=""
    shift
    for option in "$@"; do
        grep -qE "\\\\-${option#-}([^A-Za-z]|$)" "$page" || missing="$missing $option"
    done
    [ -z "$missing" ] || { echo "    $(basename "$page") lacks:$missing" >&2; return 1; }
}

# --- the amd64 package installed, its program run and its page found
welbrin_deb=$host/packages/quendar-welbrin_${version}_amd64.deb
if dpkg-query -W -f='${Status}' quendar-welbrin 2>/dev/null | grep -q "install ok installed"; then
    skip "quendar-welbrin is already installed on this machine: not installed again (nor removed)"
elif [ -f "$welbrin_deb" ]; then
    if dpkg -i "$welbrin_deb" >"$work/dpkg.log" 2>&1; then
        installed_here=yes
        pass "dpkg -i quendar-welbrin"
        got=$(/usr/sbin/welbrin -v 2>&1)
        check "the installed welbrin -v prints the build's version line ($got)" \
            [ "$got" = "$("$host/Welbrin/welbrin" -v 2>&1)" ]
        check "man finds the installed welbrin page" [ "$(man -w welbrin 2>/dev/null)" = /usr/share/man/man8/welbrin.8.gz ]
        warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 welbrin 2>&1 >/dev/null)
        check "the installed page formats without warnings" [ -z "$warnings" ]
        help=$(/usr/sbin/welbrin -h 2>&1)
        read -r -a opts <<<"$(printf '%s\n' "$help" | options_of | tr '\n' ' ')"
        check "welbrin.8 names every option of welbrin -h (${opts[*]})" page_covers "$src/doc/man/welbrin.8" "${opts[@]}"
        help=$(/usr/bin/welbrin-report -h 2>&1)
        read -r -a opts <<<"$(printf '%s\n' "$help" | options_of | tr '\n' ' ')"
        check "welbrin-report.1 names every option of welbrin-report -h (${opts[*]})" \
            page_covers "$src/doc/man/welbrin-report.1" "${opts[@]}"
        help=$(/usr/bin/fleet-report -h 2>&1)
        read -r -a opts <<<"$(printf '%s\n' "$help" | options_of | tr '\n' ' ')"
        check "fleet-report.1 names every option of fleet-report -h (${opts[*]})" \
            page_covers "$src/doc/man/fleet-report.1" "${opts[@]}"
        if dpkg --purge quendar-welbrin >"$work/dpkg.log" 2>&1 && [ ! -e /usr/sbin/welbrin ]; then
            installed_here=no
            pass "dpkg --purge quendar-welbrin removes the program"
        else
            fail "removing quendar-welbrin: $(cat "$work/dpkg.log")"
        fi
    else
        fail "dpkg -i quendar-welbrin: $(cat "$work/dpkg.log")"
    fi
fi

# --- the arm64 packages extracted and their programs run under qemu
if [ -n "$a64" ]; then
    root=$work/arm64
    for deb in "$a64"/packages/quendar-{ostrum,brevane}_"${version}"_arm64.deb; do
        [ -f "$deb" ] && dpkg-deb -x "$deb" "$root"
    done
    export QUENDAR_SYSROOT=$QUENDAR_FIXTURES/machines/q60-2s
    # program  page  version line
    programs=(
        "usr/sbin/ostrum ostrum.8 Version: 5.1  Build Time: 20241209103814"
        "usr/bin/ostrum-report ostrum-report.1 Version: 5.1  Build Time: 20241209103814"
        "usr/sbin/brevane brevane.8 Version: rpm  Build Time: 20241214181333"
    )
    for row in "${programs[@]}"; do
        read -r program page expected <<<"$row"
        name=$(basename "$program")
        got=$("$qemu" "$root/$program" -v 2>&1 | grep '^Version' | tail -1)
        check "packaged $name -v under qemu: $got" [ "$got" = "$expected" ]
        check "packaged $name is stripped" sh -c "file '$root/$program' | grep -q ', stripped'"
        help=$("$qemu" "$root/$program" -h 2>&1)
        read -r -a opts <<<"$(printf '%s\n' "$help" | options_of | tr '\n' ' ')"
        check "$page names every option of $name -h (${opts[*]})" page_covers "$src/doc/man/$page" "${opts[@]}"
    done
    decoded=$(printf 'Ebiil\035tloia\007\n' | "$qemu" "$root/usr/bin/ostrum-decode")
    check "packaged ostrum-decode restores an encoded line ($decoded)" [ "$(printf '%s' "$decoded" | head -1)" = "Hello world" ]
    "$qemu" "$root/usr/bin/ostrum-decode" -h >/dev/null 2>"$work/usage"
    check "packaged ostrum-decode -h prints its usage" grep -q usage "$work/usage"
    for page in "$root"/usr/share/man/man*/*.gz; do
        warnings=$(manwarn "$page")
        check "packaged $(basename "$page") formats without warnings" [ -z "$warnings" ]
    done
    unset QUENDAR_SYSROOT
fi

finish
