#!/bin/bash
# -d/--dest: the run's own directory is made in the directory named, which
# is created when missing and used only when it is a real directory of the
# running user that no one else can write.
. "$(dirname "$0")/e2e-lib.sh"

printf '* * 1000000\n' >sim.txt

# run_in DIR ARGS...: runs a short bandwidth measurement from DIR.
run_in() {
    local dir=$1
    shift
    (cd "$dir" && QUENDAR_SYSROOT=$MACHINES/q60-2s QUENDAR_PMU_SIM=$SCRATCH/sim.txt $EMU "$OSTRUM" -m bandwidth \
        -t 1 -i 1 "$@" >"$SCRATCH/out.txt" 2>"$SCRATCH/err.txt")
    STATUS=$?
    OUT=$(cat "$SCRATCH/out.txt")
    ERR=$(cat "$SCRATCH/err.txt")
}

# Where the results land. The run directory is <stamp>[_<keyword>], the
# last line names its perf_info.txt by its full path, and no perf_results
# is made in the current directory. Each case has a directory of its own, $home,
# from which the setup runs; the run starts in $home/cwd.
# what to make first | the -d words | the directory expected (under $home) | keyword
while IFS='|' read -r setup words where keyword; do
    home=$(mktemp -d "$SCRATCH/case.XXXXXX")
    (cd "$home" && eval "$setup")
    eval "set -- $words"
    run_in "$home/cwd" "$@" ${keyword:+-k "$keyword"}
    what="-d case '$words'"
    expect_status 0 "$what"
    runs=("$home/$where"/*/)
    [ "${#runs[@]}" -eq 1 ] && [ -d "${runs[0]}" ] || { fail "$what: one run directory in $where: ${runs[*]}"; continue; }
    run=${runs[0]%/}
    case "$(basename "$run")" in
    [0-9][0-9][0-9][0-9]-*${keyword:+_$keyword}) ;;
    *) fail "$what: run directory named $(basename "$run")" ;;
    esac
    last=$(tail -n 1 "$SCRATCH/out.txt")
    printed=${last#Print info is saved to /}
    [ "$printed" != "$last" ] && [ "$(realpath "/$printed")" = "$(realpath "$run/perf_info.txt")" ] ||
        fail "$what: last line '$last', expected the full path of $run/perf_info.txt"
    decode "$run/perf_info.txt" | grep -q '^L1 Cache  BW :' || fail "$what: the report is not in perf_info.txt"
    [ -s "$run/perf_info.json" ] || fail "$what: no data file beside perf_info.txt"
    [ ! -e "$home/cwd/perf_results" ] || fail "$what: perf_results made in the current directory"
done <<'CASES'
mkdir cwd|-d new|cwd/new|
mkdir cwd|--dest "$home/mine"|mine|
mkdir cwd mine && chmod 0755 mine|--dest="$home//mine/"|mine|night
mkdir cwd other|-d ../other/./kept//.|other/kept|
CASES

# Refused: one line, status 1, nothing measured, nothing made anywhere.
# what stands at the name | the -d words | the reason given
while IFS='|' read -r setup words reason; do
    home=$(mktemp -d "$SCRATCH/case.XXXXXX")
    (cd "$home" && mkdir -m 0777 shared victim && eval "$setup")
    before=$(cd "$home" && find . | sort)
    eval "set -- $words"
    run_in "$home" "$@"  # relative names are taken from $home
    what="-d refused '$words' ($setup)"
    expect_status 1 "$what"
    [ "$(wc -l <"$SCRATCH/err.txt")" -eq 1 ] || fail "$what: one line: $ERR"
    expect_in "$ERR" "$reason" "$what"
    expect_not_in "$OUT" " Times" "$what: nothing measured"
    [ "$(cd "$home" && find . | sort)" = "$before" ] || fail "$what: something was made: $(cd "$home" && find . | sort)"
done <<'CASES'
ln -s "$PWD/victim" shared/out|-d shared/out|shared/out: it is not a directory (a link or a file stands there)
mkdir shared/out && chmod 0777 shared/out|-d shared/out|shared/out: it belongs to another user or others can write to it
mkdir shared/out && chmod 0775 shared/out|-d shared/out|it belongs to another user or others can write to it
mkdir -m 0755 shared/out && chown 65534:65534 shared/out|-d shared/out|it belongs to another user or others can write to it
touch shared/out|-d shared/out|it is not a directory
true|-d no/such/out|/no/such/out: No such file or directory
CASES

finish
