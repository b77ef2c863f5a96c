#!/usr/bin/env bash
# Lets Debian's firefox-esr and chromium write, each in a fresh HOME and headless, the bookmarks users
# keep beyond plain ones, and keeps the small results here (by hand, not by CI; needs firefox-esr,
# chromium, sqlite3, python3):
#   firefox-kept/       keywords with post data, separators, folders five deep and in the user's own
#                       order: the profile's places.sqlite, then after-removal/places.sqlite once Firefox
#                       removed a folder and the bookmarks with keywords, and what Firefox showed each time
#   chromium-profiles/  Chromium's Local State and the Bookmarks of its profiles "Default" and "Profile 1"
#   VERSIONS-kept       the programs that wrote them
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
sandbox=()
# Chromium refuses to start as root with its sandbox.
[ "$(id -u)" = 0 ] && sandbox=(--no-sandbox)

firefox_fixture() {
    export HOME="$work/firefox-home"
    mkdir -p "$HOME"
    firefox-esr --headless --screenshot "$work/first.png" about:blank >/dev/null 2>&1
    local root="$HOME/.config/mozilla/firefox"
    local profile
    profile="$(sed -n 's/^Default=\(.*default-esr\)$/\1/p' "$root/installs.ini" | head -1)"
    [ -n "$profile" ] || { echo "no profile of this installation" >&2; exit 1; }
    local out="$here/firefox-kept"
    rm -rf "$out"
    mkdir -p "$out/$profile" "$out/after-removal"
    python3 "$here/kvmarionette.py" "$root/$profile" "$here/firefox-kept-add.js" | grep -q '"added"'
    python3 "$here/kvmarionette.py" "$root/$profile" "$here/firefox-kept-list.js" >"$out/what-firefox-shows.json"
    cp "$root/profiles.ini" "$root/installs.ini" "$out/"
    sqlite3 "$root/$profile/places.sqlite" "VACUUM INTO '$out/$profile/places.sqlite'"
    python3 "$here/kvmarionette.py" "$root/$profile" "$here/firefox-kept-remove.js" | grep -q '"removed"'
    python3 "$here/kvmarionette.py" "$root/$profile" "$here/firefox-kept-list.js" \
        >"$out/after-removal/what-firefox-shows.json"
    sqlite3 "$root/$profile/places.sqlite" "VACUUM INTO '$out/after-removal/places.sqlite'"
}

# Runs chromium on one profile with the extension that adds that profile's bookmarks, until the file
# holds the bookmark the extension adds last.
chromium_profile() {
    local data="$1" profile="$2" extension="$3" last="$4"
    chromium --headless "${sandbox[@]}" --disable-gpu --disable-quic --no-first-run --disable-background-networking \
        --disable-component-update --disable-sync --user-data-dir="$data" --profile-directory="$profile" \
        --disable-features=DisableLoadExtensionCommandLineSwitch --load-extension="$extension" \
        about:blank >/dev/null 2>&1 &
    local browser=$!
    local file="$data/$profile/Bookmarks"
    for _ in $(seq 1 120); do
        if [ -f "$file" ] && grep -q "\"$last\"" "$file"; then break; fi
        sleep 1
    done
    sleep 2
    kill "$browser"
    wait "$browser" || true
    grep -q "\"$last\"" "$file" || { echo "chromium wrote no bookmarks in $profile" >&2; exit 1; }
}

chromium_fixture() {
    export HOME="$work/chromium-home"
    local data="$HOME/.config/chromium"
    mkdir -p "$data"
    chromium_profile "$data" "Default" "$here/chromium-extension" "A file"
    # The second profile is the one used last, as Local State then says.
    chromium_profile "$data" "Profile 1" "$here/chromium-extension-second" "Last of the second profile"
    local out="$here/chromium-profiles"
    rm -rf "$out"
    mkdir -p "$out/Default" "$out/Profile 1"
    cp "$data/Local State" "$out/"
    cp "$data/Default/Bookmarks" "$out/Default/"
    cp "$data/Profile 1/Bookmarks" "$out/Profile 1/"
}

firefox_fixture
chromium_fixture
{
    firefox-esr --version
    chromium --version 2>/dev/null
    sqlite3 --version | cut -d' ' -f1
    echo "made $(date -u +%Y-%m-%d)"
} >"$here/VERSIONS-kept"
