#!/usr/bin/env bash
# Runs clang-tidy (.clang-tidy) on the product sources a change touches: the C++ files that differ
# from BASE (default main; without that branch or on it, the last commit), a changed header through
# the source beside it. Makes its own compile commands in build-tidy/ with clang, without building.
#   scripts/check-tidy.sh [BASE]          (KV_TIDY_JOBS files at a time, default all cores)
set -euo pipefail
cd "$(dirname "$0")/.."
base="${1:-${KV_TIDY_BASE:-main}}"
# Without that branch, or on it, the change is the last commit.
if ! git rev-parse -q --verify "$base^{commit}" >/dev/null \
    || [ "$(git merge-base "$base" HEAD)" = "$(git rev-parse HEAD)" ]; then
    base="HEAD~1"
fi
if ! git rev-parse -q --verify "$base^{commit}" >/dev/null; then
    echo "clang-tidy: no commit to compare with, nothing to check"
    exit 0
fi
# Product code only: tests, benchmarks and fuzz harnesses are held to the compiler's warnings.
mapfile -t changed < <(git diff --name-only --diff-filter=d "$(git merge-base "$base" HEAD)" -- '*.cpp' '*.h' \
    | grep -Ev '^(tests|bench|fuzz)/' || true)
sources=()
for file in "${changed[@]}"; do
    case "$file" in
        *.cpp) sources+=("$file") ;;
        *.h) [ -f "${file%.h}.cpp" ] && sources+=("${file%.h}.cpp") ;;
    esac
done
mapfile -t sources < <(printf '%s\n' "${sources[@]}" | sort -u | grep . || true)
if [ ${#sources[@]} -eq 0 ]; then
    echo "clang-tidy: no product source changed since $base"
    exit 0
fi
cmake -S . -B build-tidy -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DKV_PCH=OFF -DKV_BUILD_TESTS=OFF -DKV_BUILD_BENCH=OFF >/dev/null
echo "clang-tidy: ${#sources[@]} file(s) changed since $base"
printf '%s\0' "${sources[@]}" | xargs -0 -n 1 -P "${KV_TIDY_JOBS:-$(nproc)}" clang-tidy -p build-tidy --quiet
