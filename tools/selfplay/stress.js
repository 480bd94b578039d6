'use strict';
// Hostile-input stress session for the engine: huge positions, games of more than a thousand
// plies, 100 KB lines, binary garbage, every kind of Hash value and a table that cannot be
// allocated; and the engine's perft of the 218-move position and others against chess.js. After
// each step the engine must answer "isready"; every search must answer with a
// legal move (checked with chess.js); refused input must be reported with exactly one
// "info string" line; the process must end with status 0 and nothing on standard error.
//
// usage: node stress.js --engine PATH --perft-probe PATH [--memory-limit-kb N] [--no-memory-limits]
//                       [--verbose]
// --no-memory-limits leaves out the sessions under `ulimit -v` (for a sanitizer build, whose
// shadow memory no such limit admits).

const { spawnSync } = require('child_process');
const { Chess, DEFAULT_POSITION: START_FEN } = require('chess.js');
const { Engine } = require('./engine');
const { playLan, isLegalLan, firstIllegal, seededRandom, knightShuffle, quietWalk } = require('./lines');

const MOVES_218 = 'R6R/3Q4/1Q4Q1/4Q3/2Q4Q/Q4Q2/pp1Q4/kBNN1KB1 w - - 0 1';
const KB = 1024;

function parseArgs(argv) {
  const args = { engine: null, perftProbe: null, memoryLimitKb: 1048576, memoryLimits: true, verbose: false };
  for (let i = 0; i < argv.length; i++) {
    if (argv[i] === '--engine') args.engine = argv[++i];
    else if (argv[i] === '--perft-probe') args.perftProbe = argv[++i];
    else if (argv[i] === '--no-memory-limits') args.memoryLimits = false;
    else if (argv[i] === '--memory-limit-kb') args.memoryLimitKb = Number(argv[++i]);
    else if (argv[i] === '--verbose') args.verbose = true;
    else throw new Error(`unknown argument ${argv[i]}`);
  }
  if (!args.engine || !args.perftProbe) throw new Error('--engine PATH and --perft-probe PATH are required');
  return args;
}

function pad(prefix, filler, bytes) {
  let s = prefix;
  while (s.length < bytes) s += filler;
  return s.slice(0, bytes);
}

// Seeded lines of random bytes (newline excluded); a line whose first word would start a search
// without limits or end the session gets a prefix, since that is what those commands do.
function garbageLines(count, seed, maxLen) {
  const rnd = seededRandom(seed);
  const lines = [];
  for (let i = 0; i < count; i++) {
    const len = 1 + Math.floor(rnd() * maxLen);
    const bytes = Buffer.alloc(len);
    for (let j = 0; j < len; j++) {
      let b = Math.floor(rnd() * 256);
      if (b === 10) b = 13;
      bytes[j] = b;
    }
    const first = bytes.toString('latin1').trim().split(/\s+/)[0];
    lines.push(first === 'go' || first === 'quit' ? Buffer.concat([Buffer.from('x'), bytes]) : bytes);
  }
  return lines;
}

// Command words followed by random bytes: reaches each command's argument reading.
function commandGarbage(seed) {
  const rnd = seededRandom(seed);
  const heads = ['position fen ', 'position startpos moves ', 'setoption name ', 'setoption name Hash value ',
    'position fen 8/8/8/8/8/8/8/8 ', 'position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 moves ',
    'position ', 'ucinewgame ', 'isready ', 'eval '];
  const out = [];
  for (const head of heads) {
    for (let k = 0; k < 6; k++) {
      const len = 1 + Math.floor(rnd() * 300);
      const bytes = Buffer.alloc(len);
      for (let j = 0; j < len; j++) {
        let b = Math.floor(rnd() * 256);
        if (b === 10) b = 32;
        bytes[j] = b;
      }
      out.push(Buffer.concat([Buffer.from(head, 'latin1'), bytes]));
    }
  }
  return out;
}

class Session {
  constructor(args, label, command, shell = false) {
    this.args = args;
    this.label = label;
    this.engine = new Engine(command, label, { shell, allowInfoString: true });
    this.chess = new Chess();
    this.faults = [];
    this.steps = 0;
    this.hung = false; // set when a step got no answer in time
    this.skipped = 0;
    this.allowDiagram = false; // set while "eval" lines may print the board diagram
  }

