#!/usr/bin/env bash
# Installs what is missing, checks the formatting, builds warning-free, runs clang-tidy on the product
# files the change touches (KV_TIDY_BASE, default main), and runs every test; with KV_SANITIZE_PASS=1,
# once more under AddressSanitizer and UndefinedBehaviorSanitizer (a second full build: off by default
# so that CI stays within its time on two cores), then every fuzz harness for a few seconds over its seeds.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)

echo "== formatting"
bash scripts/check-format.sh
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_WERROR=ON
echo "== clang-tidy on the changed product files"
bash scripts/check-tidy.sh
ctest --test-dir build --output-on-failure --parallel "$jobs" --timeout 600

if [ "${KV_SANITIZE_PASS:-0}" = "1" ] && [ "${KV_SKIP_SANITIZE:-0}" != "1" ]; then
    echo "== the same tests under AddressSanitizer and UndefinedBehaviorSanitizer"
    bash scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DKV_SANITIZE=ON -DKV_BUILD_BENCH=OFF
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        ctest --test-dir build-asan --output-on-failure --parallel "$jobs" --timeout 900
    echo "== every fuzz harness over its seeds"
    bash scripts/fuzz.sh "${KV_FUZZ_SECONDS:-5}"
fi
