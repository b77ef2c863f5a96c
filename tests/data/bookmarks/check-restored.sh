#!/usr/bin/env bash
# By hand, not by CI: runs the bookmark restores of the tests over the data the browsers wrote, keeps
# what they restored, and opens it in the real firefox-esr and chromium, headless, which print the
# bookmarks they show. Needs firefox-esr, chromium, sqlite3 and python3.
#   tests/data/bookmarks/check-restored.sh [BUILD_FOLDER]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../../../build}" && pwd)"
kept="$(mktemp -d)"
trap 'rm -rf "$kept"' EXIT

export KV_KEEP_RESTORED_BOOKMARKS="$kept"
"$build/tests/sources_bookmarks_tst_bookmarkfirefox3" \
    --gtest_filter=Firefox3OfToday.EveryBookmarkComesBackAsFirefoxKeepsIt >"$kept/firefox3.log" 2>&1
"$build/tests/sources_e2e_tst_sourcese2e" \
    --gtest_filter=BookmarksEndToEnd.TheDeletedFilesComeBackWithTheirBytesDatesAndBookmarks >"$kept/e2e.log" 2>&1
"$build/tests/sources_bookmarks_tst_bookmarkfirefox3" \
    --gtest_filter=Firefox3Kept.WhatFirefoxRemovedComesBackWithKeywordsSeparatorsAndOrder >"$kept/kept.log" 2>&1
"$build/tests/sources_e2e_tst_sourcese2e" \
    --gtest_filter='FirefoxKeptOneByOne.*:ChromiumProfilesEndToEnd.*' >"$kept/e2e-kept.log" 2>&1
unset KV_KEEP_RESTORED_BOOKMARKS
sandbox=()
[ "$(id -u)" = 0 ] && sandbox=(--no-sandbox)

expected="$(python3 -c 'import json,sys; print("\n".join(sorted(json.load(open(sys.argv[1])))))' \
    "$here/firefox/what-firefox-shows.json")"
for restored in firefox-one-by-one firefox-whole; do
    export HOME="$kept/$restored"
    root="$HOME/.config/mozilla/firefox"
    profile="$(sed -n 's/^Default=//p' "$root/installs.ini" | head -1)"
    echo "== firefox-esr on the restore of $restored (profile $profile)"
    echo "   integrity_check: $(sqlite3 "$root/$profile/places.sqlite" 'PRAGMA integrity_check')"
    seen="$(python3 "$here/kvmarionette.py" "$root/$profile" "$here/firefox-list.js" \
        | python3 -c 'import json,sys; print("\n".join(sorted(json.load(sys.stdin))))')"
    echo "$seen" | sed 's/^/   /'
    echo "   $(echo "$seen" | grep -c .) bookmarks shown; as Firefox showed them before the backup: \
$([ "$seen" = "$expected" ] && echo yes || echo NO)"
done

export HOME="$kept/chromium-whole"
data="$HOME/.config/chromium"
echo "== chromium on the restore of chromium-whole"
cmp -s "$data/Default/Bookmarks" "$here/chromium/Default/Bookmarks" \
    && echo "   Bookmarks byte-identical to what chromium wrote" || echo "   Bookmarks DIFFER from what chromium wrote"
# Opens one profile of a restored Chromium with the reader extension and prints what it shows.
chromium_shows() {
    local data="$1" profile="$2" log="$kept/chromium-$RANDOM.log"
    chromium --headless "${sandbox[@]}" --disable-gpu --disable-quic --no-first-run --disable-background-networking \
        --disable-component-update --disable-sync --user-data-dir="$data" --profile-directory="$profile" \
        --enable-logging=stderr --v=0 --disable-features=DisableLoadExtensionCommandLineSwitch \
        --load-extension="$here/chromium-reader" about:blank >"$log" 2>&1 &
    local browser=$!
    for _ in $(seq 1 60); do
        grep -aq "KVBOOKMARKS " "$log" && break
        sleep 1
    done
    kill "$browser" 2>/dev/null || true
    wait "$browser" 2>/dev/null || true
    grep -a '"KVBOOKMARK ' "$log" | sed 's/^.*"KVBOOKMARK \(.*\)", source.*$/   \1/'
    echo "   $(grep -a '"KVBOOKMARKS ' "$log" | sed 's/^.*"KVBOOKMARKS \([0-9]*\)".*$/\1/') bookmarks shown in $profile"
}
chromium_shows "$data" Default

for restored in firefox-kept-one-by-one firefox-kept-e2e; do
    export HOME="$kept/$restored"
    root="$HOME/.config/mozilla/firefox"
    [ -d "$root" ] || { echo "== $restored: nothing restored"; continue; }
    profile="$(sed -n 's/^Default=//p' "$root/installs.ini" | head -1)"
    echo "== firefox-esr on the restore of $restored (profile $profile)"
    echo "   integrity_check: $(sqlite3 "$root/$profile/places.sqlite" 'PRAGMA integrity_check')"
    python3 "$here/kvmarionette.py" "$root/$profile" "$here/firefox-kept-list.js" >"$kept/$restored.json"
    python3 - "$here/firefox-kept/what-firefox-shows.json" "$kept/$restored.json" <<'PY'
import json, sys
before, after = (json.load(open(p)) for p in sys.argv[1:3])
for line in after:
    print("   " + line)
kinds = lambda lines, k: sum(1 for l in lines if l.split(" | ")[2] == k)
keywords = lambda lines: sum(1 for l in lines if l.split(" | ")[5])
for k in ("bookmark", "separator", "folder"):
    print("   %ss: %d of %d" % (k, kinds(after, k), kinds(before, k)))
print("   keywords: %d of %d" % (keywords(after), keywords(before)))
moved = sorted({l.split(" | ")[0] for l in before if l not in after})
print("   lines as before: %d of %d; folders with another order: %s" % (
    sum(1 for l in before if l in after), len(before), ", ".join(moved) or "none"))
PY
done

export HOME="$kept/chromium-profiles"
data="$HOME/.config/chromium"
echo "== chromium on the restore of chromium-profiles"
for profile in Default "Profile 1"; do
    cmp -s "$data/$profile/Bookmarks" "$here/chromium-profiles/$profile/Bookmarks" \
        && echo "   $profile: Bookmarks byte-identical to what chromium wrote" \
        || echo "   $profile: Bookmarks DIFFER from what chromium wrote"
    chromium_shows "$data" "$profile"
done
