#!/usr/bin/env bash
# The main job: installs what is missing, builds the programs (not the tests and benchmarks), starts
# the stand-in service on loopback with its demo account and the watcher daemon, and runs the client
# KVBackup in the foreground. Quitting the client stops the other two. Arguments go to KVBackup.
# The stand-in keeps its data in ${XDG_DATA_HOME:-~/.local/share}/kvstandin from run to run: remove
# that folder to start afresh.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=demo-account
. scripts/demo-account
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --parallel "$(nproc)" --target KVBackup kvstandin KVMacFSWatcher

# The service's data outlives the run, so that the next run finds the backup this one made. An XDG
# variable that is not an absolute path is ignored, as the XDG rules say.
data_home="${XDG_DATA_HOME:-}"
case "$data_home" in
/*) ;;
*) data_home="$HOME/.local/share" ;;
esac
standin_data="$data_home/kvstandin"
mkdir -p "$data_home"
[ -d "$standin_data" ] || mkdir -m 700 "$standin_data"
run_dir="$(mktemp -d)"
standin_pid=""
watcher_pid=""
stop() {
    for pid in "$watcher_pid" "$standin_pid"; do
        if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
            kill "$pid"
            wait "$pid" 2>/dev/null || true
        fi
    done
    echo "== stopped the stand-in service and the watcher daemon (logs in $run_dir)"
}
trap stop EXIT

# The client's core options point at the stand-in on 127.0.0.1:8711.
build/bin/kvstandin --port 8711 --port-file "$run_dir/port" --data "$standin_data" \
    --account "$KV_DEMO_LOGIN:$KV_DEMO_PASSWORD" >"$run_dir/standin.log" 2>&1 &
standin_pid=$!
for _ in $(seq 1 100); do
    [ -s "$run_dir/port" ] && break
    kill -0 "$standin_pid" 2>/dev/null || break
    sleep 0.1
done
if [ ! -s "$run_dir/port" ]; then
    echo "== the stand-in service did not start:" >&2
    cat "$run_dir/standin.log" >&2
    exit 1
fi
echo "== stand-in service on http://127.0.0.1:$(cat "$run_dir/port")/ (account $KV_DEMO_LOGIN, password $KV_DEMO_PASSWORD;" \
    "data in $standin_data)"

if [ -x build/bin/KVMacFSWatcher ]; then
    build/bin/KVMacFSWatcher >"$run_dir/watcher.log" 2>&1 &
    watcher_pid=$!
    echo "== watcher daemon KVMacFSWatcher running (pid $watcher_pid)"
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "== no display: KVBackup runs offscreen, unseen; Ctrl+C ends it"
    export QT_QPA_PLATFORM=offscreen
fi
echo "== running KVBackup: sign in with $KV_DEMO_LOGIN and the password $KV_DEMO_PASSWORD"
status=0
build/bin/KVBackup "$@" || status=$?
exit "$status"
