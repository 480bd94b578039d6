#!/usr/bin/env bash
# Self-play: games of the Release executable against itself through UCI, every move checked and
# every game adjudicated by the chess.js rules library (tools/selfplay).
# usage: bash .ci/selfplay.sh BUILD_DIR_OR_EXECUTABLE [selfplay.js options...]
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
START=$(date +%s)

TARGET=${1:?usage: bash .ci/selfplay.sh BUILD_DIR_OR_EXECUTABLE [options]}
shift
EXE=$TARGET
[ -d "$TARGET" ] && EXE=$TARGET/Marrowvane
if [ ! -x "$EXE" ]; then
  echo "selfplay: no executable at $EXE" >&2
  exit 1
fi
EXE=$(cd "$(dirname "$EXE")" && pwd)/$(basename "$EXE")

# shellcheck source=/dev/null
. "$ROOT/.ci/node-env.sh"

cd "$ROOT/tools/selfplay"
node --test uci_lines.test.js selfplay.test.js
status=0
node selfplay.js --engine "$EXE" "$@" || status=$?
echo "selfplay.sh: exit $status after $(( $(date +%s) - START )) s"
exit "$status"
