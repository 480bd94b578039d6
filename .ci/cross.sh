#!/usr/bin/env bash
# Cross builds: 32-bit x86 Linux (run natively), 32-bit ARM Linux (run under qemu user-mode
# emulation) and 64-bit Windows (MinGW-w64, run under wine where wine starts here). Every target
# that runs must give the native Release build's bench output (scores, node counts and principal
# variations; the times excepted), signature included, and the same perft root-move lines; its
# unit tests run under the same runner. A target whose tools cannot be installed or run here is
# reported and skipped; a build that fails, a test that fails or any difference fails the script.
#
# usage: bash .ci/cross.sh
# environment (all optional):
#   CROSS_BUILD_ROOT  where the builds go (default build/cross)
#   CROSS_TARGETS     the targets to try (default "i686 arm windows")
#   CROSS_DEPTH       bench depth of the emulated ARM build (default: BENCH_DEPTH)
#   CROSS_ARM_PERFT   1: run the full perft suite under qemu too (default 0: the unit tests' perft only)
#   NATIVE_EXE        a native Release executable to compare with (default: built here)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
START=$(date +%s)
JOBS=$(nproc)
OUT=${CROSS_BUILD_ROOT:-$ROOT/build/cross}
mkdir -p "$OUT"
OUT=$(cd "$OUT" && pwd)
TARGETS=${CROSS_TARGETS:-i686 arm windows}

# shellcheck source=/dev/null
. "$ROOT/.ci/bench-signature"
CROSS_DEPTH=${CROSS_DEPTH:-$BENCH_DEPTH}
CROSS_ARM_PERFT=${CROSS_ARM_PERFT:-0}

step() { printf '\n=== cross: %s (%ds)\n' "$*" "$(( $(date +%s) - START ))"; }
note() { printf 'cross: %s\n' "$*"; }
FAULTS=()
fault() { printf 'cross: FAULT: %s\n' "$*" >&2; FAULTS+=("$*"); }
SUMMARY=()
summary() { SUMMARY+=("$*"); }

# ---------------------------------------------------------------- tools

APT_UPDATED=0
apt_install() {  # apt_install PACKAGE...: true when all are installed afterwards
  [ "$(id -u)" = 0 ] || return 1
  export DEBIAN_FRONTEND=noninteractive
  if [ "$APT_UPDATED" = 0 ]; then
    apt-get update -qq || return 1
    APT_UPDATED=1
  fi
  apt-get install -y -qq --no-install-recommends "$@" >"$OUT/apt.log" 2>&1 || { tail -n 5 "$OUT/apt.log"; return 1; }
}

need() {  # need COMMAND PACKAGE...: installs the packages when COMMAND is missing
  local cmd=$1; shift
  command -v "$cmd" >/dev/null 2>&1 && return 0
  [ -x "$cmd" ] && return 0
  note "installing $*"
  apt_install "$@" || true
  command -v "$cmd" >/dev/null 2>&1 || [ -x "$cmd" ]
}

step "tools"
need cmake cmake
need g++ g++ make
[ -f /usr/src/googletest/CMakeLists.txt ] || { note "installing googletest sources"; apt_install googletest libgtest-dev || true; }

# ---------------------------------------------------------------- builds and runs

configure_and_build() {  # configure_and_build DIR LOG CMAKE-ARGS...
  local dir=$1 log=$2; shift 2
  cmake -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=Release "$@" >"$log" 2>&1 &&
    cmake --build "$dir" -j "$JOBS" >>"$log" 2>&1
}

# Builds GoogleTest for a target from Debian's sources; prints the directory of its CMake package.
build_gtest() {  # build_gtest NAME TOOLCHAIN
  local dir=$OUT/gtest-$1
  [ -f /usr/src/googletest/CMakeLists.txt ] || return 1
  if [ ! -f "$dir/install/lib/cmake/GTest/GTestConfig.cmake" ]; then
    { cmake -S /usr/src/googletest -B "$dir/build" -DCMAKE_TOOLCHAIN_FILE="$2" -DCMAKE_BUILD_TYPE=Release \
        -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON -DCMAKE_INSTALL_PREFIX="$dir/install" &&
      cmake --build "$dir/build" -j "$JOBS" && cmake --install "$dir/build"; } >"$dir.log" 2>&1 || return 1
  fi
  echo "$dir/install/lib/cmake/GTest"
}

