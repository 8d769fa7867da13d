#!/usr/bin/env bash
# The fleet's rules and dashboard against a real Prometheus: six hosts'
# textfiles (three Quendar servers that Ostrum and Brevane watch, three
# x86-64 servers that Welbrin measures), one node_exporter per host serving
# them, and a Prometheus of the test's own running the shipped example
# configuration with the shipped rules, its targets in a file of the shape
# watch.yml writes. Every query of the dashboard, every recording rule and
# every alert must then show what the hosts hold.
set -u
here=$(cd "$(dirname "$0")" && pwd)
src=${QUENDAR_SOURCE_DIR:-$(cd "$here/../.." && pwd)}
. "$here/harness.sh"
need prometheus prometheus-node-exporter curl python3
check=("python3" "$here/promql_check.py")

make_work quendar-prometheus

# --- what the tools would have written

# One host's three tools' worth of textfile series, the way --textfile-dir
# writes them: each file whole, in place by its final name at once.
#
# Quendar servers: host  group  IPC   L3 miss  DDR BW  Ostrum's last period  SMT       staged  Brevane's reading
quendar_hosts=(
    "db1 db 1.50 0.20 8.0e10 3600 Enabled 0 0"
    "db2 db 1.52 0.21 8.2e10 0 Enabled 2 7200"
    "db3 db 0.60 0.20 8.1e10 0 Disabled 0 0"
)
# x86-64 servers: host  group  CPU busy  run queue
welbrin_hosts=(
    "web1 web 0.50 2"
    "web2 web 0.52 2"
    "web3 web 0.90 2"
)