  // True (and the step counted as skipped) once the engine has ended or hung: nothing after
  // that would say more.
  stopped() {
    if (!this.hung && !this.engine.exited) return false;
    this.skipped++;
    return true;
  }

  fault(step, text) {
    this.faults.push(`${this.label} / ${step}: ${text}`);
  }

  sendRaw(data) {
    this.engine.proc.stdin.write(Buffer.isBuffer(data) ? data : Buffer.from(data, 'latin1'));
  }

  // Sends the lines, then "isready", and checks the replies. expect: { infoStrings: n | 'any',
  // position: a Chess board of the position the engine now holds (for later searches) }.
  async step(name, lines, expect = {}, timeoutMs = 60000) {
    if (this.stopped()) return;
    this.steps++;
    const t0 = Date.now();
    try {
      for (const l of lines) {
        this.sendRaw(l);
        this.sendRaw('\n');
      }
      // Every line whose first word is "isready" is answered too; wait for the last answer.
      const asked = lines.filter((l) => firstWord(l) === 'isready').length + 1;
      let seen = 0;
      this.engine.send('isready');
      const reply = await this.engine.waitFor('readyok', (p) => p.kind === 'readyok' && ++seen === asked, timeoutMs);
      this.checkReply(name, reply.lines, expect);
      if (expect.position) this.chess = expect.position;
    } catch (err) {
      this.fault(name, err.message);
      this.hung = this.hung || err.timedOut === true;
    }
    this.drainFaults(name);
    if (this.args.verbose) console.log(`  ${this.label}: ${name} (${Date.now() - t0} ms)`);
  }

  // Runs "go ..." and checks that the answer is a legal move of the tracked position (or "0000"
  // when expectNone is set).
  async search(name, goLine, timeoutMs = 60000, expectNone = false) {
    if (this.stopped()) return;
    this.steps++;
    const t0 = Date.now();
    try {
      this.engine.send(goLine);
      const reply = await this.engine.waitFor('bestmove', (p) => p.kind === 'bestmove', timeoutMs);
      this.checkReply(name, reply.lines, { infoStrings: 0, allowBestmove: true });
      const mv = reply.last.parsed.move;
      if (expectNone) {
        if (mv !== '0000') this.fault(name, `answered ${mv} in a position without legal moves`);
      } else if (!isLegalLan(this.chess, mv)) {
        this.fault(name, `answered ${mv}, not a legal move of ${this.chess.fen()}`);
      }
      for (const l of reply.lines) {
        const p = l.parsed;
        const bad = p && p.kind === 'info' && p.pv.length ? firstIllegal(this.chess.fen(), p.pv) : null;
        if (bad) this.fault(name, `illegal move ${bad} in the principal variation ${p.pv.join(' ')}`);
      }
    } catch (err) {
      this.fault(name, err.message);
      this.hung = this.hung || err.timedOut === true;
    }
    this.drainFaults(name);
    if (this.args.verbose) console.log(`  ${this.label}: ${name} (${Date.now() - t0} ms)`);
  }

  checkReply(name, lines, expect) {
    let infoStrings = 0;
    for (const { parsed, line } of lines) {
      if (!parsed) continue; // already a fault of the engine wrapper, unless a diagram is expected
      if (parsed.kind === 'info-string') infoStrings++;
      if (parsed.kind === 'bestmove' && !expect.allowBestmove) this.fault(name, `unexpected ${line}`);
    }
    const want = expect.infoStrings === undefined ? 0 : expect.infoStrings;
    if (want !== 'any' && infoStrings !== want) {
      this.fault(name, `${infoStrings} "info string" lines where ${want} belong`);
    }
  }

  drainFaults(name) {
    for (const f of this.engine.faults) {
      if (this.allowDiagram && /protocol does not allow/.test(f)) continue;
      this.fault(name, f);
    }
    this.engine.faults = [];
  }

  async finish() {
    try {
      await this.engine.quit(20000);
    } catch (err) {
      this.engine.fault(err.message);
    }
    this.engine.kill();
    this.drainFaults('end');
  }
}