# The bench output without what depends on the clock: each search's progress lines, the FENs and
# the signature stay.
bench_text() {  # bench_text DEPTH RUNNER...
  local depth=$1; shift
  "$@" bench "$depth" </dev/null | tr -d '\r' | sed -e '/^time = /d' -e 's/ time [0-9]*//'
}
# The perft root-move lines and FENs, without the speed line.
perft_text() {  # perft_text RUNNER...
  "$@" perft x </dev/null | tr -d '\r' | sed -e '/^speed: /d'
}
signature_of() { sed -n 's/^signature = //p' "$1"; }

compare() {  # compare LABEL EXPECTED-FILE ACTUAL-FILE: fault on any difference
  if diff -q "$2" "$3" >/dev/null; then
    note "$1: identical to native ($(wc -l <"$3") lines)"
    return 0
  fi
  fault "$1 differs from native; first differences:"
  diff "$2" "$3" | head -n 12 >&2 || true
  return 1
}

timed() {  # timed VAR COMMAND...: runs COMMAND, stores its seconds (one decimal) in VAR
  local var=$1 t0 ms status=0; shift
  t0=$(date +%s%N)
  "$@" || status=$?
  ms=$(( ($(date +%s%N) - t0) / 1000000 ))
  printf -v "$var" '%d.%d' $(( ms / 1000 )) $(( ms % 1000 / 100 ))
  return "$status"
}

# ---------------------------------------------------------------- native reference

step "native Release build (reference)"
if [ -n "${NATIVE_EXE:-}" ]; then
  NATIVE=$NATIVE_EXE
else
  configure_and_build "$OUT/native" "$OUT/native.log" -DMARROWVANE_TESTS=OFF ||
    { tail -n 30 "$OUT/native.log"; echo "cross: the native build fails" >&2; exit 1; }
  NATIVE=$OUT/native/Marrowvane
fi
timed t bench_text "$BENCH_DEPTH" "$NATIVE" >"$OUT/native-bench-$BENCH_DEPTH.txt"
NATIVE_SIG=$(signature_of "$OUT/native-bench-$BENCH_DEPTH.txt")
note "native bench $BENCH_DEPTH: signature $NATIVE_SIG (${t}s)"
if [ -z "$NATIVE_SIG" ]; then
  echo "cross: the native bench prints no signature" >&2; exit 1
fi
if [ "$BENCH_SIGNATURE" != unset ] && [ "$NATIVE_SIG" != "$BENCH_SIGNATURE" ]; then
  fault "native bench $BENCH_DEPTH signature $NATIVE_SIG, recorded $BENCH_SIGNATURE"
fi
if [ "$CROSS_DEPTH" != "$BENCH_DEPTH" ]; then
  bench_text "$CROSS_DEPTH" "$NATIVE" >"$OUT/native-bench-$CROSS_DEPTH.txt"
  note "native bench $CROSS_DEPTH: signature $(signature_of "$OUT/native-bench-$CROSS_DEPTH.txt")"
fi
timed t perft_text "$NATIVE" >"$OUT/native-perft.txt" 2>"$OUT/native-perft.err"
if grep -q 'Incorrect perft' "$OUT/native-perft.err"; then
  echo "cross: the native perft suite fails" >&2; exit 1
fi
note "native perft: $(grep -c $'\t' "$OUT/native-perft.txt") root-move lines (${t}s)"

# ---------------------------------------------------------------- one target

# check_runs LABEL DEPTH RUNNER...: bench at DEPTH and perft (unless PERFT=0) against the native ones.
check_runs() {
  local label=$1 depth=$2 t; shift 2
  local ref=$OUT/native-bench-$depth.txt
  if ! timed t bench_text "$depth" "$@" >"$OUT/$label-bench-$depth.txt"; then
    fault "$label: bench $depth exits with an error"
  fi
  note "$label bench $depth: signature $(signature_of "$OUT/$label-bench-$depth.txt") (${t}s; native $(signature_of "$ref"))"
  if compare "$label bench $depth" "$ref" "$OUT/$label-bench-$depth.txt"; then
    summary "$label: bench $depth signature $(signature_of "$ref") matches (${t}s)"
  fi
  if [ "${PERFT:-1}" = 1 ]; then
    if ! timed t perft_text "$@" >"$OUT/$label-perft.txt" 2>"$OUT/$label-perft.err"; then
      fault "$label: perft exits with an error"
    fi
    if grep -q 'Incorrect perft' "$OUT/$label-perft.err"; then fault "$label: Incorrect perft"; fi
    note "$label perft: ${t}s"
    if compare "$label perft" "$OUT/native-perft.txt" "$OUT/$label-perft.txt"; then
      summary "$label: perft root-move lines match (${t}s)"
    fi
  fi
}

