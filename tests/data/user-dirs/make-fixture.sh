#!/usr/bin/env bash
# Remakes this folder's user-dirs.dirs files with xdg-user-dirs-update, each in a fresh HOME: the French
# and German desktops (their locales built into a scratch folder, so the machine's own are untouched),
# and an English one whose music folder the user moved with --set to an absolute path with blanks,
# a dollar sign and a backslash in it. Needs xdg-user-dirs and the locales package; not run by CI.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export LOCPATH="$work/locales"
mkdir -p "$LOCPATH"
unset XDG_CONFIG_HOME
for locale in fr_FR de_DE; do
    localedef -i "$locale" -f UTF-8 "$LOCPATH/$locale.UTF-8"
    export HOME="$work/$locale"
    mkdir -p "$HOME"
    LANG="$locale.UTF-8" LC_ALL="$locale.UTF-8" xdg-user-dirs-update --force
    mkdir -p "$here/${locale%_*}"
    cp "$HOME/.config/user-dirs.dirs" "$here/${locale%_*}/user-dirs.dirs"
done
export HOME="$work/edited"
mkdir -p "$HOME"
LANG=C.UTF-8 LC_ALL=C.UTF-8 xdg-user-dirs-update --force
LANG=C.UTF-8 LC_ALL=C.UTF-8 xdg-user-dirs-update --set MUSIC '/srv/media/My $ongs \ more'
mkdir -p "$here/edited"
cp "$HOME/.config/user-dirs.dirs" "$here/edited/user-dirs.dirs"
{
    dpkg-query -W -f '${Package} ${Version}\n' xdg-user-dirs locales
    echo "made $(date -u +%F)"
} >"$here/VERSIONS"
