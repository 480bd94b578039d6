#!/usr/bin/env bash
# Every build the engine claims gives the same results: the native Release build (popcount
# instruction) is the reference, and the portable bit count, 32-bit x86 Linux (g++ -m32),
# 32-bit ARM Linux (cross compiler, run under qemu user-mode emulation) and 64-bit Windows
# (MinGW-w64, run under wine) must print the same bench output (info lines, FENs, signature;
# times aside), the same perft lines with exit status 0, and the same info lines and bestmove
# for the deepest search (a king-and-pawn ending that reaches depth 127). 32-bit Windows is
# compiled and linked only: Debian's wine for 32-bit programs needs the i386 architecture.
# Both Windows programs must reserve a 16 MB main-thread stack. A target that cannot be built
# or run, or any difference, fails the script.
#
# usage: bash .ci/cross.sh          (alone and as root it installs the missing Debian packages)
# environment (optional):
#   CROSS_BUILD_ROOT  where the builds go (default <repository>/build/cross)
#   CROSS_TARGETS     targets to check (default "portable i686 arm win64 win32")
set -euo pipefail
CI_NAME=cross
# shellcheck source=.ci/lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
ROOT=$CI_ROOT
JOBS=$(nproc)
OUT=${CROSS_BUILD_ROOT:-$ROOT/build/cross}
TARGETS=${CROSS_TARGETS:-portable i686 arm win64 win32}
RUN_TIMEOUT=900   # seconds for one run of the engine
mkdir -p "$OUT"
OUT=$(cd "$OUT" && pwd)

# shellcheck source=/dev/null
. "$ROOT/.ci/bench-signature"

step "tools"
# shellcheck disable=SC2086
CI_APT_LOG=$OUT/apt.log need build $TARGETS || fault "the cross toolchains cannot be installed"

# ---------------------------------------------------------------- builds

# Each target: its build directory is $OUT/<target>, its program and the command that runs it.
EXE_native=native/Marrowvane
EXE_portable=portable/Marrowvane
EXE_i686=i686/Marrowvane
EXE_arm=arm/Marrowvane
EXE_win64=win64/Marrowvane.exe
EXE_win32=win32/Marrowvane.exe
runner_of() {  # runner_of TARGET: the command prefix that starts its program here
  case $1 in
    arm) echo "qemu-arm -L /usr/arm-linux-gnueabihf" ;;
    win64) echo "/usr/lib/wine/wine64" ;;
  esac
}
cmake_args_of() {  # cmake_args_of TARGET
  case $1 in
    native) ;;
    portable) echo "-DMARROWVANE_PORTABLE_POPCOUNT=ON" ;;
    i686) echo "-DCMAKE_TOOLCHAIN_FILE=$ROOT/cmake/toolchain-i686-m32.cmake" ;;
    arm) echo "-DCMAKE_TOOLCHAIN_FILE=$ROOT/cmake/toolchain-arm-linux-gnueabihf.cmake" ;;
    win64) echo "-DCMAKE_TOOLCHAIN_FILE=$ROOT/cmake/toolchain-mingw64.cmake" ;;
    win32) echo "-DCMAKE_TOOLCHAIN_FILE=$ROOT/cmake/toolchain-mingw32.cmake" ;;
  esac
}

build() {  # build TARGET: configures and builds the engine alone (no tests) in $OUT/TARGET
  local t=$1 t0=$SECONDS
  # shellcheck disable=SC2046
  { cmake -S "$ROOT" -B "$OUT/$t" -DCMAKE_BUILD_TYPE=Release -DMARROWVANE_TESTS=OFF -DMARROWVANE_WERROR=ON $(cmake_args_of "$t") &&
    cmake --build "$OUT/$t" -j "$JOBS"; } >"$OUT/$t.build.log" 2>&1 || return 1
  echo "$((SECONDS - t0))" >"$OUT/$t.build.time"
}

step "builds: native $TARGETS"
declare -A PIDS=()
for t in native $TARGETS; do
  rm -f "$OUT/$t.build.time"
  build "$t" &
  PIDS[$t]=$!
done
BUILT=()
for t in native $TARGETS; do
  if wait "${PIDS[$t]}"; then
    note "$t: built in $(cat "$OUT/$t.build.time")s"
    BUILT+=("$t")
  else
    tail -n 30 "$OUT/$t.build.log" >&2
    fault "$t: the build fails"
  fi
done
[ -x "$OUT/$EXE_native" ] || { echo "cross: no native reference build" >&2; exit 1; }

# ---------------------------------------------------------------- what each build is

exe_of() { local v=EXE_$1; echo "$OUT/${!v}"; }
uses_popcnt() { objdump -d "$1" 2>/dev/null | grep -c -w popcnt >/dev/null; }
for t in "${BUILT[@]}"; do
  exe=$(exe_of "$t")
  case $t in
    native | i686)
      if uses_popcnt "$exe"; then note "$t: uses the popcount instruction"; else fault "$t: no popcount instruction in $exe"; fi ;;
    portable)
      if uses_popcnt "$exe"; then fault "portable: $exe uses the popcount instruction"; else note "portable: no popcount instruction"; fi ;;
    arm)
      note "arm: $(readelf -h "$exe" | sed -n 's/ *Machine: *//p'), $(readelf -A "$exe" | sed -n 's/ *Tag_ABI_VFP_args: *//p') float arguments" ;;
    win64 | win32)
      stack=$(objdump -p "$exe" | sed -n 's/^SizeOfStackReserve[[:space:]]*/0x/p')
      if [ -n "$stack" ] && [ "$((stack))" -ge 16777216 ]; then
        note "$t: $(objdump -f "$exe" | sed -n 's/.*file format //p'), main-thread stack reserve $((stack / 1048576)) MB"
      else
        fault "$t: main-thread stack reserve is '${stack:-none}' bytes, less than 16 MB"
      fi ;;
  esac
