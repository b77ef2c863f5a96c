#!/usr/bin/env bash
# Lets Debian's firefox-esr and chromium write their own bookmarks in a fresh HOME, headless, and keeps
# the small results here (run by hand, not by CI; needs firefox-esr, chromium, sqlite3, python3):
#   firefox/     Firefox's profiles.ini and installs.ini, and the places.sqlite of the profile it made
#   chromium/    Chromium's Default/Bookmarks
#   VERSIONS     the programs that wrote them
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

firefox_fixture() {
    export HOME="$work/firefox-home"
    mkdir -p "$HOME"
    # A first start makes the profiles the way this installation does, in the place it chooses.
    firefox-esr --headless --screenshot "$work/first.png" about:blank >/dev/null 2>&1
    local root="$HOME/.config/mozilla/firefox"
    local profile
    profile="$(sed -n 's/^Default=\(.*default-esr\)$/\1/p' "$root/installs.ini" | head -1)"
    [ -n "$profile" ] || { echo "no profile of this installation" >&2; exit 1; }
    python3 "$here/kvmarionette.py" "$root/$profile" "$here/firefox-add.js"
    python3 "$here/kvmarionette.py" "$root/$profile" "$here/firefox-list.js" >"$work/firefox-sees.json"
    rm -rf "$here/firefox"
    mkdir -p "$here/firefox/$profile"
    cp "$root/profiles.ini" "$root/installs.ini" "$here/firefox/"
    # Firefox grows the file in 5 MiB steps: the copy keeps its pages, without the unused ones.
    sqlite3 "$root/$profile/places.sqlite" "VACUUM INTO '$here/firefox/$profile/places.sqlite'"
    cp "$work/firefox-sees.json" "$here/firefox/what-firefox-shows.json"
}

chromium_fixture() {
    export HOME="$work/chromium-home"
    local data="$HOME/.config/chromium"
    mkdir -p "$data"
    # The extension adds the bookmarks through the browser's own bookmarks service.
    chromium --headless --no-sandbox --disable-gpu --user-data-dir="$data" --no-first-run \
        --disable-features=DisableLoadExtensionCommandLineSwitch --load-extension="$here/chromium-extension" \
        about:blank >/dev/null 2>&1 &
    local browser=$!
    local file="$data/Default/Bookmarks"
    for _ in $(seq 1 120); do
        if [ -f "$file" ] && grep -q '"A file"' "$file"; then break; fi
        sleep 1
    done
    kill "$browser"
    wait "$browser" || true
    grep -q '"A file"' "$file" || { echo "chromium wrote no bookmarks" >&2; exit 1; }
    rm -rf "$here/chromium"
    mkdir -p "$here/chromium/Default"
    cp "$file" "$here/chromium/Default/Bookmarks"
}

firefox_fixture
chromium_fixture
{
    firefox-esr --version
    chromium --version 2>/dev/null
    sqlite3 --version | cut -d' ' -f1
    echo "made $(date -u +%Y-%m-%d)"
} >"$here/VERSIONS"
