#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages that building, running and testing need
# (uic comes with qt6-base-dev-tools; clang and its runtime build the
# fuzzing targets; python3-pil draws the window pictures with
# resources/make_pictures.py; libreoffice-calc-nogui imports the report's
# spreadsheet file as a teacher's Calc does; poppler-utils reads the
# printed page back, pdftotext and pdftoppm; locales lets the tests make a
# Russian locale of their own with localedef; clang-format checks the
# sources' layout, scripts/format-check.sh), when any of them is missing.
# Run by the other scripts, which may name further packages as arguments.
set -euo pipefail

SCHOOL_QUIZ_PACKAGES=(
    cmake ninja-build g++ pkg-config dpkg-dev file
    qt6-base-dev qt6-base-dev-tools qt6-base-private-dev libgl-dev
    libgtest-dev
    libqt6sql6-sqlite libsqlite3-dev libqt6sql6-psql libpq-dev postgresql sqlite3
    chromium python3 xvfb
    fonts-dejavu-core fonts-dejavu-extra
    clang libclang-rt-14-dev
    python3 python3-pil
    xvfb xdotool
    libreoffice-calc-nogui
    poppler-utils
    locales
    clang-format
)
# Node.js runs the practice scheduler's oracle (ts-fsrs) in the tests: the
# machine's own node and npm when present, Debian's otherwise.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
    SCHOOL_QUIZ_PACKAGES+=(nodejs npm)
fi

missing=()
for package in "${SCHOOL_QUIZ_PACKAGES[@]}" "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
if ((${#missing[@]})); then
    echo "Installing ${missing[*]}" >&2
    sudo=""
    if [ "$(id -u)" != 0 ]; then sudo=sudo; fi
    $sudo apt-get update -q
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
bash "$(dirname "$0")/setup-oracle.sh"
