#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the program and its tests and runs every test.  With
# SANITIZE=address,undefined it builds a separate tree with those sanitizers.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup-debian.sh"
tree="$root/build"
options=()
if [ -n "${SANITIZE:-}" ]; then
    tree="$root/build-sanitize"
    options+=(-DSCHOOL_QUIZ_SANITIZE="$SANITIZE" -DCMAKE_BUILD_TYPE=Debug)
    # Leaks of the system libraries that live as long as the process.
    export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/tests/lsan.supp}"
fi
# SCHOOL_QUIZ_WERROR=ON (the continuous integration's builds): a warning
# fails the build.
options+=(-DSCHOOL_QUIZ_WERROR="${SCHOOL_QUIZ_WERROR:-OFF}")
cmake -S "$root" -B "$tree" -G Ninja -DSCHOOL_QUIZ_TESTS=ON "${options[@]}" >/dev/null
jobs="${JOBS:-$(nproc)}"  # JOBS=4 on a machine shared with others
cmake --build "$tree" -j "$jobs"
ctest --test-dir "$tree" --output-on-failure -j "$jobs"
