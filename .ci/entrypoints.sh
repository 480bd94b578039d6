#!/usr/bin/env bash
# The program's real entry points under AddressSanitizer and UndefinedBehaviorSanitizer (Debug
# build) and under valgrind's memcheck (Release build with debug information): "perft x",
# "bench" at a small depth and a scripted UCI session, all at once. Any sanitizer or memcheck
# report, any leak (still-reachable blocks included), any output on standard error, a non-zero
# exit status, a wrong perft count, a bench signature that differs between the two builds or a
# UCI session that does not answer every command fails the script.
#
# usage: bash .ci/entrypoints.sh    (alone and as root it installs valgrind when missing)
# environment (optional):
#   ENTRY_BUILD_ROOT      where the builds go (default <repository>/build/entry)
#   ENTRY_BENCH_DEPTH     bench depth (default 6)
#   ENTRY_VALGRIND_PERFT  0 leaves "perft x" under memcheck out (it takes about 4 minutes)
set -euo pipefail
CI_NAME=entrypoints
# shellcheck source=.ci/lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
ROOT=$CI_ROOT
JOBS=$(nproc)
OUT=${ENTRY_BUILD_ROOT:-$ROOT/build/entry}
DEPTH=${ENTRY_BENCH_DEPTH:-6}
VALGRIND_PERFT=${ENTRY_VALGRIND_PERFT:-1}
RUN_TIMEOUT=1200   # seconds for one run of the engine
mkdir -p "$OUT"
OUT=$(cd "$OUT" && pwd)

step "tools"
CI_APT_LOG=$OUT/apt.log need build entrypoints || exit 1
note "$(valgrind --version)"

step "builds: sanitize (Debug, ASan+UBSan), memcheck (Release with -g)"
build() {  # build NAME CMAKE-ARGS...: the engine alone in $OUT/NAME
  local name=$1; shift
  { cmake -S "$ROOT" -B "$OUT/$name" -DMARROWVANE_TESTS=OFF -DMARROWVANE_WERROR=ON "$@" &&
    cmake --build "$OUT/$name" -j "$JOBS"; } >"$OUT/$name.build.log" 2>&1
}
build sanitize -DCMAKE_BUILD_TYPE=Debug -DMARROWVANE_SANITIZE=ON &
SAN_PID=$!
build memcheck -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-g &
VG_PID=$!
wait "$SAN_PID" || { tail -n 30 "$OUT/sanitize.build.log" >&2; echo "entrypoints: the sanitizer build fails" >&2; exit 1; }
wait "$VG_PID" || { tail -n 30 "$OUT/memcheck.build.log" >&2; echo "entrypoints: the memcheck build fails" >&2; exit 1; }

# The UCI session a GUI would hold: options, positions with castling, en passant and
# promotion among their moves, every kind of search limit, the board print; each "go" is
# answered by one "bestmove", each "isready" by one "readyok".
cat >"$OUT/session.uci" <<'EOF'
uci
isready
setoption name Hash value 1
ucinewgame
position startpos moves e2e4 e7e5 g1f3 b8c6 f1b5 a7a6 b5a4 g8f6 e1g1
go depth 8
position fen 4k3/1P6/8/3pP3/8/8/8/R3K2R w KQ d6 0 1 moves e5d6 e8f7 b7b8q f7e6 e1g1
eval
go depth 8
setoption name Hash value 64
position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1
go wtime 4000 btime 4000 winc 50 binc 50
go wtime 3000 btime 3000 movestogo 20
setoption name Clear Hash
position startpos
go movetime 300
go nodes 20000
position fen 8/8/4k3/8/8/4P3/8/4K3 w - - 0 1
go depth 20
isready
quit
EOF
GO_COUNT=$(grep -c '^go ' "$OUT/session.uci")

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:check_initialization_order=1:strict_init_order=1:strict_string_checks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
VALGRIND=(valgrind -q --error-exitcode=99 --leak-check=full --show-leak-kinds=all --errors-for-leak-kinds=all)

