#!/usr/bin/env bash
# Self-play: games of the Release executable against itself through UCI, every move checked and
# every game adjudicated by the chess.js rules library (tools/selfplay).
# usage: bash .ci/selfplay.sh BUILD_DIR_OR_EXECUTABLE [selfplay.js options...]
set -euo pipefail
CI_NAME=selfplay
# shellcheck source=.ci/lib.sh
. "$(dirname "$0")/lib.sh"
ROOT=$CI_ROOT
cd "$ROOT"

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
[ "$status" = 0 ] || fault "selfplay.js exits with status $status"
finish
