#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the program and starts it from the folder of the grade comment files,
# which it opens by their bare names.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup-debian.sh"
cmake -S "$root" -B "$root/build" -G Ninja >/dev/null
cmake --build "$root/build" --target school-quiz
cd "$root/resources/comments"
exec "$root/build/app/school-quiz"