job() {  # job NAME INPUT COMMAND...: runs COMMAND; $OUT/NAME.{out,err,status}
  local name=$1 input=$2 t0=$SECONDS status=0; shift 2
  timeout "$RUN_TIMEOUT" "$@" <"$input" >"$OUT/$name.out" 2>"$OUT/$name.err" || status=$?
  echo "$status $((SECONDS - t0))" >"$OUT/$name.status"
}

SAN=$OUT/sanitize/Marrowvane
VG=$OUT/memcheck/Marrowvane
NAMES=(sanitize-perft sanitize-bench sanitize-uci memcheck-bench memcheck-uci)
[ "$VALGRIND_PERFT" = 1 ] && NAMES+=(memcheck-perft)
step "runs: ${NAMES[*]}"
rm -f "$OUT"/*.status "$OUT"/*.vg.log
job sanitize-perft /dev/null "$SAN" perft x &
job sanitize-bench /dev/null "$SAN" bench "$DEPTH" &
job sanitize-uci "$OUT/session.uci" "$SAN" &
job memcheck-bench /dev/null "${VALGRIND[@]}" --log-file="$OUT/memcheck-bench.vg.log" "$VG" bench "$DEPTH" &
job memcheck-uci "$OUT/session.uci" "${VALGRIND[@]}" --log-file="$OUT/memcheck-uci.vg.log" "$VG" &
if [ "$VALGRIND_PERFT" = 1 ]; then
  job memcheck-perft /dev/null "${VALGRIND[@]}" --log-file="$OUT/memcheck-perft.vg.log" "$VG" perft x &
fi
wait

step "results"
for name in "${NAMES[@]}"; do
  read -r status secs <"$OUT/$name.status"
  problems=()
  [ "$status" = 0 ] || problems+=("exit status $status")
  [ -s "$OUT/$name.err" ] && problems+=("output on standard error")
  [ -s "$OUT/$name.vg.log" ] && problems+=("memcheck report")
  out=$OUT/$name.out
  case $name in
    *-perft)
      grep -q '^speed: ' "$out" || problems+=("no speed line: the suite did not finish") ;;
    *-bench)
      grep -q '^signature = [0-9]' "$out" || problems+=("no signature line") ;;
    *-uci)
      [ "$(grep -c '^uciok$' "$out")" = 1 ] || problems+=("not one uciok")
      [ "$(grep -c '^readyok$' "$out")" = 2 ] || problems+=("not two readyok")
      [ "$(grep -c '^bestmove [a-h][1-8][a-h][1-8][nbrq]\?$' "$out")" = "$GO_COUNT" ] || problems+=("not $GO_COUNT bestmove lines with a move")
      grep -q '^eval = -\?[0-9]' "$out" || problems+=("no eval line")
      [ "$(tail -n 1 "$out")" = readyok ] || problems+=("the last line is not readyok") ;;
  esac
  if [ "${#problems[@]}" = 0 ]; then
    note "$name: clean (${secs}s)"
  else
    fault "$name: $(printf '%s, ' "${problems[@]}")after ${secs}s"
    for f in "$OUT/$name.err" "$OUT/$name.vg.log"; do [ -s "$f" ] && head -n 40 "$f" >&2; done
  fi
done
san_sig=$(sed -n 's/^signature = //p' "$OUT/sanitize-bench.out")
vg_sig=$(sed -n 's/^signature = //p' "$OUT/memcheck-bench.out")
if [ "$san_sig" = "$vg_sig" ]; then
  note "bench $DEPTH signature $san_sig in both builds"
else
  fault "bench $DEPTH signature: sanitize '$san_sig', memcheck '$vg_sig'"
fi
if [ "$VALGRIND_PERFT" = 1 ] &&
   ! cmp -s <(grep -v '^speed: ' "$OUT/sanitize-perft.out") <(grep -v '^speed: ' "$OUT/memcheck-perft.out"); then
  fault "perft lines differ between the sanitize and memcheck builds"
fi

finish
