#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the pictures of the teacher's report in docs/screenshots/: a
# generated journal and a class list, the first screen of their page as
# headless Chromium shows it at 1366 × 768 (report.png) and 1920 × 1080
# (report-1920.png), and the first sheet of its printout (report-print.png,
# the PDF page drawn by pdftoppm).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup-debian.sh"
cmake -S "$root" -B "$root/build" -G Ninja >/dev/null
cmake --build "$root/build" --target school-quiz-report school-quiz-sample-journal >/dev/null
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# The page names the journal as given: a name, not the folder made for it.
cd "$work"
"$root/build/school-quiz-sample-journal" journal.sqlite 160 2 12
# The class list, as the register exports it: two pupils of it have not
# taken the test yet, and one who has is on it under the everyday form of
# his name (Ваня, where he typed Иван).
cat > 2a.csv <<'LIST'
Класс;Фамилия;Имя
2А;Виноградов;Пётр
2А;Волкова;Мария
2А;Голубева;Алиса
2А;Иванова;Анна
2А;Козлов;Матвей
2А;Кузнецов;Михаил
2А;Лебедев;Георгий
2А;Морозов;Артём
2А;Новикова;Ева
2А;Орлова;Вера
2А;Попова;Софья
2А;Семёнов;Лев
2А;Смирнова;Дарья
2А;Соколов;Ваня
LIST
"$root/build/report/school-quiz-report" --journal journal.sqlite --roster 2a.csv -o report.html
sandbox=()
if [ "$(id -u)" = 0 ]; then sandbox=(--no-sandbox); fi
chrome() {
    chromium --headless --disable-gpu --disable-quic --no-first-run --disable-background-networking \
        --disable-component-update --disable-sync --user-data-dir="$work/profile" "${sandbox[@]}" "$@" 2>/dev/null
}
mkdir -p "$root/docs/screenshots"
chrome --hide-scrollbars --window-size=1366,768 --screenshot="$root/docs/screenshots/report.png" "file://$work/report.html"
chrome --hide-scrollbars --window-size=1920,1080 --screenshot="$root/docs/screenshots/report-1920.png" "file://$work/report.html"
chrome --no-pdf-header-footer --print-to-pdf="$work/report.pdf" "file://$work/report.html"
# 110 dots per inch: an A4 sheet 910 pixels wide, its smallest text readable.
pdftoppm -png -r 110 -f 1 -l 1 -singlefile "$work/report.pdf" "$work/sheet"
cp "$work/sheet.png" "$root/docs/screenshots/report-print.png"
echo "docs/screenshots/report.png docs/screenshots/report-1920.png docs/screenshots/report-print.png"
