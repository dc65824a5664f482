#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Plays `school-quiz --practice` under Xvfb with real key events (xdotool)
# and saves screenshots of a practice question and of the end screen into
# docs/screenshots/.  The session's ten minutes pass ten times faster
# under libfaketime (the program's clocks only): the script cannot read the
# questions, so it guesses, and some answers run out of time.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup-debian.sh" xvfb xdotool x11-apps x11-utils imagemagick faketime
cmake -S "$root" -B "$root/build" -G Ninja >/dev/null
cmake --build "$root/build" --target school-quiz >/dev/null
out="$root/docs/screenshots"
mkdir -p "$out"
display=":$((90 + RANDOM % 9))"
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
# The guessed answers go into a journal of its own, not the user's.
journal="$(mktemp -d)"
trap 'kill $program $xvfb 2>/dev/null || true; rm -rf "$journal"' EXIT
export DISPLAY="$display" XDG_DATA_HOME="$journal" XDG_CONFIG_HOME="$journal"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
cd "$root/resources/comments"
faketime -f "+0 x10" "$root/build/app/school-quiz" --practice >/dev/null &
program=$!
shot() { sleep 0.7; xwd -root -silent | convert xwd:- "$out/$1.png"; }

xdotool search --sync --name "Тренировка: таблица умножения" >/dev/null
sleep 1
xdotool type --delay 30 "Маша"; xdotool key Tab
xdotool type --delay 30 "Иванова"; xdotool key Tab
xdotool type --delay 30 "3Б"
xdotool key Tab space        # the start button, reached with the keyboard
sleep 0.5
# The five numbers to type, then the first questions.
for k in $(seq 7); do
    xdotool type --delay 10 "$((k + 20))"; xdotool key Return
    sleep 0.1
done
xdotool type --delay 10 "12"
shot practice
xdotool key Return
# Ten minutes at ten times the speed: a minute.  The last questions are
# left to run out of time, so that no key reaches the end screen.
start=$SECONDS
while [ $((SECONDS - start)) -lt 45 ]; do
    xdotool type --delay 10 "12"; xdotool key Return
    sleep 0.25
done
sleep 30
shot practice-end
xdotool key Escape
sleep 0.5
echo "screenshots in $out"
