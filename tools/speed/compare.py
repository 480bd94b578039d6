#!/usr/bin/env python3
"""Side-by-side speed figures of Marrowvane and two peers on this machine, single thread each.

  perft:    the "speed:" figure of `Marrowvane perft x` against Stockfish's `go perft` on the same
            four positions and depths (leaves over wall time of the whole run);
  search:   nodes per second of `Marrowvane bench DEPTH` against Glaurung 2.2 on "go movetime 5000"
            from the start position (nodes over time of its last progress line);
  movetime: the same workload for both: nodes per second of Marrowvane on "go movetime 5000" from
            the start position (nodes and time of its last progress line) against Glaurung's;
  memory:   peak resident set of `Marrowvane bench DEPTH` (32 MB table);
  start-up: wall time of `Marrowvane x y`, which fills the tables and exits.

Every peer that lists a Threads option in answer to `uci` is set to one thread
(`setoption name Threads value 1`); Glaurung 2.2 searches with 7 threads by default.

Runs alternate between the engines; each figure is the median of --runs runs. With --before, an
earlier build of Marrowvane is measured in the same runs, alternating with the others, and its
figures are printed first, so that a change is judged against the same machine load. A tool for
people: nothing here is a test and no figure fails anything.

Usage: tools/speed/compare.py [--exe build/release/Marrowvane] [--before OLD_EXE] [--runs 3]
                              [--bench-depth 10] [--movetime 5000]
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import time

PERFT_ROWS = [  # (FEN, depth): the rows of the engine's own perft suite
    ("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 6),
    ("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 5),
    ("8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 7),
    ("r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1", 6),
]
PEERS = {"stockfish": "stockfish", "glaurung": "glaurung"}  # command: Debian package
APT_LOCK_WAIT = "DPkg::Lock::Timeout=300"   # seconds to wait for another apt-get or dpkg


def find(cmd):
    for path in (shutil.which(cmd), "/usr/games/" + cmd):
        if path and os.access(path, os.X_OK):
            return path
    return None


def ensure_peers():
    """Path of each peer, installing the missing ones from Debian's packages when run as root."""
    missing = [pkg for cmd, pkg in PEERS.items() if not find(cmd)]
    if missing:
        if not hasattr(os, "geteuid") or os.geteuid() != 0 or not shutil.which("apt-get"):
            sys.exit("missing peers %s: install them with apt-get (as root)" % " ".join(missing))
        env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
        apt = ["apt-get", "-o", APT_LOCK_WAIT]
        if subprocess.run(apt + ["update", "-qq"], env=env).returncode != 0:
            sys.exit("apt-get update failed: cannot install %s" % " ".join(missing))
        for pkg in missing:
            if subprocess.run(apt + ["install", "-y", "-qq", pkg], env=env,
                              stdout=subprocess.DEVNULL).returncode != 0:
                sys.exit("apt-get could not install the package %s" % pkg)
    peers = {cmd: find(cmd) for cmd in PEERS}
    for cmd, path in peers.items():
        if not path:
            sys.exit("package %s is installed but no %s is on PATH or in /usr/games" % (PEERS[cmd], cmd))
    return peers


def timed(argv, stdin_text=None):
    """(stdout, wall seconds) of one run."""
    start = time.perf_counter()
    out = subprocess.run(argv, input=stdin_text, capture_output=True, text=True, check=True).stdout
    return out, time.perf_counter() - start


def uci_options(engine):
    """Names of the options the engine lists in answer to `uci`."""
    out, _ = timed([engine], "uci\nquit\n")
    return set(re.findall(r"^option name (.+?) type ", out, re.M))


def single_thread_setup(engine):
    """The UCI lines that make the engine search with one thread; empty when it has no Threads option."""
    return "setoption name Threads value 1\n" if "Threads" in uci_options(engine) else ""


def ours_perft(exe):
    out, _ = timed([exe, "perft", "x"])
    return float(re.search(r"^speed: (\d+) leaf/sec", out, re.M).group(1))


def stockfish_perft(sf, setup):
    script = setup + "".join("position fen %s\ngo perft %d\n" % row for row in PERFT_ROWS) + "quit\n"
    out, secs = timed([sf], script)
    leaves = sum(int(n) for n in re.findall(r"^Nodes searched: (\d+)", out, re.M))
    return leaves / secs


def ours_bench(exe, depth):
    out, _ = timed([exe, "bench", str(depth)])
    nodes = int(re.search(r"^signature = (\d+)", out, re.M).group(1))
    secs = float(re.search(r"^time = (\S+)", out, re.M).group(1))
    return nodes / secs, nodes


