#!/usr/bin/env bash
# Runs every fuzz target for a number of executions (10 million by default)
# from its seed corpus, the targets side by side, and prints for each its
# executions, executions per second, coverage (edges) and crashes.
#
# Usage: bench/fuzz.sh [executions] [processes per target]
#   The executions are shared out evenly over the processes of a target.
set -euo pipefail
cd "$(dirname "$0")/.."

executions=${1:-10000000}
processes=${2:-1}
bash scripts/run-fuzz-targets.sh --jobs "$processes" -runs=$(( (executions + processes - 1) / processes ))
