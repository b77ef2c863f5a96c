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
unset KV_KEEP_RESTORED_BOOKMARKS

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
log="$kept/chromium.log"
chromium --headless --no-sandbox --disable-gpu --user-data-dir="$data" --no-first-run --enable-logging=stderr --v=0 \
    --disable-features=DisableLoadExtensionCommandLineSwitch --load-extension="$here/chromium-reader" about:blank \
    >"$log" 2>&1 &
browser=$!
for _ in $(seq 1 60); do
    grep -aq "KVBOOKMARKS " "$log" && break
    sleep 1
done
kill "$browser" 2>/dev/null || true
wait "$browser" 2>/dev/null || true
grep -a '"KVBOOKMARK ' "$log" | sed 's/^.*"KVBOOKMARK \(.*\)", source.*$/   \1/'
echo "   $(grep -a '"KVBOOKMARKS ' "$log" | sed 's/^.*"KVBOOKMARKS \([0-9]*\)".*$/\1/') bookmarks shown"
