#!/usr/bin/env bash
# Hostile-input stress session on the Release executable: the 218-move position, games of more
# than a thousand plies, 100 KB lines, binary garbage, every kind of Hash value and, under
# `ulimit -v`, a table that cannot be allocated (tools/selfplay/stress.js).
# usage: bash .ci/stress.sh BUILD_DIR_OR_EXECUTABLE [stress.js options...]
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
START=$(date +%s)

TARGET=${1:?usage: bash .ci/stress.sh BUILD_DIR_OR_EXECUTABLE [options]}
shift
EXE=$TARGET
[ -d "$TARGET" ] && EXE=$TARGET/Marrowvane
if [ ! -x "$EXE" ]; then
  echo "stress: no executable at $EXE" >&2
  exit 1
fi
EXE=$(cd "$(dirname "$EXE")" && pwd)/$(basename "$EXE")

# shellcheck source=/dev/null
. "$ROOT/.ci/node-env.sh"

cd "$ROOT/tools/selfplay"
npm ci --no-audit --no-fund --loglevel=error >/dev/null
status=0
# The session bounds each step itself; the outer limit catches a driver that hangs.
timeout -k 10 900 node stress.js --engine "$EXE" "$@" || status=$?
echo "stress.sh: exit $status after $(( $(date +%s) - START )) s"
exit "$status"
