#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the libFuzzer targets with clang and runs each for a bounded time
# (SECONDS_PER_TARGET, 60 by default).  A crash leaves its input in
# build-fuzz/findings/; turn it into a regular test.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup-debian.sh"
tree="$root/build-fuzz"
CC=clang CXX=clang++ cmake -S "$root" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DSCHOOL_QUIZ_FUZZ=ON -DSCHOOL_QUIZ_TESTS=OFF -DSCHOOL_QUIZ_BENCH=OFF >/dev/null
targets=(fuzz_answer fuzz_cp1251 fuzz_floattostr fuzz_textfile fuzz_roster fuzz_journal_schema)
cmake --build "$tree" -j "${JOBS:-$(nproc)}" --target "${targets[@]}"
mkdir -p "$tree/findings"
status=0
for target in "${targets[@]}"; do
    corpus="$tree/corpus/$target"
    mkdir -p "$corpus"
    log="$tree/$target.log"
    if "$tree/fuzz/$target" -max_total_time="${SECONDS_PER_TARGET:-60}" -max_len=4096 -print_final_stats=1 \
        -artifact_prefix="$tree/findings/$target-" "$corpus" >"$log" 2>&1; then
        result="no finding"
    else
        result="FINDING (see $log)"
        status=1
    fi
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
    printf '%-18s %12s executions  %s\n' "$target" "$runs" "$result"
done
exit $status
