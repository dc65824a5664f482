#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds and runs the benchmarks: start-up and memory against a bare Qt
# Widgets program, start-up against a plain Qt program that shows the same
# two windows (offscreen and under Xvfb), the time of a press, and the
# processor time of the wait for the clock's next second; the teacher's
# report on generated journals of 100,000 and 1,000,000 runs, in SQLite and
# on a throwaway PostgreSQL server it starts and stops itself, against the
# sqlite3 and psql shells (REPORT_SIZES=100000,1000000 to choose others;
# the large journals take about half an hour).
# Exits non-zero when a goal is missed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup-debian.sh" xvfb x11-utils
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j "${JOBS:-$(nproc)}" --target school-quiz-bench school-quiz-report-bench >/dev/null
display=":$((80 + RANDOM % 9))"
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
for _ in $(seq 50); do DISPLAY="$display" xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
cd "$root/resources/comments"
status=0
"$root/build/bench/school-quiz-bench" --runs "${RUNS:-21}" --xvfb "$display" || status=1
"$root/build/bench/school-quiz-report-bench" --runs "${REPORT_RUNS:-1}" --sizes "${REPORT_SIZES:-100000,1000000}" || status=1
exit $status
