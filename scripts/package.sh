#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian packages school-quiz and school-quiz-teacher the Debian
# way (dpkg-buildpackage -b, debhelper with its CMake support) from a copy of
# the source, so that nothing is written beside the repository; checks them
# with lintian (any error or warning fails, pedantic and informational tags
# shown), that the comment files are conffiles, then installs them into a
# throwaway root and checks the manual pages, the AppStream metadata and the
# desktop entries there.  With INSTALL_PACKAGES=1 (CI, as root) they are also
# installed on the machine itself and `man school-quiz-report` is read from
# the system's manual.
#
# The packages end up in $OUT (build/packages unless given).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup-debian.sh" debhelper lintian appstream desktop-file-utils man-db
out="${OUT:-$root/build/packages}"
jobs="${JOBS:-$(nproc)}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The tracked files as they are in the working tree.
version="$(dpkg-parsechangelog -l "$root/debian/changelog" -S Version)"
source="$work/school-quiz-$version"
mkdir -p "$source"
if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    # Files removed from the working tree but still tracked are left out.
    (cd "$root" && git ls-files -z --cached --others --exclude-standard |
        while IFS= read -r -d '' file; do [ -e "$file" ] && printf '%s\0' "$file"; done |
        xargs -0 cp --parents -t "$source")
else
    tar -C "$root" --exclude=./build --exclude=./build-sanitize --exclude=./build-fuzz --exclude=./.git -cf - . |
        tar -C "$source" -xf -
fi
(cd "$source" && dpkg-checkbuilddeps)
echo "Building the packages in $source" >&2
(cd "$source" && DEB_BUILD_OPTIONS="nocheck parallel=$jobs" dpkg-buildpackage -b -uc -us >"$work/build.log" 2>&1) || {
    tail -50 "$work/build.log" >&2
    exit 1
}
mkdir -p "$out"
rm -f "$out"/*.deb
cp "$work"/*.deb "$out"/
ls -l "$out" >&2

debs=("$out/school-quiz_${version}_"*.deb "$out/school-quiz-teacher_${version}_"*.deb)
echo "lintian" >&2
lintian --fail-on error,warning --info -I --pedantic "${debs[@]}"

# The teacher's comment files are configuration files: an edited comment
# survives an upgrade.
conffiles="$(dpkg-deb -I "$out/school-quiz_${version}_"*.deb conffiles)"
for grade in 2 3 4 5; do
    if ! grep -qx "/etc/school-quiz/a$grade.txn" <<<"$conffiles"; then
        echo "/etc/school-quiz/a$grade.txn is not a conffile of school-quiz:" >&2
        echo "$conffiles" >&2
        exit 1
    fi
done

# A throwaway root holding what the packages install.
tree="$work/root"
for deb in "${debs[@]}"; do dpkg-deb -x "$deb" "$tree"; done
for deb in "${debs[@]}"; do
    size=$(stat -c %s "$deb")
    if ((size > 2 * 1024 * 1024)); then
        echo "$deb is $size bytes: the debugging data belongs in the -dbgsym package" >&2
        exit 1
    fi
done
for program in school-quiz school-quiz-report; do
    if file "$tree/usr/bin/$program" | grep -q "not stripped"; then
        echo "$program is not stripped" >&2
        exit 1
    fi
done

echo "manual pages" >&2
for page in school-quiz school-quiz-report; do
    for lang in "" ru; do
        text="$(MANPATH="$tree/usr/share/man" LANGUAGE="$lang" LC_ALL=C.UTF-8 MANWIDTH=80 man ${lang:+-L "$lang"} -P cat "$page" 2>&1)"
        case "$lang" in
            ru) want="КОД ВОЗВРАТА" ;;
            *) want="EXIT STATUS" ;;
        esac
        if ! grep -q "$want" <<<"$text"; then
            echo "man ${lang:+-L $lang }$page does not show the page:" >&2
            echo "$text" | head -20 >&2
            exit 1
        fi
    done
done

echo "AppStream metadata" >&2
appstreamcli validate --no-net "$tree"/usr/share/metainfo/*.metainfo.xml
echo "desktop entries" >&2
desktop-file-validate "$tree"/usr/share/applications/*.desktop
for entry in "$tree"/usr/share/applications/*.desktop; do
    exec_line="$(grep '^Exec=' "$entry" | head -1)"
    program="${exec_line#Exec=}"
    program="${program%% *}"
    if [ ! -x "$tree$program" ]; then
        echo "$entry starts $program, which its package does not hold" >&2
        exit 1
    fi
done

# The pupils' package holds no part of the teacher's report.
if dpkg-deb -c "$out/school-quiz_${version}_"*.deb | grep -q "school-quiz-report\|Report"; then
    echo "the pupils' package holds the teacher's report" >&2
    exit 1
fi

if [ "${INSTALL_PACKAGES:-}" = 1 ]; then
    echo "installing on this machine" >&2
    sudo=""
    if [ "$(id -u)" != 0 ]; then sudo=sudo; fi
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${debs[@]}"
    # Minimal images may tell dpkg to leave manual pages out; the throwaway
    # root above has checked them then.
    if grep -qs 'path-exclude.*/usr/share/man' /etc/dpkg/dpkg.cfg.d/*; then
        echo "dpkg leaves manual pages out on this machine: the system's manual is not read" >&2
    else
        MANWIDTH=80 man -P cat school-quiz-report | grep -q "EXIT STATUS"
        MANWIDTH=80 man -L ru -P cat school-quiz-report | grep -q "КОД ВОЗВРАТА"
    fi
    desktop-file-validate /usr/share/applications/io.github.school_quiz.*.desktop
    appstreamcli validate --no-net /usr/share/metainfo/io.github.school_quiz.*.metainfo.xml
    school-quiz --check >/dev/null || true  # runs without a display; its verdict depends on the machine
fi
echo "The packages are in $out" >&2
