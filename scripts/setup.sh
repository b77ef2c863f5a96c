#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the programs need. Safe to run again.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config git mold
    qtbase5-dev qtbase5-dev-tools libqt5xml5 libqt5svg5-dev
    libcurl4-openssl-dev libssl-dev openssl
    libsqlite3-dev sqlite3 zlib1g-dev gzip
    libkf5codecs-dev libkf5contacts-dev
    libcpp-httplib-dev
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    curl xdg-utils restic
    libfuse3-dev fuse3
    clang libclang-rt-14-dev clang-format clang-tidy python3
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO="sudo"
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update
    $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
