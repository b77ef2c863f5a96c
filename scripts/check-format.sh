#!/usr/bin/env bash
# Fails when a C++ file of the tree differs from what .clang-format makes of it, naming the file.
#   scripts/check-format.sh
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -z '*.cpp' '*.h' | xargs -0 -r clang-format --dry-run --Werror
echo "clang-format: the tree is formatted"