# write_textfiles <dir>: <dir>/<host>/quendar_*.prom for every host above.
write_textfiles() {
    local root=$1 now row host group ipc l3miss ddr ostrum_age smt staged brevane_age busy runq dir die
    now=$(date +%s)
    for row in "${quendar_hosts[@]}"; do
        read -r host group ipc l3miss ddr ostrum_age smt staged brevane_age <<<"$row"
        dir=$root/$host
        mkdir -p "$dir"
        {
            echo "# HELP quendar_ostrum_bandwidth_bytes_per_second Bandwidth of the last period."
            echo "# TYPE quendar_ostrum_bandwidth_bytes_per_second gauge"
            for die in 0 1; do
                echo "quendar_ostrum_bandwidth_bytes_per_second{report=\"l1-l2\",row=\"L1 Cache BW\",die=\"$die\",socket=\"0\"} 4.0e11"
                echo "quendar_ostrum_bandwidth_bytes_per_second{report=\"l1-l2\",row=\"L2 Cache BW\",die=\"$die\",socket=\"0\"} 2.0e11"
                echo "quendar_ostrum_bandwidth_bytes_per_second{report=\"l3-ddr\",row=\"L3 Cache BW\",die=\"$die\",socket=\"0\"} 6.0e10"
                echo "quendar_ostrum_bandwidth_bytes_per_second{report=\"l3-ddr\",row=\"DDR RD BW\",die=\"$die\",socket=\"0\"} 3.0e10"
                echo "quendar_ostrum_bandwidth_bytes_per_second{report=\"l3-ddr\",row=\"DDR WR BW\",die=\"$die\",socket=\"0\"} 1.0e10"
                echo "quendar_ostrum_bandwidth_bytes_per_second{report=\"l3-ddr\",row=\"DDR TOTAL BW\",die=\"$die\",socket=\"0\"} 4.0e10"
            done
            echo "quendar_ostrum_bandwidth_bytes_per_second{report=\"l1-l2\",row=\"L1 Cache BW\"} 8.0e11"
            echo "quendar_ostrum_bandwidth_bytes_per_second{report=\"l1-l2\",row=\"L2 Cache BW\"} 4.0e11"
            echo "quendar_ostrum_bandwidth_bytes_per_second{report=\"l3-ddr\",row=\"L3 Cache BW\"} 1.2e11"
            echo "quendar_ostrum_bandwidth_bytes_per_second{report=\"l3-ddr\",row=\"DDR RD BW\"} 6.0e10"
            echo "quendar_ostrum_bandwidth_bytes_per_second{report=\"l3-ddr\",row=\"DDR WR BW\"} 2.0e10"
            echo "quendar_ostrum_bandwidth_bytes_per_second{report=\"l3-ddr\",row=\"DDR TOTAL BW\"} $ddr"
            echo "# HELP quendar_ostrum_ratio A ratio of the last period, 0 to 1."
            echo "# TYPE quendar_ostrum_ratio gauge"
            for die in 0 1; do
                echo "quendar_ostrum_ratio{report=\"cache-miss\",row=\"L1D Cache Miss\",die=\"$die\",socket=\"0\"} 0.05"
                echo "quendar_ostrum_ratio{report=\"cache-miss\",row=\"L3 Cache Miss\",die=\"$die\",socket=\"0\"} $l3miss"
            done
            echo "quendar_ostrum_ratio{report=\"cache-miss\",row=\"L1D Cache Miss\"} 0.05"
            echo "quendar_ostrum_ratio{report=\"cache-miss\",row=\"L2D Cache Miss\"} 0.10"
            echo "quendar_ostrum_ratio{report=\"cache-miss\",row=\"L3 Cache Miss\"} $l3miss"
            echo "quendar_ostrum_ratio{report=\"cache-miss\",row=\"L1D TLB Miss\"} 0.01"
            echo "quendar_ostrum_ratio{report=\"topdown\",row=\"Front-End Bound\"} 0.20"
            echo "quendar_ostrum_ratio{report=\"topdown\",row=\"Bad Speculation\"} 0.05"
            echo "quendar_ostrum_ratio{report=\"topdown\",row=\"Retiring\"} 0.35"
            echo "quendar_ostrum_ratio{report=\"topdown\",row=\"Back-End Bound\"} 0.40"
            echo "# HELP quendar_ostrum_instructions_per_cycle Instructions per cycle of the last period."
            echo "# TYPE quendar_ostrum_instructions_per_cycle gauge"
            echo "quendar_ostrum_instructions_per_cycle{report=\"topdown\"} $ipc"
            echo "# HELP quendar_ostrum_own_cpu_ratio Ostrum's own CPU time in the period, as a share of one CPU."
            echo "# TYPE quendar_ostrum_own_cpu_ratio gauge"
            echo "quendar_ostrum_own_cpu_ratio 0.004"
            echo "# HELP quendar_ostrum_lowest_running_share The lowest share of the period a counter ran."
            echo "# TYPE quendar_ostrum_lowest_running_share gauge"
            echo "quendar_ostrum_lowest_running_share 0.5"
            echo "# HELP quendar_ostrum_period The period's number."
            echo "# TYPE quendar_ostrum_period gauge"
            echo "quendar_ostrum_period 42"
            echo "# HELP quendar_ostrum_period_end_timestamp_seconds When the period ended."
            echo "# TYPE quendar_ostrum_period_end_timestamp_seconds gauge"
            echo "quendar_ostrum_period_end_timestamp_seconds $((now - ostrum_age))"
        } >"$dir/quendar_ostrum.prom"
        {
            echo "# HELP quendar_bios_attribute A BIOS attribute's value in force."
            echo "# TYPE quendar_bios_attribute gauge"
            echo "quendar_bios_attribute{name=\"SMT\",value=\"$smt\"} 1"
            echo "quendar_bios_attribute{name=\"Power Policy\",value=\"Performance\"} 1"
            echo "# HELP quendar_bios_staged_settings Settings staged for the next reboot."
            echo "# TYPE quendar_bios_staged_settings gauge"
            echo "quendar_bios_staged_settings $staged"
            if [ "$staged" -gt 0 ]; then
                echo "# HELP quendar_bios_staged_setting A setting staged for the next reboot."
                echo "# TYPE quendar_bios_staged_setting gauge"
                echo "quendar_bios_staged_setting{name=\"SMT\",value=\"Disabled\"} 1"
                echo "quendar_bios_staged_setting{name=\"Power Policy\",value=\"Efficiency\"} 1"
            fi
            echo "# HELP quendar_bios_pending_reboot Whether staged settings wait for a reboot."
            echo "# TYPE quendar_bios_pending_reboot gauge"
            echo "quendar_bios_pending_reboot $([ "$staged" -gt 0 ] && echo 1 || echo 0)"
            echo "# HELP quendar_bios_firmware_info The BIOS firmware."
            echo "# TYPE quendar_bios_firmware_info gauge"
            echo "quendar_bios_firmware_info{version=\"1.2.$([ "$host" = db3 ] && echo 7 || echo 8)\"} 1"
            echo "# HELP quendar_bios_reading_timestamp_seconds When the settings were read."
            echo "# TYPE quendar_bios_reading_timestamp_seconds gauge"
            echo "quendar_bios_reading_timestamp_seconds $((now - brevane_age))"
        } >"$dir/quendar_brevane.prom"
    done
    for row in "${welbrin_hosts[@]}"; do
        read -r host group busy runq <<<"$row"
        dir=$root/$host
        mkdir -p "$dir"
        {
            echo "# HELP quendar_welbrin_cpu_busy_ratio Mean share of the CPUs busy during the run."
            echo "# TYPE quendar_welbrin_cpu_busy_ratio gauge"
            echo "quendar_welbrin_cpu_busy_ratio $busy"
            echo "# HELP quendar_welbrin_run_queue_tasks Mean runnable tasks during the run."
            echo "# TYPE quendar_welbrin_run_queue_tasks gauge"
            echo "quendar_welbrin_run_queue_tasks $runq"
            echo "# HELP quendar_welbrin_task_succeeded Whether a collection task succeeded."
            echo "# TYPE quendar_welbrin_task_succeeded gauge"
            echo "quendar_welbrin_task_succeeded{task=\"cpu\"} 1"
            echo "quendar_welbrin_task_succeeded{task=\"offcpu\"} 0"
            echo "# HELP quendar_welbrin_run_end_timestamp_seconds When the run ended."
            echo "# TYPE quendar_welbrin_run_end_timestamp_seconds gauge"
            echo "quendar_welbrin_run_end_timestamp_seconds $((now - 60))"
            echo "# HELP quendar_welbrin_run_duration_seconds How long the run took."
            echo "# TYPE quendar_welbrin_run_duration_seconds gauge"
            echo "quendar_welbrin_run_duration_seconds 31.5"
            echo "# HELP quendar_welbrin_own_cpu_seconds CPU time Welbrin and its tools used."
            echo "# TYPE quendar_welbrin_own_cpu_seconds gauge"
            echo "quendar_welbrin_own_cpu_seconds 2.25"
        } >"$dir/quendar_welbrin.prom"
    done
}