def movetime_nps(engine, setup, movetime_ms):
    """Nodes per second of `go movetime` from the start position: nodes over time of the engine's
    last info line that gives both (Marrowvane's last iteration, Glaurung's closing figures)."""
    proc = subprocess.Popen([engine], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    proc.stdin.write("uci\n%sisready\nposition startpos\ngo movetime %d\n" % (setup, movetime_ms))
    proc.stdin.flush()
    nodes = msecs = None
    for line in proc.stdout:
        n, t = re.search(r"\bnodes (\d+)", line), re.search(r"\btime (\d+)", line)
        if line.startswith("info") and n and t and int(t.group(1)) > 0:
            nodes, msecs = int(n.group(1)), int(t.group(1))
        if line.startswith("bestmove"):
            break
    proc.stdin.write("quit\n")
    proc.stdin.close()
    proc.wait()
    if nodes is None:
        sys.exit("%s printed no info line with nodes and time on go movetime %d" % (engine, movetime_ms))
    return nodes * 1000.0 / msecs


def peak_rss_mb(argv):
    """Peak resident set of one run, in MB, from that child's own resource usage."""
    proc = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        sys.exit("%s failed with status %d" % (" ".join(argv), proc.returncode))
    return usage.ru_maxrss / 1024.0


def startup_ms(exe, runs=30):
    times = []
    for _ in range(runs):
        _, secs = timed([exe, "x", "y"])
        times.append(secs * 1000.0)
    return statistics.median(times)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--exe", default=os.path.join(here, "..", "..", "build", "release", "Marrowvane"))
    ap.add_argument("--before", help="an earlier build of Marrowvane, measured in the same runs")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--bench-depth", type=int, default=10)
    ap.add_argument("--movetime", type=int, default=5000, help="milliseconds of the same-workload search")
    args = ap.parse_args()
    builds = [("before", args.before)] if args.before else []
    builds.append(("after" if args.before else "Marrowvane", args.exe))
    builds = [(label, os.path.abspath(exe)) for label, exe in builds]
    for _, exe in builds:
        if not os.access(exe, os.X_OK):
            sys.exit("no engine at %s: build it first (cmake --build build/release)" % exe)
    peers = ensure_peers()
    setup = {cmd: single_thread_setup(path) for cmd, path in peers.items()}

    rss = {label: peak_rss_mb([exe, "bench", str(args.bench_depth)]) for label, exe in builds}

    perft = {label: [] for label, _ in builds}
    nps = {label: [] for label, _ in builds}
    same = {label: [] for label, _ in builds}
    sf_p, gl_n = [], []
    nodes = {}
    for i in range(args.runs):
        print("run %d of %d ..." % (i + 1, args.runs), file=sys.stderr)
        for label, exe in builds:
            perft[label].append(ours_perft(exe))
        sf_p.append(stockfish_perft(peers["stockfish"], setup["stockfish"]))
        for label, exe in builds:
            n, nodes[label] = ours_bench(exe, args.bench_depth)
            nps[label].append(n)
        gl_n.append(movetime_nps(peers["glaurung"], setup["glaurung"], args.movetime))
        for label, exe in builds:
            same[label].append(movetime_nps(exe, "", args.movetime))
    med = statistics.median
    print("peers          : %s" % ", ".join(
        "%s %s" % (cmd, "Threads 1" if setup[cmd] else "(no Threads option)") for cmd in PEERS))
    for label, exe in builds:
        if len(builds) > 1:
            print("%s: %s" % (label, exe))
        print("perft leaves/s : Marrowvane %.4g  Stockfish %.4g  ratio %.2f"
              % (med(perft[label]), med(sf_p), med(perft[label]) / med(sf_p)))
        print("search nodes/s : Marrowvane %.4g (bench %d, %d nodes)  Glaurung %.4g (go movetime %d)  ratio %.2f"
              % (med(nps[label]), args.bench_depth, nodes[label], med(gl_n), args.movetime,
                 med(nps[label]) / med(gl_n)))
        print("same workload  : Marrowvane %.4g  Glaurung %.4g  ratio %.2f (both go movetime %d from the start)"
              % (med(same[label]), med(gl_n), med(same[label]) / med(gl_n), args.movetime))
        print("peak memory    : %.1f MB (bench %d)" % (rss[label], args.bench_depth))
        print("start-up       : %.2f ms (median of 30 runs of 'Marrowvane x y')" % startup_ms(exe))
    if len(builds) > 1 and nodes["before"] != nodes["after"]:
        print("note: the two builds searched different node counts (%d and %d)" % (nodes["before"], nodes["after"]))


if __name__ == "__main__":
    main()
