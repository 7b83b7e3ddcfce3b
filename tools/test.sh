#!/usr/bin/env bash
# Installs what is missing, builds Brindle and runs every test under Wine. Ends by naming each
# test that the test bed ran a second time, and why; a run with none says nothing more.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-packages.sh
second_runs=build/wine/second-runs.txt
rm -f "$second_runs"
status=0
cmake --workflow --preset mingw || status=$?
if [ -s "$second_runs" ]; then
    echo
    echo "Tests that ran a second time, because Wine's server crashed while they ran:"
    sed 's/^/  /' "$second_runs"
fi
exit "$status"
