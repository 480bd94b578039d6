#!/usr/bin/env bash
# Hostile input: builds the libFuzzer targets (CMake target "fuzzers", clang) and runs each for a fixed time from
# the committed seed corpus, the three side by side. Fails when a target finds a crash, a
# sanitizer report, a failed check, a leak or a slow input.
# usage: bash .ci/fuzz.sh [OUT_DIR] [SECONDS_PER_TARGET]
set -euo pipefail
CI_NAME=fuzz
# shellcheck source=.ci/lib.sh
. "$(dirname "$0")/lib.sh"
ROOT=$CI_ROOT
cd "$ROOT"
OUT=${1:-$ROOT/build/fuzz}
SECONDS_EACH=${2:-60}

have_libfuzzer() {
  command -v clang++ >/dev/null 2>&1 || return 1
  local dir ok=0
  dir=$(mktemp -d)
  printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' >"$dir/t.cpp"
  clang++ -fsanitize=fuzzer,address,undefined "$dir/t.cpp" -o "$dir/t" >/dev/null 2>&1 || ok=$?
  rm -rf "$dir"
  return $ok
}
need build fuzz || exit 1
if ! have_libfuzzer; then
  echo "fuzz: clang++ cannot link a libFuzzer target with the address and undefined-behaviour sanitizers" >&2
  exit 1
fi

step "building the fuzz targets in $OUT"
{ cmake -S "$ROOT" -B "$OUT" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug -DMARROWVANE_FUZZ=ON \
    -DMARROWVANE_TESTS=OFF -DMARROWVANE_WERROR=ON &&
  cmake --build "$OUT" -j "$(nproc)" --target fuzzers; } >"$OUT.build.log" 2>&1 ||
  { tail -n 30 "$OUT.build.log" >&2; echo "fuzz: the fuzz targets do not build" >&2; exit 1; }

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

run_target() {  # run_target NAME CORPUS MAX_LEN DICT
  local name=$1 corpus=$2 max_len=$3 dict=$4 work="$OUT/run-$1"
  rm -rf "$work"
  mkdir -p "$work/corpus" "$work/artifacts"
  cp "$ROOT/fuzz/corpus/$corpus"/* "$work/corpus/"
  local dict_arg=()
  [ -n "$dict" ] && dict_arg=(-dict="$ROOT/fuzz/$dict")
  "$OUT/$name" "$work/corpus" "${dict_arg[@]}" -max_len="$max_len" -max_total_time="$SECONDS_EACH" \
    -timeout=10 -rss_limit_mb=2560 -print_final_stats=1 -artifact_prefix="$work/artifacts/" \
    >"$work/log" 2>&1
}

step "fuzzing: $SECONDS_EACH s per target"
pids=()
run_target uci_fuzz uci 4096 uci.dict &
pids+=($!)
run_target fen_fuzz fen 256 fen.dict &
pids+=($!)
run_target move_fuzz move 1024 move.dict &
pids+=($!)
summary=()
i=0
for name in uci_fuzz fen_fuzz move_fuzz; do
  rc=0
  wait "${pids[$i]}" || rc=$?
  i=$((i + 1))
  work="$OUT/run-$name"
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | tail -n 1)
  secs=$(sed -n 's/^stat::.*//; s/^Done \([0-9]*\) runs in \([0-9]*\) second.*/\2/p' "$work/log" | tail -n 1)
  summary+=("$name ${execs:-0} execs in ${secs:-?} s")
  note "$name: exit $rc, ${execs:-0} executions, corpus $(find "$work/corpus" -type f | wc -l) inputs"
  if [ "$rc" != 0 ]; then
    fault "$name found a fault (exit $rc)"
    echo "---- the end of $name's log:"
    tail -n 60 "$work/log"
    for a in "$work"/artifacts/*; do
      [ -f "$a" ] || continue
      echo "---- input $a ($(wc -c <"$a") bytes), first bytes:"
      head -c 600 "$a" | od -c | head -n 30
    done
  fi
done
note "${summary[*]}"
finish
