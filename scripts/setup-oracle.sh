#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the practice scheduler's oracle for the tests: ts-fsrs at the
# version tests/oracle/package-lock.json pins, with the Node.js that
# setup-debian.sh has made sure of (the program itself never needs Node).
# Run by setup-debian.sh.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
oracle="$root/tests/oracle"

if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
    echo "setup-oracle.sh: node and npm are missing; scripts/setup-debian.sh installs them" >&2
    exit 1
fi
# npm ci again only when the lock file has changed since the last install.
if [ ! -f "$oracle/node_modules/.package-lock.json" ] ||
    [ "$oracle/package-lock.json" -nt "$oracle/node_modules/.package-lock.json" ]; then
    echo "Installing the oracle's ts-fsrs (npm ci in tests/oracle)" >&2
    (cd "$oracle" && npm ci --no-audit --no-fund)
fi