done

# ---------------------------------------------------------------- runs

DEEP_FEN="8/8/4k3/8/8/4P3/8/4K3 w - - 0 1"
# Output without what depends on the clock or the platform's line ends.
normalise() { tr -d '\r' | sed -e '/^time = /d' -e '/^speed: /d' -e 's/ time [0-9]*//'; }

runs() {  # runs TARGET: bench, perft and the deep search, one after another; statuses in $OUT/TARGET.status
  local t=$1 exe runner status t0 line=""
  exe=$(exe_of "$t")
  read -r -a runner <<<"$(runner_of "$t")"
  t0=$SECONDS
  status=0
  timeout "$RUN_TIMEOUT" "${runner[@]}" "$exe" bench "$BENCH_DEPTH" </dev/null 2>"$OUT/$t.bench.err" | normalise >"$OUT/$t.bench.txt" || status=$?
  line+="bench=$status bench_s=$((SECONDS - t0))"
  t0=$SECONDS
  status=0
  timeout "$RUN_TIMEOUT" "${runner[@]}" "$exe" perft x </dev/null 2>"$OUT/$t.perft.err" | normalise >"$OUT/$t.perft.txt" || status=$?
  line+=" perft=$status perft_s=$((SECONDS - t0))"
  t0=$SECONDS
  status=0
  printf 'position fen %s\ngo depth 127\nquit\n' "$DEEP_FEN" |
    timeout "$RUN_TIMEOUT" "${runner[@]}" "$exe" 2>"$OUT/$t.deep.err" | normalise >"$OUT/$t.deep.txt" || status=$?
  line+=" deep=$status deep_s=$((SECONDS - t0))"
  echo "$line" >"$OUT/$t.status"
}

RUNNABLE=()
for t in "${BUILT[@]}"; do [ "$t" = win32 ] || RUNNABLE+=("$t"); done
if [[ " ${RUNNABLE[*]} " == *" win64 "* ]]; then
  export WINEPREFIX=$OUT/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
fi

step "runs: ${RUNNABLE[*]} (bench $BENCH_DEPTH, perft x, go depth 127)"
PIDS=()
for t in "${RUNNABLE[@]}"; do
  rm -f "$OUT/$t.status"
  runs "$t" &
  PIDS[$t]=$!
done
for t in "${RUNNABLE[@]}"; do wait "${PIDS[$t]}" || true; done

# ---------------------------------------------------------------- comparisons

field() { sed -n "s/.*\\b$2=\\([0-9]*\\).*/\\1/p" "$OUT/$1.status" 2>/dev/null; }
signature_of() { sed -n 's/^signature = //p' "$OUT/$1.bench.txt"; }

step "results"
NATIVE_SIG=$(signature_of native)
if [ -z "$NATIVE_SIG" ] || [ "$(field native bench)" != 0 ]; then
  cat "$OUT/native.bench.err" >&2
  echo "cross: the native bench fails" >&2; exit 1
fi
if [ "$(field native perft)" != 0 ]; then
  cat "$OUT/native.perft.err" >&2
  echo "cross: the native perft suite fails" >&2; exit 1
fi
if [ "$NATIVE_SIG" != "$BENCH_SIGNATURE" ]; then
  fault "native: bench $BENCH_DEPTH signature $NATIVE_SIG, recorded $BENCH_SIGNATURE"
fi
note "native: bench $BENCH_DEPTH signature $NATIVE_SIG ($(field native bench_s)s), perft x ($(field native perft_s)s), deep search ($(field native deep_s)s)"

SUMMARY=()
for t in "${RUNNABLE[@]}"; do
  [ "$t" = native ] && continue
  ok=1
  for run in bench perft deep; do
    status=$(field "$t" "$run")
    if [ "$status" != 0 ]; then
      fault "$t: $run exits with status '${status:-none}'"
      head -n 5 "$OUT/$t.$run.err" >&2
      ok=0
    elif ! cmp -s "$OUT/native.$run.txt" "$OUT/$t.$run.txt"; then
      fault "$t: $run output differs from native; first differences:"
      diff "$OUT/native.$run.txt" "$OUT/$t.$run.txt" | head -n 10 >&2 || true
      ok=0
    fi
  done
  times="bench $(field "$t" bench_s)s, perft $(field "$t" perft_s)s, deep $(field "$t" deep_s)s"
  if [ "$ok" = 1 ]; then
    SUMMARY+=("$t: signature $(signature_of "$t"), perft and deep search identical to native ($times)")
  else
    SUMMARY+=("$t: DIFFERS ($times)")
  fi
done
for t in "${BUILT[@]}"; do
  [ "$t" = win32 ] && SUMMARY+=("win32: compiled and linked, not run (wine for 32-bit programs needs Debian's i386 architecture)")
done

step "summary"
for line in "${SUMMARY[@]}"; do note "$line"; done
finish
