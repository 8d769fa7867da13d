#!/usr/bin/env bash
# package-version.sh: the Debian version of the packages built from a source
# tree, so that a package built from changed source never carries the
# version of an earlier one (dpkg and the playbooks would keep the old
# program). Run by the `packages` target of every build tree at each build.
#
#   package-version.sh [--exclude DIR] [--out FILE] SOURCE_DIR
#
# Prints three lines: the version, the date of its changelog entry (seconds
# since the epoch) and what the version was made from. With --out they are
# written into FILE instead, and only when they changed, so that what
# depends on FILE is rebuilt only then. --exclude names the build tree when
# it lies inside the source tree: what a build writes is not the source.
#
# The version starts with the top entry of doc/debian/changelog, BASE:
#   BASE+<commits>.g<commit>              a git checkout without changes
#   BASE+<commits>.g<commit>.d<digest>    uncommitted changes too, the digest
#                                         of the changes and untracked files
#   BASE+src.<digest>                     no git: the digest of the tree
# The number of commits comes first so that later commits sort higher.
set -euo pipefail

die() { echo "package-version.sh: $*" >&2; exit 1; }

exclude="" out=""
while [ $# -gt 1 ]; do
    case $1 in
        --exclude) exclude=$2 ;;
        --out) out=$2 ;;
        *) die "unknown option $1" ;;
    esac
    shift 2
done
[ $# -eq 1 ] || die "usage: package-version.sh [--exclude DIR] [--out FILE] SOURCE_DIR"
src=$(cd "$1" && pwd -P) || die "no source directory $1"
changelog=$src/doc/debian/changelog
[ -f "$changelog" ] || die "no $changelog"

base=$(dpkg-parsechangelog -l "$changelog" -S Version)
base_date=$(dpkg-parsechangelog -l "$changelog" -S Timestamp)
case $base in
    [0-9]*) ;;
    *) die "$changelog: the top entry's version '$base' does not start with a digit" ;;
esac

# The build tree as a path below the source, when it lies there.
skip=""
if [ -n "$exclude" ] && [ -d "$exclude" ]; then
    exclude=$(cd "$exclude" && pwd -P)
    case $exclude/ in
        "$src"/?*) skip=${exclude#"$src"/} ;;
    esac
fi

# digest_of_files: the SHA-256 of the files named on standard input (NUL
# separated, relative to the source) with their contents, link targets and
# modes, the same on every machine; its first ten digits.
digest_of_files() {
    (cd "$src" && LC_ALL=C sort -z | tar --null --no-recursion --files-from=- --format=gnu \
        --owner=0 --group=0 --numeric-owner --mtime=@0 -cf -) | sha256sum | cut -c1-10
}

top=$(git -C "$src" rev-parse --show-toplevel 2>/dev/null) || top=""
if [ -n "$top" ] && [ "$(cd "$top" && pwd -P)" = "$src" ] && git -C "$src" rev-parse -q --verify HEAD >/dev/null; then
    git() { command git -C "$src" "$@"; }
    pathspec=(-- .)
    [ -z "$skip" ] || pathspec+=(":(exclude)$skip")
    count=$(git rev-list --count HEAD)
    commit=$(git rev-parse --short=10 HEAD)
    version=$base+$count.g$commit
    date=$(git log -1 --format=%ct HEAD)
    note="git commit $commit ($count commits)"
    # The tracked changes, staged or not, and the untracked files git does
    # not ignore: two trees with different changes get different digests.
    if ! git diff --quiet --no-ext-diff HEAD "${pathspec[@]}" ||
        [ -n "$(git ls-files --others --exclude-standard "${pathspec[@]}" | head -c1)" ]; then
        changes=$(git diff --no-ext-diff --no-textconv --binary HEAD "${pathspec[@]}" | sha256sum | cut -c1-10)
        untracked=$(git ls-files -z --others --exclude-standard "${pathspec[@]}" | digest_of_files)
        digest=$(printf '%s %s\n' "$changes" "$untracked" | sha256sum | cut -c1-10)
        version=$version.d$digest
        note="$note, with uncommitted changes"
    fi
else
    # Without git the tree's content is all there is to tell one source from
    # another. Left out: what .gitignore keeps out of git, and the build tree.
    prune=(-path ./.git -o -path ./build -o -name __pycache__ -o -name perf_results -o -name '*.pyc')
    [ -z "$skip" ] || prune+=(-o -path "./$skip")
    digest=$(cd "$src" && find . \( "${prune[@]}" \) -prune -o ! -type d -printf '%P\0' | digest_of_files)
    version=$base+src.$digest
    date=$((base_date + 1))
    note="a source tree without git, by its content"
fi

text=$(printf '%s\n%s\n%s' "$version" "$date" "$note")
if [ -z "$out" ]; then
    printf '%s\n' "$text"
elif [ ! -f "$out" ] || [ "$(cat "$out")" != "$text" ]; then
    mkdir -p "$(dirname "$out")"
    tmp=$(mktemp "$out.XXXXXX")
    printf '%s\n' "$text" >"$tmp"
    chmod 0644 "$tmp"
    mv -f "$tmp" "$out"
fi