// The command word as the engine splits words: at the C library's blanks.
function firstWord(line) {
  const text = Buffer.isBuffer(line) ? line.toString('latin1') : line;
  return text.split(/[ \t\n\v\f\r]+/).filter((w) => w.length)[0] || '';
}

function positionAfter(fen, moves) {
  const c = new Chess(fen);
  for (const m of moves) if (!playLan(c, m)) throw new Error(`illegal move ${m} in a scripted line`);
  return c;
}

async function mainSession(args) {
  const s = new Session(args, 'main', args.engine);
  await s.step('uci', ['uci'], {});

  // The position with 218 legal moves.
  await s.step('218 moves', [`position fen ${MOVES_218}`], { position: new Chess(MOVES_218) });
  await s.search('218 moves, depth 6', 'go depth 6', 120000);

  // Games of more than a thousand plies, legal throughout.
  const shuffle = knightShuffle(1200);
  await s.step('1200-ply knight shuffle', [`position startpos moves ${shuffle.moves.join(' ')}`],
    { position: new Chess(shuffle.fen) });
  await s.search('1200-ply knight shuffle, depth 5', 'go depth 5');
  const walk = thousandPlyGame();
  await s.step(`${walk.moves.length}-ply quiet game`, [`position startpos moves ${walk.moves.join(' ')}`],
    { position: new Chess(walk.fen) });
  await s.search(`${walk.moves.length}-ply quiet game, depth 5`, 'go depth 5');
  await s.search(`${walk.moves.length}-ply quiet game, clock`, 'go wtime 500 btime 500 winc 10 binc 10', 10000);

  // 100 KB lines.
  const longLegal = knightShuffle(20000);
  await s.step('100 KB of legal moves', [`position startpos moves ${longLegal.moves.join(' ')}`],
    { position: new Chess(longLegal.fen) });
  await s.search('after 20000 plies, depth 4', 'go depth 4');
  await s.step('100 KB of one letter', [pad('', 'x', 100 * KB)]);
  await s.step('100 KB of blanks', [pad('', ' \t\r\f\v', 100 * KB)]);
  await s.step('100 KB after isready', [pad('isready ', 'y', 100 * KB)], { infoStrings: 0 });
  await s.step('100 KB placement', [pad('position fen ', '8/', 100 * KB)], { infoStrings: 1 });
  await s.step('100 KB FEN word', [pad('position fen ', 'K', 100 * KB)], { infoStrings: 1 });
  await s.step('100 KB bad moves', [pad('position startpos moves e2e4 ', 'z9z9 ', 100 * KB)],
    { infoStrings: 1, position: positionAfter(START_FEN, ['e2e4']) });
  await s.search('after the bad moves, depth 3', 'go depth 3');
  await s.step('100 KB option name', [pad('setoption name ', 'Hash', 100 * KB) + ' value 4']);
  await s.step('100 KB Hash digits', [pad('setoption name Hash value ', '9', 100 * KB)], { infoStrings: 'any' });
  // Back to a small table: the garbage below holds "ucinewgame" lines, each clearing the table.
  await s.step('small table', ['setoption name Hash value 16']);
  await s.search('100 KB of go words', pad('go depth 2 ', 'searchmoves e2e4 ', 100 * KB), 60000);

  // Binary garbage: whole lines, then command words with garbage arguments.
  await s.step('position before garbage', ['position startpos moves e2e4 e7e5'],
    { position: positionAfter(START_FEN, ['e2e4', 'e7e5']) });
  await s.step('binary lines', garbageLines(300, 7, 2000), { infoStrings: 'any' });
  await s.step('64 KB without a newline', [garbageLines(1, 11, 65536)[0]], { infoStrings: 'any' });
  await s.step('reset', ['position startpos moves e2e4 e7e5'], { position: positionAfter(START_FEN, ['e2e4', 'e7e5']) });
  s.allowDiagram = true; // "eval" lines among the garbage print the board diagram
  await s.step('commands with garbage', commandGarbage(13), { infoStrings: 'any' });
  s.allowDiagram = false;
  await s.step('carriage returns', ['position startpos moves e2e4 e7e5 g1f3\r', 'ucinewgame\r'],
    { position: positionAfter(START_FEN, ['e2e4', 'e7e5', 'g1f3']) });
  await s.search('after carriage returns, depth 4', 'go depth 4\r');

  // Clock and depth values at the edges answer at once with a legal move.
  await s.search('no time on the clock', 'go wtime 0 btime 0', 10000);
  await s.search('negative clock', 'go wtime -1 btime -1 winc 0 binc 0', 10000);
  await s.search('one node', 'go nodes 1', 10000);
  await s.search('negative depth', 'go depth -1', 10000);

  // Hash values: in range, out of range, too large for 64 bits, negative, text, missing.
  for (const v of ['0', '1', '8192', '8193', '18446744073709551615', '18446744073709551616', '-1', 'text', '']) {
    const line = `setoption name Hash value ${v}`.trimEnd();
    await s.step(`Hash ${v || '(no value)'}`, [line], { infoStrings: 'any' }, 120000);
    await s.search(`search after Hash ${v || '(no value)'}`, 'go depth 3');
  }
  await s.step('Clear Hash', ['setoption name Clear Hash', 'ucinewgame'], {});

  // Positions without legal moves answer "0000"; refused FEN text leaves the position alone.
  const mated = 'rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3';
  await s.step('mated', [`position fen ${mated}`], { position: new Chess(mated) });
  await s.search('mated, depth 3', 'go depth 3', 10000, true);
  const stalemate = '7k/5Q2/6K1/8/8/8/8/8 b - - 0 1';
  await s.step('stalemate', [`position fen ${stalemate}`], { position: new Chess(stalemate) });
  await s.search('stalemate, depth 3', 'go depth 3', 10000, true);
  await s.step('back to a game', ['position startpos moves d2d4'], { position: positionAfter(START_FEN, ['d2d4']) });
  // Text that describes no legal position: no kings, kings side by side, a pawn on the last rank,
  // a king on a ninth square of rank 8 (off the board), a placement far past the board, the side
  // not to move in check, eight kings, no text at all.
  for (const fen of ['8/8/8/8/8/8/8/8 w - - 0 1', 'kK6/8/8/8/8/8/8/8 w - - 0 1', 'P3k3/8/8/8/8/8/8/4K3 w - - 0 1',
    'k7K/8/8/8/8/8/8/8 w - - 0 1', '99999999/8/8/8/8/8/8/8 w',
    '4k3/8/8/8/8/8/8/4RK2 w - - 0 1', 'KKKKKKKK/8/8/8/8/8/8/k7 w - - 0 1', '']) {
    await s.step(`refused FEN "${fen}"`, [`position fen ${fen}`.trimEnd()], { infoStrings: 1 });
  }
  await s.search('after the refused FEN texts, depth 3', 'go depth 3');
  await s.finish();
  return s;
}

