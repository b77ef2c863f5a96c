#!/usr/bin/env bash
# Installs what is missing, builds everything, and runs the programs that exist.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo

ran=()
for program in KVBackup KVMacFSWatcher KVLoginItem; do
    if [ -x "build/bin/$program" ]; then
        echo "== running $program"
        "build/bin/$program" "$@"
        ran+=("$program")
    fi
done
if [ ${#ran[@]} -eq 0 ]; then
    echo "Built the libraries, tests and benchmarks; no program is built yet, so none ran."
else
    echo "Ran: ${ran[*]}"
fi
