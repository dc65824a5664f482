#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the screenshot of the teacher's report in docs/screenshots/: a
# generated journal, its page, shown by headless Chromium.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup-debian.sh"
cmake -S "$root" -B "$root/build" -G Ninja >/dev/null
cmake --build "$root/build" --target school-quiz-report school-quiz-sample-journal >/dev/null
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$root/build/school-quiz-sample-journal" "$work/journal.sqlite" 160 2 12
"$root/build/report/school-quiz-report" --journal "$work/journal.sqlite" --class 2А -o "$work/report.html"
sandbox=()
if [ "$(id -u)" = 0 ]; then sandbox=(--no-sandbox); fi
mkdir -p "$root/docs/screenshots"
chromium --headless --disable-gpu --disable-quic --no-first-run --disable-background-networking \
    --disable-component-update --disable-sync --user-data-dir="$work/profile" "${sandbox[@]}" \
    --hide-scrollbars --window-size=820,1250 --screenshot="$root/docs/screenshots/report.png" \
    "file://$work/report.html" 2>/dev/null
echo "docs/screenshots/report.png"
