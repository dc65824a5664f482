#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks that every tracked C++ source is as clang-format writes it with
# the repository's .clang-format: names each place that is not and exits
# with 1.  `clang-format -i <file>` reformats a file.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup-debian.sh"
cd "$root"
mapfile -d '' sources < <(git ls-files -z -- '*.cpp' '*.h')
clang-format --dry-run --Werror "${sources[@]}"
