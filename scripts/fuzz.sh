#!/usr/bin/env bash
# Builds the libFuzzer harnesses of fuzz/ (build-fuzz/, clang, -DKV_FUZZ=ON) and runs each for
# SECONDS (default 60) over its seeds and what earlier runs found, at most KV_FUZZ_JOBS (default 4)
# at a time. Fails when any harness finds a fault; the input that shows it is left in
# build-fuzz/fuzz/crashes/<harness>/ and the run's log beside it.
#   scripts/fuzz.sh [SECONDS] [HARNESS...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
shift || true
jobs="${KV_FUZZ_JOBS:-4}"
build=build-fuzz

cmake -S . -B "$build" -G Ninja -DKV_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target fuzz_all

# The longest input each harness is given: room for the files it reads, no more.
max_len() {
    case "$1" in
        fuzz_queues | fuzz_stringfile | fuzz_records) echo 8192 ;;
        fuzz_gunzip | fuzz_json) echo 16384 ;;
        *) echo 4096 ;;
    esac
}

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:allocator_may_return_null=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QT_QPA_PLATFORM=offscreen

out="$build/fuzz"
if [ $# -gt 0 ]; then
    harnesses=("$@")
else
    harnesses=()
    for bin in "$out"/fuzz_*; do
        [ -f "$bin" ] && [ -x "$bin" ] && harnesses+=("$(basename "$bin")")
    done
fi

run_one() {
    local name="$1"
    local corpus="$out/corpus/$name" crashes="$out/crashes/$name" seeds="$out/seeds/$name"
    mkdir -p "$corpus" "$crashes" "$seeds"
    local rc=0
    "$out/$name" -max_total_time="$seconds" -rss_limit_mb=2048 -max_len="$(max_len "$name")" -timeout=25 \
        -print_final_stats=1 -artifact_prefix="$crashes/" "$corpus" "$seeds" >"$crashes/run.log" 2>&1 || rc=$?
    echo "$rc" >"$crashes/rc"
}

running=0
for name in "${harnesses[@]}"; do
    rm -f "$out/crashes/$name/rc"
    run_one "$name" &
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then
        wait -n || true
        running=$((running - 1))
    fi
done
wait || true

passed=0
failed=0
for name in "${harnesses[@]}"; do
    log="$out/crashes/$name/run.log"
    rc=$(cat "$out/crashes/$name/rc" 2>/dev/null || echo 1)
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
    if [ "$rc" = "0" ]; then
        passed=$((passed + 1))
        printf '%-18s ok      %10s runs  %7s/s\n' "$name" "${execs:-?}" "${speed:-?}"
    else
        failed=$((failed + 1))
        printf '%-18s FAULT   (exit %s) see %s\n' "$name" "$rc" "$log"
        grep -m3 -E "ERROR: |fuzz check failed|SUMMARY: " "$log" | sed 's/^/    /' || true
    fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