// A session under a memory limit that the largest table cannot fit in.
async function memorySession(args) {
  const s = new Session(args, `ulimit -v ${args.memoryLimitKb}`,
    `ulimit -v ${args.memoryLimitKb} && exec ${JSON.stringify(args.engine)}`, true);
  await s.step('uci', ['uci']);
  await s.step('Hash 8192 beyond the limit', ['setoption name Hash value 8192'], { infoStrings: 'any' }, 120000);
  await s.step('position', ['position startpos moves e2e4 c7c5'], { position: positionAfter(START_FEN, ['e2e4', 'c7c5']) });
  await s.search('search after the failed allocation', 'go depth 6');
  await s.step('Hash 4096 beyond the limit', ['setoption name Hash value 4096', 'ucinewgame'], { infoStrings: 'any' }, 120000);
  await s.search('search after the second failed allocation', 'go nodes 50000');
  await s.step('Hash 16', ['setoption name Hash value 16'], { infoStrings: 'any' });
  await s.search('search with a small table', 'go depth 5');
  await s.finish();
  return s;
}

// A session whose memory limit (24 MB of address space) is below even the default table's size,
// so the table of the start-up cannot be had either.
async function startupMemorySession(args) {
  const limit = 24 * KB;
  const s = new Session(args, `ulimit -v ${limit}`, `ulimit -v ${limit} && exec ${JSON.stringify(args.engine)}`, true);
  await s.step('uci', ['uci']);
  await s.step('position', ['position startpos moves d2d4 d7d5'], { position: positionAfter(START_FEN, ['d2d4', 'd7d5']) });
  await s.search('search with the table start-up could get', 'go depth 6');
  await s.step('Hash 64 beyond the limit', ['setoption name Hash value 64', 'ucinewgame'], { infoStrings: 'any' });
  await s.search('search after the failed allocation', 'go depth 5');
  await s.finish();
  return s;
}

