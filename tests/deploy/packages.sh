#!/usr/bin/env bash
# The Debian packages as an administrator meets them: built from the release
# builds, inspected, the amd64 one installed and run, the arm64 ones
# extracted and run under qemu, every man page formatted without a warning
# and naming every option its program's help shows, and lintian clean.
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
serialise_with_other_runs
src=$QUENDAR_SOURCE_DIR
host=$QUENDAR_BINARY_DIR
a64=$(aarch64_tree)
qemu=/usr/bin/qemu-aarch64-static
version=$(dpkg-parsechangelog -l "$src/doc/debian/changelog" -S Version)

work=$(mktemp -d /tmp/quendar-packages.XXXXXX)
installed_here=no
cleanup() {
    if [ "$installed_here" = yes ]; then
        dpkg --purge quendar-welbrin >/dev/null 2>&1 || echo "could not remove quendar-welbrin" >&2
    fi
    rm -rf "$work"
}
trap cleanup EXIT

# --- build
if cmake --build "$host" --target packages >"$work/build-host.log" 2>&1; then
    pass "the host tree builds its packages"
else
    fail "the host tree's packages target: $(tail -5 "$work/build-host.log")"
fi
debs=("$host/packages/quendar-welbrin_${version}_amd64.deb")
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
# package  architecture  files it must hold (besides its doc directory)
contents=(
    "quendar-welbrin amd64 usr/sbin/welbrin usr/share/man/man8/welbrin.8.gz usr/bin/welbrin-report usr/share/man/man1/welbrin-report.1.gz usr/bin/fleet-report usr/share/man/man1/fleet-report.1.gz"
    "quendar-ostrum arm64 usr/sbin/ostrum usr/bin/ostrum-decode usr/bin/ostrum-report usr/share/man/man8/ostrum.8.gz usr/share/man/man1/ostrum-decode.1.gz usr/share/man/man1/ostrum-report.1.gz"
    "quendar-brevane arm64 usr/sbin/brevane usr/share/man/man8/brevane.8.gz etc/Brevane/conf/common.cfg etc/Brevane/conf/speccpu.cfg etc/Brevane/conf/database.cfg"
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
        check "$name: version $version from the changelog" [ "$(dpkg-deb -f "$deb" Version)" = "$version" ]
        check "$name: a description" [ -n "$(dpkg-deb -f "$deb" Description | sed -n 2p)" ]
        dpkg-deb -c "$deb" | awk '{print $6}' | sed 's,^\./,,' >"$work/$name.list"
        for file in "${want[@]:2}" usr/share/doc/$name/copyright usr/share/doc/$name/changelog.gz \
            usr/share/doc/$name/README.md.gz; do
            check "$name holds $file" grep -qxF "$file" "$work/$name.list"
        done
        if dpkg-deb -c "$deb" | awk '$1 ~ /^-/ && $2 != "root/root" {bad=1} END {exit bad}'; then
            pass "$name: every file belongs to root"
        else
            fail "$name: files not owned by root"
        fi
    done
done

brevane_deb=${a64:+$a64/packages/quendar-brevane_${version}_arm64.deb}
if [ -n "$a64" ] && [ -f "$brevane_deb" ]; then
    (cd "$src/Brevane/conf" && ls -1 ./*.cfg | sed 's,^\./,/etc/Brevane/conf/,') | sort >"$work/conf.want"
    dpkg-deb -I "$brevane_deb" conffiles 2>/dev/null | sort >"$work/conf.got"
    if cmp -s "$work/conf.want" "$work/conf.got"; then
        pass "quendar-brevane: every scenario file is a conffile"
    else
        fail "quendar-brevane conffiles: $(diff "$work/conf.want" "$work/conf.got" | tr '\n' ' ')"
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
