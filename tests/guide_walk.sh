#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Walks the administrator's guide as it is written: every shell block of
# its classroom-server section (the blocks marked "<!-- проверка: ROLE -->")
# runs in order against a throwaway PostgreSQL cluster that starts empty,
# laid out as Debian's (conf.d, pg_hba.conf beside postgresql.conf, only
# local connections allowed until the guide adds its lines), with TLS and
# verify-full as the guide sets them up.  Then a pupil plays a run through
# the real windows and the teacher's report, set up by the guide's last
# block, reads it from the server.
#
# The guide's names are mapped onto the test's machine and nothing else is
# changed: db.school.example -> localhost, port 5432 -> a free port, the
# classroom's addresses -> samehost, /etc/postgresql/15/main -> the
# cluster, /etc/xdg and /etc/school-quiz -> folders of the test, the
# packages' /usr/share/school-quiz-teacher -> the source's SQL files,
# "sudo -u USER -i" -> USER's home of the test, "systemctl restart
# postgresql" -> pg_ctl restart, groupadd and usermod -> nothing (the
# group of the settings file is the test's own).
#
#   guide_walk.sh GUIDE SCHOOL_QUIZ REPORT JOURNAL_DRIVER SQL_DIR
set -euo pipefail
guide="$1" quiz="$2" report="$3" driver="$4" sql="$5"
pgbin=/usr/lib/postgresql/15/bin

work="$(mktemp -d /tmp/school-quiz-guide-XXXXXX)"
chmod 0755 "$work"
server_pid=""
cleanup() {
    if [ -f "$work/cluster/postmaster.pid" ]; then as_server "$pgbin/pg_ctl" -D "$work/cluster" -m immediate stop >/dev/null 2>&1 || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

# The server runs as an unprivileged user, as Debian's does.
if [ "$(id -u)" = 0 ]; then
    server_user=postgres
    id postgres >/dev/null 2>&1 || server_user=nobody
    server_group="$(id -gn "$server_user")"
    as_server() { setpriv --reuid="$server_user" --regid="$server_group" --init-groups "$@"; }
else
    server_user="$(id -un)" server_group="$(id -gn)"
    as_server() { "$@"; }
fi
port="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"

mkdir -p "$work/cluster" "$work/sock" "$work/log" "$work/etc" "$work/bin" "$work/admin" "$work/home/ivanova" "$work/home/teacher"
chown "$server_user:$server_group" "$work/cluster" "$work/sock" "$work/log"
as_server "$pgbin/initdb" -D "$work/cluster" -U postgres --auth-local=trust >"$work/initdb.log" 2>&1
mkdir -p "$work/cluster/conf.d"
chown "$server_user:$server_group" "$work/cluster/conf.d"
# Debian's layout; only local connections until the guide opens the network.
cat >>"$work/cluster/postgresql.conf" <<CONF
port = $port
unix_socket_directories = '$work/sock'
listen_addresses = ''
fsync = off
include_dir = 'conf.d'
CONF
printf 'local all all trust\n' >"$work/cluster/pg_hba.conf"
as_server "$pgbin/pg_ctl" -D "$work/cluster" -l "$work/log/server.log" -w start >/dev/null

# The comment files where the package puts them.
mkdir -p "$work/etc/school-quiz"
cp "$sql"/../comments/a?.txn "$work/etc/school-quiz/"
ln -s "$quiz" "$work/bin/school-quiz"
ln -s "$report" "$work/bin/school-quiz-report"

# The guide's shell blocks, each with its role, mapped onto this machine.
python3 - "$guide" "$work/blocks.sh" <<'PY'
import re, sys
guide, out = sys.argv[1], sys.argv[2]
text = open(guide, encoding="utf-8").read()
blocks = re.findall(r"<!-- проверка: ([a-z-]+) -->\n```sh\n(.*?)```", text, re.S)
if len(blocks) < 8:
    sys.exit(f"the guide has {len(blocks)} marked shell blocks")
with open(out, "w", encoding="utf-8") as f:
    for number, (role, body) in enumerate(blocks, 1):
        f.write(f"begin_block {number} {role}\n{body}end_block\n")
PY
sed -i \
    -e "s|/etc/postgresql/15/main|$work/cluster|g" \
    -e "s|/etc/xdg|$work/etc/xdg|g" \
    -e "s|/etc/school-quiz|$work/etc/school-quiz|g" \
    -e "s|/usr/share/school-quiz-teacher|$sql|g" \
    -e "s|db\.school\.example|localhost|g" \
    -e "s|5432|$port|g" \
    -e "s|10\.0\.5\.0/24|samehost|g" \
    -e "s|10\.0\.5\.10/32|samehost|g" \
    -e "s|-o postgres -g postgres|-o $server_user -g $server_group|g" \
    -e "s|-g pupils|-g $(id -gn)|g" \
    "$work/blocks.sh"

cat >"$work/walk.sh" <<WALK
set -euo pipefail
work='$work'
export PATH="\$work/bin:\$PATH" XDG_CONFIG_DIRS="\$work/etc/xdg" PGHOST= PGPORT= PGSERVICEFILE= PGPASSFILE= PGPASSWORD=
unset PGHOST PGPORT PGSERVICEFILE PGPASSFILE PGPASSWORD PGSERVICE PGUSER PGDATABASE
$(declare -f as_server)
server_user='$server_user' server_group='$server_group' pgbin='$pgbin'
systemctl() { as_server "\$pgbin/pg_ctl" -D "\$work/cluster" -l "\$work/log/server.log" -w restart >/dev/null; }
groupadd() { :; }
usermod() { :; }
sudo() {
    if [ "\$1" = -u ] && [ "\$2" = postgres ]; then
        shift 2
        PGHOST="\$work/sock" PGPORT='$port' as_server "\$@"
    elif [ "\$1" = -u ]; then
        local user="\$2"
        shift 2
        [ "\$1" = -i ] && shift
        (cd "\$work/home/\$user" && HOME="\$work/home/\$user" XDG_CONFIG_HOME="\$work/home/\$user/.config" \\
            XDG_DATA_HOME="\$work/home/\$user/.local/share" "\$@")
    else
        "\$@"
    fi
}
begin_block() {
    echo "== block \$1 (\$2)" >&2
    case "\$2" in
        teacher) export HOME="\$work/home/teacher" XDG_CONFIG_HOME="\$work/home/teacher/.config"
                 export XDG_DATA_HOME="\$work/home/teacher/.local/share" ;;
        *) export HOME="\$work/admin" ;;
    esac
    cd "\$HOME"
    # psql asks the teacher's password at the keyboard until her own
    # password file exists.
    if [ "\$2" = teacher ] && [ ! -e "\$HOME/.pgpass" ]; then export PGPASSWORD=teacher-secret; else unset PGPASSWORD; fi
}
end_block() { :; }
WALK
cat "$work/blocks.sh" >>"$work/walk.sh"

