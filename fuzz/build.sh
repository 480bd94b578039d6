#!/usr/bin/env bash
# Builds the libFuzzer targets (uci_fuzz, fen_fuzz, move_fuzz) with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, compiling the engine's core sources directly.
# usage: bash fuzz/build.sh OUT_DIR
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
OUT=${1:?usage: bash fuzz/build.sh OUT_DIR}
mkdir -p "$OUT/obj"
OUT=$(cd "$OUT" && pwd)
CXX=${CXX_FUZZ:-clang++}

FLAGS=(-std=c++17 -g -O1 -fno-omit-frame-pointer -Wall -Wextra -Wshadow
       -fsanitize=address,undefined -fno-sanitize-recover=all -I "$ROOT")
case "$(uname -m)" in x86_64|i?86) FLAGS+=(-mpopcnt) ;; esac

mapfile -t SOURCES < <(ls "$ROOT"/board/*.cpp "$ROOT"/eval/*.cpp "$ROOT"/search/*.cpp "$ROOT"/frontend/*.cpp 2>/dev/null \
                       | grep -v '/frontend/main\.cpp$')
compile() {  # compile SOURCE EXTRA-FLAG: one object per source, named after its directory and file
  local src=$1 extra=$2 obj
  obj="$OUT/obj/$(basename "$(dirname "$src")")_$(basename "$src" .cpp).o"
  if [ ! -f "$obj" ] || [ "$src" -nt "$obj" ] || [ -n "$(find "$ROOT"/board "$ROOT"/eval "$ROOT"/search "$ROOT"/frontend "$ROOT"/fuzz -name '*.h' -newer "$obj" -print -quit)" ]; then
    "$CXX" "${FLAGS[@]}" "$extra" -c "$src" -o "$obj"
  fi
  echo "$obj"
}
export -f compile
export OUT CXX ROOT
FLAGS_TEXT=$(printf '%q ' "${FLAGS[@]}")
export FLAGS_TEXT

JOBS=$(nproc)
core_objs=$(printf '%s\n' "${SOURCES[@]}" | xargs -P "$JOBS" -I{} bash -c 'eval "FLAGS=($FLAGS_TEXT)"; compile "$1" -fsanitize=fuzzer-no-link' _ {})
for target in uci_fuzz fen_fuzz move_fuzz; do
  obj=$(bash -c 'eval "FLAGS=($FLAGS_TEXT)"; compile "$1" -fsanitize=fuzzer-no-link' _ "$ROOT/fuzz/$target.cpp")
  # shellcheck disable=SC2086
  "$CXX" "${FLAGS[@]}" -fsanitize=fuzzer "$obj" $core_objs -o "$OUT/$target"
done
echo "fuzz targets in $OUT: uci_fuzz fen_fuzz move_fuzz"
