#!/usr/bin/env bash
# Hostile-input stress session on a build (tools/selfplay/stress.js): the 218-move position
# searched and its perft compared with chess.js, games of more than a thousand plies, 100 KB
# lines, binary garbage, every kind of Hash value and, under `ulimit -v`, a table that cannot be
# allocated (left out for a sanitizer build, whose shadow memory admits no such limit).
# usage: bash .ci/stress.sh BUILD_DIR [stress.js options...]
#   BUILD_DIR is a CMake build directory holding the executable Marrowvane.
set -euo pipefail
CI_NAME=stress
# shellcheck source=.ci/lib.sh
. "$(dirname "$0")/lib.sh"
ROOT=$CI_ROOT
cd "$ROOT"

BUILD=${1:?usage: bash .ci/stress.sh BUILD_DIR [options]}
shift
BUILD=$(cd "$BUILD" && pwd)
EXE=$BUILD/Marrowvane
for f in "$EXE" "$BUILD/CMakeCache.txt"; do
  if [ ! -f "$f" ]; then
    echo "stress: no $f" >&2
    exit 1
  fi
done

# The perft probe, a target of the same build (its compiler, bit-count choice and sanitizers).
cmake --build "$BUILD" --target perft_probe >/dev/null
SESSION_FLAGS=()
if grep -q '^MARROWVANE_SANITIZE:BOOL=ON' "$BUILD/CMakeCache.txt"; then
  SESSION_FLAGS+=(--no-memory-limits)   # the sanitizers' shadow memory admits no `ulimit -v`
fi

# shellcheck source=/dev/null
. "$ROOT/.ci/node-env.sh"

cd "$ROOT/tools/selfplay"
status=0
# The session bounds each step itself; the outer limit catches a driver that hangs.
timeout -k 10 900 node stress.js --engine "$EXE" --perft-probe "$BUILD/perft_probe" "${SESSION_FLAGS[@]}" "$@" || status=$?
[ "$status" = 0 ] || fault "stress.js exits with status $status"
finish