write_textfiles "$work/hosts"

# --- one node_exporter per host, and their targets as watch.yml lists them
targets=()
for row in "${quendar_hosts[@]}" "${welbrin_hosts[@]}"; do
    read -r host group _ <<<"$row"
    start_node_exporter "$work/hosts/$host" "$work/node-exporter-$host.log" || exit 1
    targets+=("{\"targets\": [\"127.0.0.1:$started_port\"], \"labels\": {\"instance\": \"$host\", \"quendar_group\": \"$group\"}}")
done
(IFS=,; echo "[${targets[*]}]") >"$work/quendar-targets.json"

# The example configuration, with the test's paths and a scrape and
# evaluation every second.
sed -e "s,/etc/prometheus/quendar-rules.yml,$src/deploy/prometheus/quendar-rules.yml," \
    -e "s,/etc/prometheus/quendar-targets.json,$work/quendar-targets.json," \
    -e "s,^\(  scrape_interval:\) 30s$,\1 1s," -e "s,^\(  evaluation_interval:\) 30s$,\1 1s," \
    "$src/deploy/prometheus/prometheus.example.yml" >"$work/prometheus.yml"
if grep -v "^ *#" "$work/prometheus.yml" | grep -q /etc/prometheus || [ "$(grep -cE '^  (scrape|evaluation)_interval: 1s$' "$work/prometheus.yml")" != 2 ]; then
    echo "FAIL: prometheus.example.yml no longer has the paths and intervals this test replaces" >&2
    exit 1
fi
start_prometheus "$work/prometheus.yml" "$work/data" "$work/prometheus.log" || exit 1
url=http://127.0.0.1:$started_port
echo "prometheus at $url, node_exporters for ${#targets[@]} hosts"

# Six alerts stand once the hosts are scraped and the rules have run.
"${check[@]}" --url "$url" wait 'count(ALERTS) >= 6' 60 || fail "the alerts did not come"
"${check[@]}" --url "$url" wait 'count(up == 1) == 6' 10 || fail "not every node_exporter was scraped"

# --- what the rules and the dashboard show
"${check[@]}" --url "$url" rules \
    --record 'quendar:key_figure' --record 'quendar:key_figure:deviation' --record 'quendar:key_figure:outlier' \
    --record 'quendar_group:key_figure:hosts' --record 'quendar_group:key_figure:median' \
    --record 'quendar_group:key_figure:mad' --record 'quendar_group:bios_attribute_value:hosts' \
    --record 'quendar_group:bios_attribute:most_common' --record 'quendar:bios_attribute:drift' ||
    fail "the recording rules"
"${check[@]}" --url "$url" alerts \
    firing:QuendarOstrumStale:instance=db1 \
    firing:QuendarBrevaneStale:instance=db2 \
    pending:QuendarBiosStagedTooLong:instance=db2 \
    pending:QuendarBiosDrift:instance=db3,name=SMT,value=Disabled \
    pending:QuendarKeyFigureOutlier:instance=db3,figure=IPC \
    "pending:QuendarKeyFigureOutlier:instance=web3,figure=CPU busy" ||
    fail "the alerts"
"${check[@]}" --url "$url" dashboard "$src/deploy/grafana/quendar-fleet.json" || fail "the dashboard's queries"

if [ "$failures" -gt 0 ]; then
    echo "$failures checks failed"
    exit 1
fi
echo "all passed"