# run_tests LABEL DIR [CTEST-ARGS...]: the cross-built unit tests through ctest's emulator.
run_tests() {
  local label=$1 dir=$2 t; shift 2
  if timed t ctest --test-dir "$dir" --output-on-failure -j "$JOBS" --timeout 600 "$@" >"$OUT/$label-ctest.log" 2>&1; then
    note "$label unit tests: $(grep -E 'tests passed' "$OUT/$label-ctest.log" || echo 'ran') (${t}s)"
    summary "$label: unit tests pass (${t}s)"
  else
    fault "$label: unit tests fail"
    tail -n 40 "$OUT/$label-ctest.log" >&2
  fi
}

# Test programs that start the engine through a POSIX shell cannot build for Windows.
posix_only_tests() {
  { grep -l -E '#include <(sys/wait|unistd)\.h>' "$ROOT"/tests/*_test.cpp 2>/dev/null || true; } | xargs -r -n1 basename | sed 's/\.cpp$//'
}

target_i686() {
  step "32-bit x86 Linux"
  if ! need i686-linux-gnu-g++ g++-i686-linux-gnu; then
    note "i686: not made: the i686-linux-gnu cross compiler (g++-i686-linux-gnu) cannot be installed here"
    summary "i686: not made (no cross compiler)"; return
  fi
  local tc=$ROOT/cmake/toolchain-i686-linux-gnu.cmake dir=$OUT/i686 gt tests=(-DMARROWVANE_TESTS=OFF) t
  gt=$(build_gtest i686 "$tc") && tests=(-DMARROWVANE_TESTS=ON -DGTest_DIR="$gt") || note "i686: GoogleTest does not build for the target; no unit tests"
  if ! timed t configure_and_build "$dir" "$OUT/i686.log" -DCMAKE_TOOLCHAIN_FILE="$tc" "${tests[@]}"; then
    tail -n 30 "$OUT/i686.log" >&2; fault "i686: the build fails"; return
  fi
  note "i686: built in ${t}s: $(readelf -h "$dir/Marrowvane" | sed -n 's/ *Class: *//p'), $(readelf -h "$dir/Marrowvane" | sed -n 's/ *Machine: *//p')"
  if ! "$dir/Marrowvane" 2 3 4 </dev/null >/dev/null 2>&1; then
    note "i686: built, not run: this kernel does not start 32-bit x86 programs"
    summary "i686: built, not run (kernel without 32-bit support)"; return
  fi
  check_runs i686 "$BENCH_DEPTH" "$dir/Marrowvane"
  if [ "${tests[0]}" = -DMARROWVANE_TESTS=ON ]; then run_tests i686 "$dir"; fi
}

target_arm() {
  step "32-bit ARM Linux under qemu"
  if ! need arm-linux-gnueabihf-g++ g++-arm-linux-gnueabihf; then
    note "arm: not made: the arm-linux-gnueabihf cross compiler cannot be installed here"
    summary "arm: not made (no cross compiler)"; return
  fi
  need qemu-arm qemu-user || need qemu-arm-static qemu-user-static || true
  local qemu tc=$ROOT/cmake/toolchain-arm-linux-gnueabihf.cmake dir=$OUT/arm gt tests=(-DMARROWVANE_TESTS=OFF) t
  qemu=$(command -v qemu-arm || command -v qemu-arm-static || true)
  if [ -n "$qemu" ]; then
    gt=$(build_gtest arm "$tc") && tests=(-DMARROWVANE_TESTS=ON -DGTest_DIR="$gt") || note "arm: GoogleTest does not build for the target; no unit tests"
  fi
  if ! timed t configure_and_build "$dir" "$OUT/arm.log" -DCMAKE_TOOLCHAIN_FILE="$tc" "${tests[@]}"; then
    tail -n 30 "$OUT/arm.log" >&2; fault "arm: the build fails"; return
  fi
  note "arm: built in ${t}s: $(readelf -h "$dir/Marrowvane" | sed -n 's/ *Class: *//p'), $(readelf -h "$dir/Marrowvane" | sed -n 's/ *Machine: *//p')"
  if [ -z "$qemu" ]; then
    note "arm: built, not run: qemu user-mode emulation cannot be installed here"
    summary "arm: built, not run (no qemu)"; return
  fi
  export QEMU_LD_PREFIX=/usr/arm-linux-gnueabihf
  PERFT=$CROSS_ARM_PERFT check_runs arm "$CROSS_DEPTH" "$qemu" "$dir/Marrowvane"
  [ "$CROSS_ARM_PERFT" = 1 ] || note "arm: full perft suite skipped under emulation (CROSS_ARM_PERFT=1 runs it); the unit tests count perft"
  if [ "${tests[0]}" = -DMARROWVANE_TESTS=ON ]; then
    # The test programs start the engine through the host's shell, which cannot execute an ARM
    # program itself: the engine's path gets a script that runs it under qemu.
    mv "$dir/Marrowvane" "$dir/Marrowvane.arm"
    printf '#!/bin/sh\nexec %s "$(dirname "$0")/Marrowvane.arm" "$@"\n' "$qemu" >"$dir/Marrowvane"
    chmod +x "$dir/Marrowvane"
    run_tests arm "$dir"
    mv "$dir/Marrowvane.arm" "$dir/Marrowvane"
  fi
}

target_windows() {
  step "64-bit Windows (MinGW-w64)"
  if ! need x86_64-w64-mingw32-g++ g++-mingw-w64-x86-64; then
    note "windows: not made: the MinGW-w64 cross compiler cannot be installed here"
    summary "windows: not made (no MinGW-w64)"; return
  fi
  need /usr/lib/wine/wine64 wine64 || true
  local tc=$ROOT/cmake/toolchain-mingw64.cmake dir=$OUT/windows exe t stack wine=/usr/lib/wine/wine64 gt
  local tests=(-DMARROWVANE_TESTS=OFF) skip
  skip=$(posix_only_tests | paste -sd' ')
  gt=$(build_gtest windows "$tc") && tests=(-DMARROWVANE_TESTS=ON -DGTest_DIR="$gt") || note "windows: GoogleTest does not build for the target; no unit tests"
  # The engine always builds; the test programs that use POSIX calls are left out.
  if ! timed t configure_and_build "$dir" "$OUT/windows.log" -DCMAKE_TOOLCHAIN_FILE="$tc" -DMARROWVANE_TESTS=OFF; then
    tail -n 30 "$OUT/windows.log" >&2; fault "windows: the build fails"; return
  fi
  exe=$dir/Marrowvane.exe
  note "windows: built in ${t}s: $(x86_64-w64-mingw32-objdump -f "$exe" | sed -n 's/.*file format //p')"
  stack=$(x86_64-w64-mingw32-objdump -p "$exe" | awk '/SizeOfStackReserve/ {print strtonum("0x" $2)}')
  if [ "$stack" != 16777216 ]; then
    fault "windows: SizeOfStackReserve is '$stack', not 16777216"
  else
    note "windows: SizeOfStackReserve = $stack bytes (16 MB)"
    summary "windows: main-thread stack reserve 16 MB"
  fi
  if [ ! -x "$wine" ]; then
    note "windows: built, not run: wine cannot be installed here"
    summary "windows: built, not run (no wine)"; return
  fi
  export WINEPREFIX=$OUT/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  if ! timeout 300 "$wine" "$exe" 2 3 4 </dev/null >/dev/null 2>"$OUT/wine-start.log"; then
    tail -n 5 "$OUT/wine-start.log"
    note "windows: built, not run: wine does not start the program here"
    summary "windows: built, not run (wine fails)"; return
  fi
  check_runs windows "$BENCH_DEPTH" "$wine" "$exe"
  if [ "${tests[0]}" = -DMARROWVANE_TESTS=ON ]; then
    local targets
    targets=$(cd "$ROOT/tests" && ls ./*_test.cpp | sed 's|^\./||; s/\.cpp$//' | { grep -v -x -F -f <(posix_only_tests) || true; } | paste -sd' ')
    if [ -n "$skip" ]; then note "windows: test programs left out (POSIX only): $skip"; fi
    if cmake -S "$ROOT" -B "$dir" "${tests[@]}" >>"$OUT/windows.log" 2>&1 &&
       cmake --build "$dir" -j "$JOBS" --target $targets >>"$OUT/windows.log" 2>&1; then
      run_tests windows "$dir" -E '_NOT_BUILT'
    else
      tail -n 30 "$OUT/windows.log" >&2; fault "windows: the unit tests do not build"
    fi
  fi
  "${wine%64}server" -k 2>/dev/null || true
}

for target in $TARGETS; do
  case $target in
    i686) target_i686 ;;
    arm) target_arm ;;
    windows) target_windows ;;
    *) fault "unknown target $target" ;;
  esac
done

step "summary"
for line in "${SUMMARY[@]}"; do note "$line"; done
if [ "${#FAULTS[@]}" -gt 0 ]; then
  for line in "${FAULTS[@]}"; do echo "cross: FAULT: $line" >&2; done
  echo "cross: ${#FAULTS[@]} fault(s) after $(( $(date +%s) - START ))s" >&2
  exit 1
fi
note "no fault after $(( $(date +%s) - START ))s"