out="$work/walk.out"
if ! bash "$work/walk.sh" >"$out" 2>"$work/walk.err"; then
    echo "the guide's commands stopped:" >&2
    tail -30 "$work/walk.err" >&2
    cat "$out" >&2
    tail -20 "$work/log/server.log" >&2
    exit 1
fi
cat "$out"
grep -q "Итог: всё работает." "$out" || { echo "the check on the pupil's computer did not find everything working" >&2; exit 1; }

# A pupil's run, through the real windows with the guide's settings, arrives
# on the server, and the teacher's report reads it there.
(cd "$work/etc/school-quiz" && HOME="$work/home/ivanova" XDG_DATA_HOME="$work/home/ivanova/.local/share" \
    JOURNAL_SETTINGS="$work/etc/xdg/school-quiz/school-quiz.conf" "$driver" pupil Мария Иванова 3Б 2 >/dev/null)
rows="$(cd "$work/home/teacher" && HOME="$work/home/teacher" XDG_CONFIG_HOME="$work/home/teacher/.config" \
    XDG_CONFIG_DIRS="$work/etc/xdg" "$report" --csv)"
if ! grep -q "Иванова" <<<"$rows"; then
    echo "the pupil's run did not reach the teacher's report:" >&2
    echo "$rows" | head >&2
    exit 1
fi
echo "a run arrived: $(grep -c Иванова <<<"$rows") rows of the report"
