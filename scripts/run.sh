#!/usr/bin/env bash
# Installs what is missing, builds everything, starts the stand-in service on loopback, and runs the
# programs that exist against it; the stand-in is stopped at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo

# The client's core options point at the stand-in on 127.0.0.1:8711.
standin_dir="$(mktemp -d)"
standin_pid=""
stop_standin() {
    if [ -n "$standin_pid" ] && kill -0 "$standin_pid" 2>/dev/null; then
        kill "$standin_pid"
        wait "$standin_pid" 2>/dev/null || true
        echo "== stopped the stand-in service (log: $standin_dir/standin.log)"
    fi
}
trap stop_standin EXIT
build/bin/kvstandin --port 8711 --port-file "$standin_dir/port" --data "$standin_dir/data" \
    --account demo@example.org:demo >"$standin_dir/standin.log" 2>&1 &
standin_pid=$!
for _ in $(seq 1 100); do
    [ -s "$standin_dir/port" ] && break
    kill -0 "$standin_pid" 2>/dev/null || break
    sleep 0.1
done
if [ -s "$standin_dir/port" ]; then
    echo "== stand-in service kvstandin listening on http://127.0.0.1:$(cat "$standin_dir/port")/" \
        "(pid $standin_pid, account demo@example.org / demo, data in $standin_dir/data)"
else
    echo "== the stand-in service did not start:" >&2
    cat "$standin_dir/standin.log" >&2
    exit 1
fi

ran=()
for program in KVBackup KVMacFSWatcher KVLoginItem; do
    if [ -x "build/bin/$program" ]; then
        echo "== running $program"
        "build/bin/$program" "$@"
        ran+=("$program")
    fi
done
if [ ${#ran[@]} -eq 0 ]; then
    echo "Built the libraries, tests and benchmarks; no client program is built yet, so none ran."
    echo "The stand-in answered: $(curl -s "http://127.0.0.1:$(cat "$standin_dir/port")/gate/ping.php") (ping)," \
        "$(curl -s "http://127.0.0.1:$(cat "$standin_dir/port")/gate/checkme.php") (version gate)"
else
    echo "Ran: ${ran[*]}"
fi
