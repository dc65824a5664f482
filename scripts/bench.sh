#!/bin/bash
# Builds and runs the benchmarks: start-up and memory against a bare Qt
# Widgets program (offscreen and under Xvfb), the time of a press, and the
# processor time of the wait for the clock's next second.  Exits non-zero
# when a goal is missed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup-debian.sh" xvfb x11-utils
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j "${JOBS:-$(nproc)}" --target school-quiz-bench >/dev/null
display=":$((80 + RANDOM % 9))"
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
for _ in $(seq 50); do DISPLAY="$display" xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
cd "$root/resources/comments"
"$root/build/bench/school-quiz-bench" --runs "${RUNS:-21}" --xvfb "$display"
