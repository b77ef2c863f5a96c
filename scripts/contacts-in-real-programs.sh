#!/usr/bin/env bash
# Run by hand, not by CI: restores the address books of tests/data with the engine (the end-to-end
# tests of the Thunderbird and vCard-folder sources, against the stand-in on loopback), then opens what
# was restored in the real programs and prints what they see: Thunderbird (headless, through
# Marionette) for abook.sqlite, khard and python3-vobject for the vCard folder.
#   scripts/contacts-in-real-programs.sh [BUILD_DIR]
# Needs a configured build folder (default build/), thunderbird, khard and python3-vobject.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
work="$(mktemp -d)"
tb_pid=""
cleanup() {
    [ -n "$tb_pid" ] && kill "$tb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

ninja -C "$build" sources_e2e_tst_sourcese2e >/dev/null
# One process a test, as ctest runs them.
for test in ThunderbirdSqliteContactsEndToEnd.DeletedCardsComeBackIntoTheBookThunderbirdReads \
    ThunderbirdSqliteListEndToEnd.AListComesBackWithItsMembersAndTheCardsItNames \
    VCardFolderEndToEnd.EightPersonsComeBackWithTheirMailAndNotesAfterTwoRestores; do
    KV_RESTORED_OUT="$work/out" QT_QPA_PLATFORM=offscreen "$build/tests/sources_e2e_tst_sourcese2e" \
        --gtest_filter="$test" >"$work/tests.log" 2>&1 || { tail -40 "$work/tests.log"; exit 1; }
    grep -E '^\[ +(OK|FAILED) ' "$work/tests.log"
done

export HOME="$work/home"
# Opens a restored profile folder in Thunderbird and prints its cards and lists.
show_in_thunderbird() {
    rm -rf "$HOME"
    mkdir -p "$HOME"
    cp -a "$1" "$HOME/.thunderbird"
    profile="$(dirname "$(ls "$HOME"/.thunderbird/*/abook.sqlite | head -1)")"
    echo 'user_pref("marionette.port", 0);' >"$profile/user.js"
    thunderbird --headless --marionette -remote-allow-system-access --profile "$profile" >"$work/tb.log" 2>&1 &
    tb_pid=$!
    for _ in $(seq 600); do
        [ -s "$profile/MarionetteActivePort" ] && break
        sleep 0.2
    done
    echo "locks on .parentlock while Thunderbird runs:"
    lock_on_parentlock
    python3 tests/data/thunderbird-abook/tbdrive.py "$profile" show
    wait "$tb_pid" || true
    tb_pid=""
    echo "locks on .parentlock after its clean exit:"
    lock_on_parentlock
}
# The lock a running Thunderbird holds on ".parentlock", the one the contact vault tests for.
lock_on_parentlock() {
    local inode
    inode="$(stat -c %i "$profile/.parentlock" 2>/dev/null || echo none)"
    grep -E ":$inode " /proc/locks | sed 's/^/    /' || echo "    none"
}
echo "== Thunderbird $(dpkg-query -W -f '${Version}' thunderbird) reads the restored abook.sqlite"
show_in_thunderbird "$work/out/thunderbird"
echo "== Thunderbird reads the restored abook.sqlite with its mailing list"
show_in_thunderbird "$work/out/thunderbird-list"

echo "== khard $(dpkg-query -W -f '${Version}' khard) reads the restored vCard folder (after two restores)"
mkdir -p "$HOME/.config/khard"
cat >"$HOME/.config/khard/khard.conf" <<CONF
[addressbooks]
[[contacts]]
path = $work/out/contacts/
CONF
khard list -p -a contacts 2>/dev/null || true
khard email -p --remove-first-line -a contacts 2>/dev/null || true
echo "== python3-vobject reads the notes of the restored vCard folder"
/usr/bin/python3 - "$work/out/contacts" <<'PY'
import os, sys, vobject
folder = sys.argv[1]
for name in sorted(os.listdir(folder)):
    with open(os.path.join(folder, name), encoding="utf-8") as f:
        card = vobject.readOne(f.read())
    note = card.note.value if hasattr(card, "note") else ""
    print(f"{card.fn.value}: {[e.value for e in card.contents.get('email', [])]} note={note!r}")
PY
