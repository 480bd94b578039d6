#!/usr/bin/env bash
# Hostile-input stress session on a build (tools/selfplay/stress.js): the 218-move position
# searched and its perft compared with chess.js, games of more than a thousand plies, 100 KB
# lines, binary garbage, every kind of Hash value and, under `ulimit -v`, a table that cannot be
# allocated (left out for a sanitizer build, whose shadow memory admits no such limit).
# usage: bash .ci/stress.sh BUILD_DIR [stress.js options...]
#   BUILD_DIR holds the executable Marrowvane and the core library libmarrowvane_core.a.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
START=$(date +%s)

BUILD=${1:?usage: bash .ci/stress.sh BUILD_DIR [options]}
shift
BUILD=$(cd "$BUILD" && pwd)
EXE=$BUILD/Marrowvane
LIB=$BUILD/libmarrowvane_core.a
for f in "$EXE" "$LIB"; do
  if [ ! -f "$f" ]; then
    echo "stress: no $f" >&2
    exit 1
  fi
done

# The perft probe, compiled as the library was (its compiler, bit-count choice and sanitizers).
CACHE=$BUILD/CMakeCache.txt
CXX=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$CACHE")
PROBE_FLAGS=(-std=c++17 -O2 -Wall -Wextra -Wshadow -I "$ROOT")
SESSION_FLAGS=()
if grep -q '^MARROWVANE_SANITIZE:BOOL=ON' "$CACHE"; then
  PROBE_FLAGS+=(-fsanitize=address,undefined -fno-sanitize-recover=all)
  SESSION_FLAGS+=(--no-memory-limits)   # the sanitizers' shadow memory admits no `ulimit -v`
fi
if grep -q '^MARROWVANE_PORTABLE_POPCOUNT:BOOL=ON' "$CACHE"; then
  PROBE_FLAGS+=(-DMARROWVANE_PORTABLE_POPCOUNT)
else
  case "$(uname -m)" in x86_64|i?86) PROBE_FLAGS+=(-mpopcnt) ;; esac
fi
"${CXX:-c++}" "${PROBE_FLAGS[@]}" "$ROOT/tools/selfplay/perft_probe.cpp" "$LIB" -o "$BUILD/perft_probe"

# shellcheck source=/dev/null
. "$ROOT/.ci/node-env.sh"

cd "$ROOT/tools/selfplay"
status=0
# The session bounds each step itself; the outer limit catches a driver that hangs.
timeout -k 10 900 node stress.js --engine "$EXE" --perft-probe "$BUILD/perft_probe" "${SESSION_FLAGS[@]}" "$@" || status=$?
echo "stress.sh: exit $status after $(( $(date +%s) - START )) s"
exit "$status"
