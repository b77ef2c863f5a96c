#!/usr/bin/env bash
# Remakes this folder's contacts/ with the programs that write vCard folders on Debian, each in a fresh
# HOME: khard (python3-vobject underneath) four persons from the YAML files of khard/, python3-vobject
# two more (vobjectwriter.py), KF5 Contacts' own writer two more (kf5writer.cpp). Each program names
# its files itself. Needs khard, python3-vobject, g++ and the KF5 Contacts headers; not run by CI.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home"
book="$HOME/.local/share/contacts"
mkdir -p "$HOME/.config/khard" "$book"
cat >"$HOME/.config/khard/khard.conf" <<CONF
[addressbooks]
[[contacts]]
path = $book/

[general]
editor = /bin/false
merge_editor = /bin/false

[vcard]
preferred_version = 3.0
CONF
for person in "$here"/khard/*.yaml; do
    khard new -a contacts -i "$person" >/dev/null
done
/usr/bin/python3 "$here/vobjectwriter.py" "$book"
g++ -std=c++17 -fPIC -o "$work/kf5writer" "$here/kf5writer.cpp" -I/usr/include/KF5/KContacts \
    $(pkg-config --cflags --libs Qt5Gui) -lKF5Contacts
"$work/kf5writer" "$book"

rm -rf "$here/contacts"
cp -a "$book" "$here/contacts"
{
    echo "khard $(dpkg-query -W -f '${Version}' khard)"
    echo "python3-vobject $(dpkg-query -W -f '${Version}' python3-vobject)"
    echo "libkf5contacts5 $(dpkg-query -W -f '${Version}' libkf5contacts5)"
    echo "made $(date -u +%Y-%m-%d)"
} >"$here/VERSIONS"
khard list -p -a contacts 2>/dev/null || true