// The last line without a newline, and the end of input instead of "quit".
async function endOfInputSession(args) {
  const s = new Session(args, 'end of input', args.engine);
  s.chess = positionAfter(START_FEN, ['e2e4']);
  s.sendRaw('position startpos moves e2e4\ngo depth 2');
  s.engine.proc.stdin.end();
  try {
    const reply = await s.engine.waitFor('bestmove', (p) => p.kind === 'bestmove', 20000);
    if (!isLegalLan(s.chess, reply.last.parsed.move)) s.fault('last line', `answered ${reply.last.parsed.move}`);
  } catch (err) {
    s.fault('last line', err.message);
  }
  const timer = setTimeout(() => {
    s.fault('end of input', 'did not end within 20 s of the end of input');
    s.engine.kill();
  }, 20000);
  await s.engine.exitPromise;
  clearTimeout(timer);
  s.engine.checkExit();
  s.drainFaults('end of input');
  s.steps++;
  return s;
}

// The engine's perft (through perft_probe) against chess.js's: the 218-move position, castling
// with en passant, promotions both ways, en passant with pins, the end of the long quiet game.
function perftSession(args) {
  const s = { label: 'perft', steps: 0, faults: [] };
  const rows = [[MOVES_218, 1], [MOVES_218, 2], [MOVES_218, 3],
    ['r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1', 3],
    ['n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1', 3],
    ['8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1', 4],
    [thousandPlyGame().fen, 3]];
  const run = spawnSync(args.perftProbe, [], { input: rows.map(([fen, d]) => `${d} ${fen}\n`).join(''), timeout: 120000 });
  const got = run.stdout ? run.stdout.toString().trim().split('\n') : [];
  if (run.error || run.status !== 0 || run.stderr.length) {
    s.faults.push(`perft probe: ${run.error ? run.error.message : `status ${run.status}, signal ${run.signal}`} ${run.stderr || ''}`.trim());
  }
  rows.forEach(([fen, depth], i) => {
    s.steps++;
    const want = String(new Chess(fen).perft(depth));
    if (got[i] !== want) s.faults.push(`perft ${depth} of ${fen}: engine ${got[i]}, chess.js ${want}`);
    else if (args.verbose) console.log(`  perft ${depth} of ${fen}: ${want}`);
  });
  return s;
}

// A game of 1100 quiet plies (made once, for the session and the perft rows).
let longGame = null;
function thousandPlyGame() {
  if (!longGame) longGame = quietWalk(1100, 20240601);
  return longGame;
}

async function main() {
  const args = parseArgs(process.argv.slice(2));
  const started = Date.now();
  const sessions = [];
  const runs = args.memoryLimits ? [perftSession, mainSession, memorySession, startupMemorySession, endOfInputSession]
    : [perftSession, mainSession, endOfInputSession];
  if (!args.memoryLimits) console.log('sessions under a memory limit: left out (--no-memory-limits)');
  for (const run of runs) {
    const t0 = Date.now();
    const s = await run(args);
    const skipped = s.skipped ? `, ${s.skipped} steps skipped after the engine ended or hung` : '';
    console.log(`${s.label}: ${s.steps} steps, ${s.faults.length} faults${skipped}, ${((Date.now() - t0) / 1000).toFixed(1)} s`);
    for (const f of s.faults) console.log(`    fault: ${f}`);
    sessions.push(s);
  }
  const steps = sessions.reduce((n, s) => n + s.steps, 0);
  const faults = sessions.reduce((n, s) => n + s.faults.length, 0);
  console.log(`stress: ${sessions.length} sessions, ${steps} steps, ${faults} faults, ${((Date.now() - started) / 1000).toFixed(0)} s`);
  process.exitCode = faults ? 1 : 0;
}

main().catch((err) => {
  console.error(`stress: ${err.stack || err}`);
  process.exitCode = 1;
});
