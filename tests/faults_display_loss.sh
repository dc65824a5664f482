#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The display goes away under the running program: it ends with exit code 1
# and no crash.  Runs the program under an Xvfb of its own, brings it to the
# state named by the second argument with real keys (xdotool), and kills
# that Xvfb.  With a server (the stalled server of the tests, which accepts
# and never answers, or answers the start-up only), the program sends its
# runs there, and a run listed stays in the local journal.
#   faults_display_loss.sh PROGRAM registering|testing|results COMMENTS_DIR
#                          [accepting|after-start-up STALLED_SERVER]
set -euo pipefail
program="$1"
state="$2"
comments="$3"
stall="${4:-}"
stalled_server="${5:-}"
work="$(mktemp -d)"
xvfb=""
quiz=""
server=""
cleanup() {
    [ -n "$quiz" ] && kill "$quiz" 2>/dev/null || true
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
    [ -n "$server" ] && kill "$server" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
# The administrator's file of the test's own, never the machine's.
export XDG_CONFIG_DIRS="$work/system-config"
if [ -n "$stall" ]; then
    "$stalled_server" "$stall" >"$work/port" &
    server=$!
    for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.05; done
    mkdir -p "$XDG_CONFIG_HOME/school-quiz"
    printf '[journal]\nbackend=postgresql\nconnection="host=127.0.0.1 port=%s dbname=quiz user=pupils sslmode=disable"\n' \
        "$(head -1 "$work/port")" >"$XDG_CONFIG_HOME/school-quiz/school-quiz.conf"
fi

# A display that no other X server holds: Xvfb picks the number itself.
Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp >"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -1 "$work/display")"
for _ in $(seq 100); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.05; done

# Qt ends the program with exit() from inside its event loop: what the
# system's libraries (D-Bus, fontconfig) hold then is never released, so a
# leak check at that exit says nothing about the program.  Everything else
# of the sanitizers stays on.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

cp "$comments"/a*.txn "$work"/
cd "$work"
QT_QPA_PLATFORM=xcb "$program" >"$work/out.txt" 2>"$work/err.txt" &
quiz=$!
waitfor() { timeout 60 xdotool search --sync --onlyvisible --name "$1" >/dev/null; }

waitfor "Тест на умножение 20 вопросов"
if [ "$state" != registering ]; then
    # The registration window has the focus: the pupil, then the start button.
    xdotool type --delay 5 "Маша"; xdotool key Tab
    xdotool type --delay 5 "Иванова"; xdotool key Tab
    xdotool type --delay 5 "3Б"; xdotool key Tab space
fi
if [ "$state" = results ]; then
    for k in $(seq 20); do
        xdotool type --delay 5 "$k"
        xdotool key Tab space
    done
    waitfor "Результат теста"
fi
sleep 0.5   # the last keys handled
kill -KILL "$xvfb"
wait "$xvfb" 2>/dev/null || true
xvfb=""

status=0
# Within a few seconds, a stalled server or not.
bound=30
[ -n "$stall" ] && bound=10
timeout "$bound" tail --pid="$quiz" -f /dev/null || { echo "the program still runs after its display went away"; exit 1; }
wait "$quiz" || status=$?
quiz=""
echo "exit code $status"
sed 's/^/stderr: /' "$work/err.txt" | head -20
if [ "$status" != 1 ]; then
    echo "expected exit code 1"
    exit 1
fi
if grep -q "AddressSanitizer\|runtime error" "$work/err.txt"; then exit 1; fi
if [ -n "$stall" ] && [ "$state" = results ]; then
    kept="$(python3 -c 'import sqlite3, sys; print(sqlite3.connect(sys.argv[1]).execute("SELECT count(*) FROM runs").fetchone()[0])' \
        "$XDG_DATA_HOME/school-quiz/journal.sqlite")"
    echo "runs in the local journal: $kept"
    [ "$kept" = 1 ] || exit 1
fi
