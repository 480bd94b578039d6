#!/usr/bin/env bash
# Shows, without a fresh machine, that .ci/run installs every package before its first build and
# none while a build, a test or a valgrind run goes on. It runs .ci/run on a clean clone of HEAD
# with dpkg-query answering "not installed" for every package, so that every install step runs,
# and with apt-get, npm, cmake, ctest, valgrind and clang++ wrapped so that each call's start and
# end are written to a trace. Fails when .ci/run fails, when no apt-get call ran, when an apt-get
# or npm call overlaps a cmake, ctest, valgrind or clang++ call, and, even without an overlap, when
# an apt-get or npm call ends after the first of those calls has started.
#
# usage: bash .ci/install-trace.sh [WORK_DIR]   (as root; takes as long as .ci/run)
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
WORK=${1:-$(mktemp -d)}
mkdir -p "$WORK"
WORK=$(cd "$WORK" && pwd)
TRACE=$WORK/trace.log
SHIM=$WORK/shim
rm -rf "$WORK/main" "$SHIM" "$TRACE"
mkdir -p "$SHIM"

git clone -q "$ROOT" "$WORK/main"
# CI finds the shared data beside the checkout.
[ -e "$WORK/shared" ] || [ ! -d "$ROOT/../shared" ] || ln -s "$(cd "$ROOT/../shared" && pwd)" "$WORK/shared"

# Every package is "not installed" to the scripts, which ask dpkg-query (lib.sh's installed). Each
# wrapped tool below runs with the PATH from before the shims, so apt-get and the dpkg it calls see
# the real package state.
cat >"$SHIM/dpkg-query" <<'EOF'
#!/bin/sh
echo "dpkg-query: no packages found matching $*" >&2
exit 1
EOF
REAL_PATH=$PATH
for tool in apt-get npm cmake ctest valgrind clang++; do
  real=$(command -v "$tool") || { echo "install-trace: no $tool on PATH" >&2; exit 1; }
  cat >"$SHIM/$tool" <<EOF
#!/bin/sh
echo "start $tool \$\$ \$(date +%s.%N) \$*" >>"$TRACE"
PATH='$REAL_PATH' '$real' "\$@"
status=\$?
echo "end $tool \$\$ \$(date +%s.%N) \$status" >>"$TRACE"
exit \$status
EOF
done
chmod +x "$SHIM"/*

echo "install-trace: .ci/run on a clean clone in $WORK/main; trace in $TRACE"
status=0
(cd "$WORK/main" && PATH="$SHIM:$PATH" bash .ci/run </dev/null >"$WORK/run.log" 2>&1) || status=$?
tail -n 15 "$WORK/run.log"
[ "$status" = 0 ] || { echo "install-trace: .ci/run exits with status $status (log: $WORK/run.log)" >&2; exit 1; }

# Pairs each start with its end, then compares every install interval with every other interval.
python3 - "$TRACE" <<'EOF'
import sys
starts, spans = {}, []
for line in open(sys.argv[1]):
    kind, tool, pid, stamp, *rest = line.split(" ", 4)
    if kind == "start":
        starts[pid] = (tool, float(stamp), rest[0].strip() if rest else "")
    else:
        tool, begin, args = starts.pop(pid)
        spans.append((tool, begin, float(stamp), args))
installs = [s for s in spans if s[0] in ("apt-get", "npm")]
others = [s for s in spans if s[0] not in ("apt-get", "npm")]
t0 = min(s[1] for s in spans)
for tool in ("apt-get", "npm", "cmake", "ctest", "valgrind", "clang++"):
    mine = [s for s in spans if s[0] == tool]
    if mine:
        print("%-9s %4d calls, first starts at %7.1f s, last ends at %7.1f s" %
              (tool, len(mine), min(s[1] for s in mine) - t0, max(s[2] for s in mine) - t0))
for s in installs:
    print("  %-7s %7.1f .. %7.1f s  %s" % (s[0], s[1] - t0, s[2] - t0, s[3][:80]))
overlaps = [(a, b) for a in installs for b in others if a[1] < b[2] and b[1] < a[2]]
for a, b in overlaps[:20]:
    print("OVERLAP: %s %s (%.1f..%.1f) with %s %s (%.1f..%.1f)" %
          (a[0], a[3][:40], a[1] - t0, a[2] - t0, b[0], b[3][:40], b[1] - t0, b[2] - t0))
if starts:
    print("install-trace: %d calls without an end" % len(starts))
if not any(s[0] == "apt-get" for s in installs):
    sys.exit("install-trace: no apt-get call ran")
if overlaps:
    sys.exit("install-trace: %d overlaps" % len(overlaps))
if others and max(s[2] for s in installs) > min(s[1] for s in others):
    sys.exit("install-trace: an install ran after the first build, test or valgrind call")
print("install-trace: every install ended before the first build; no overlap")
EOF
