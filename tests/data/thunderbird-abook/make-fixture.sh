#!/usr/bin/env bash
# Remakes this folder's profile with Debian's thunderbird, headless, in a fresh HOME: a new profile
# whose personal address book gets the four cards of cards.vcf through Thunderbird's own vCard import,
# then a clean quit. What Thunderbird left is copied here as it is: profiles.ini, abook.sqlite and the
# ".parentlock" and "lock" link that stay after the clean exit. Needs thunderbird and python3; not run by CI.
#
# With --with-list, Thunderbird also makes the mailing list "Friends" of three of the cards, and the
# result goes to with-list/ instead of profile/ (its versions to with-list/VERSIONS).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
out="$here/profile"
versions="$here/VERSIONS"
with_list=""
if [ "${1:-}" = "--with-list" ]; then
    with_list=1
    out="$here/with-list/profile"
    versions="$here/with-list/VERSIONS"
fi
work="$(mktemp -d)"
tb_pid=""
cleanup() {
    [ -n "$tb_pid" ] && kill "$tb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
export HOME="$work/home"
mkdir -p "$HOME"

# A first start makes the profile of this installation as a user's first start does, with the
# installation's section in profiles.ini; it is stopped once the profile is there.
thunderbird --headless >"$work/first.log" 2>&1 &
tb_pid=$!
for _ in $(seq 600); do
    grep -q '^\[Install' "$HOME/.thunderbird/profiles.ini" 2>/dev/null && ls "$HOME"/.thunderbird/*/prefs.js >/dev/null 2>&1 && break
    sleep 0.2
done
kill "$tb_pid"
wait "$tb_pid" || true
tb_pid=""
profile="$(dirname "$(ls "$HOME"/.thunderbird/*/prefs.js | head -1)")"
# A port of the system's choosing, so that another Thunderbird under test never meets this one.
echo 'user_pref("marionette.port", 0);' >"$profile/user.js"
rm -f "$profile/MarionetteActivePort"

thunderbird --headless --marionette -remote-allow-system-access >"$work/tb.log" 2>&1 &
tb_pid=$!
python3 "$here/tbdrive.py" "$profile" import "$here/cards.vcf"
wait "$tb_pid" || true
tb_pid=""
if [ -n "$with_list" ]; then
    rm -f "$profile/MarionetteActivePort"
    thunderbird --headless --marionette -remote-allow-system-access >"$work/tb-list.log" 2>&1 &
    tb_pid=$!
    python3 "$here/tbdrive.py" "$profile" list Friends friends "Friends from school" \
        jean@example.org zoe@home.example ivan@example.ru
    wait "$tb_pid" || true
    tb_pid=""
fi
# Thunderbird's quick exit leaves an empty write-ahead log: everything is in abook.sqlite.
if [ -s "$profile/abook.sqlite-wal" ]; then
    echo "abook.sqlite-wal holds data: not a clean exit" >&2
    exit 1
fi

rm -rf "$out"
mkdir -p "$out/$(basename "$profile")"
cp "$HOME/.thunderbird/profiles.ini" "$out/"
cp -a "$profile/abook.sqlite" "$profile/.parentlock" "$profile/lock" "$out/$(basename "$profile")/"
{
    echo "thunderbird $(dpkg-query -W -f '${Version}' thunderbird)"
    echo "sqlite3 schema version $(python3 -c "import sqlite3,sys; print(sqlite3.connect(sys.argv[1]).execute('pragma user_version').fetchone()[0])" "$out/$(basename "$profile")/abook.sqlite")"
    echo "made $(date -u +%Y-%m-%d)"
} >"$versions"
ls -la "$out/$(basename "$profile")"
