#!/usr/bin/env bash
# Runs clang-tidy (.clang-tidy) on the product sources a change touches: the C++ files that differ
# from BASE (default main; without that branch or on it, the last commit), a changed header through
# the source beside it; with --all, every product source of the tree (what CI leaves out for time).
# Makes its own compile commands in build-tidy/ with clang, without building.
#   scripts/check-tidy.sh [BASE | --all]  (KV_TIDY_JOBS files at a time, default all cores)
set -euo pipefail
cd "$(dirname "$0")/.."
# Product code only: tests, benchmarks and fuzz harnesses are held to the compiler's warnings.
others='^(tests|bench|fuzz)/'

tidy() {
    cmake -S . -B build-tidy -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DKV_PCH=OFF -DKV_BUILD_TESTS=OFF -DKV_BUILD_BENCH=OFF >/dev/null
    printf '%s\0' "$@" | xargs -0 -n 1 -P "${KV_TIDY_JOBS:-$(nproc)}" clang-tidy -p build-tidy --quiet
}

if [ "${1:-}" = "--all" ]; then
    mapfile -t sources < <(git ls-files '*.cpp' | grep -Ev "$others")
    echo "clang-tidy: all ${#sources[@]} product source(s)"
    tidy "${sources[@]}"
    exit 0
fi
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
mapfile -t changed < <(git diff --name-only --diff-filter=d "$(git merge-base "$base" HEAD)" -- '*.cpp' '*.h' \
    | grep -Ev "$others" || true)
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
echo "clang-tidy: ${#sources[@]} file(s) changed since $base"
tidy "${sources[@]}"
