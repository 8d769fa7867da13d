#!/usr/bin/env bash
# Every report case of cases/, run as a user runs ostrum on the case's
# fixture machine with the case's simulated PMU (format: report_cases.py).
exec python3 "$(dirname "$0")/report_cases.py" "$@"
