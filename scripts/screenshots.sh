#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Plays the program under Xvfb with real key and mouse events (xdotool) and
# saves screenshots of the registration window, a question and the results
# window into docs/screenshots/.  SCALE=2 takes them at 200 %.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup-debian.sh" xvfb xdotool x11-apps x11-utils imagemagick
cmake -S "$root" -B "$root/build" -G Ninja >/dev/null
cmake --build "$root/build" --target school-quiz >/dev/null
scale="${SCALE:-1}"
out="$root/docs/screenshots"
mkdir -p "$out"
suffix=""
[ "$scale" = 1 ] || suffix="-${scale}x"
display=":$((90 + RANDOM % 9))"
width=$((1280 * scale))
height=$((1024 * scale))
Xvfb "$display" -screen 0 "${width}x${height}x24" -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
# The guessed run goes into a journal of its own, not the user's.
journal="$(mktemp -d)"
trap 'kill $program $xvfb 2>/dev/null || true; rm -rf "$journal"' EXIT
export DISPLAY="$display" XDG_DATA_HOME="$journal"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
cd "$root/resources/comments"
QT_SCALE_FACTOR="$scale" "$root/build/app/school-quiz" >/dev/null &
program=$!
shot() { sleep 0.7; xwd -root -silent | convert xwd:- "$out/$1$suffix.png"; }
window() { xdotool search --sync --name "$1" | head -1; }
click() { xdotool mousemove "$1" "$2" click 1; sleep 0.3; }   # in screen pixels

main=$(window "Тест на умножение 20 вопросов")
sleep 1
# The registration window, centred over the main window: type the pupil.
xdotool type --delay 30 "Маша"; xdotool key Tab
xdotool type --delay 30 "Иванова"; xdotool key Tab
xdotool type --delay 30 "3Б"
shot registration
xdotool key Tab space        # the start button, reached with the keyboard
sleep 0.5
# Twenty answers: the script cannot read the questions, so it guesses.
for k in $(seq 20); do
    xdotool type --delay 20 "$((k * 3))"
    [ "$k" = 3 ] && shot question
    xdotool key Tab space       # from the answer field to "Далее"
    sleep 1.1                   # a draw within the same second waits for the next
done
timeout 30 xdotool search --sync --onlyvisible --name "Результат теста" >/dev/null
shot results
kill $program 2>/dev/null || true
echo "screenshots in $out"
