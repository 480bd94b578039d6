'use strict';
// Games of Marrowvane against Marrowvane (two processes per game) through the UCI protocol,
// every move checked and every game adjudicated by chess.js.
//
// usage: node selfplay.js --engine PATH [--clock 2000+50] [--parallel N] [--max-plies 500]
//                         [--rounds 1] [--only-clock]
// Each round plays every opening twice at the clock, each process once as White; the games at
// fixed depth, nodes and time per move follow unless --only-clock is given (so --rounds 0 plays
// those alone, as suits a slow sanitizer build). N defaults to two thirds of the cores.
// Exit status 1 when any game shows a fault: an illegal, missing or late move, a crash, a reply
// line the protocol does not allow, a progress line that does not parse or does not fit.

const os = require('os');
const { Worker, isMainThread, parentPort, workerData } = require('worker_threads');
const { Chess, DEFAULT_POSITION: START_FEN } = require('chess.js');
const { Engine } = require('./engine');
const { checkSearchInfos } = require('./uci_lines');
const { playLan, firstIllegal } = require('./lines');

// Opening lines from the start position, in coordinate text.
const OPENING_LINES = [
  'e2e4 e7e5 g1f3 b8c6 f1b5 a7a6',
  'e2e4 c7c5 g1f3 d7d6 d2d4 c5d4 f3d4 g8f6 b1c3 a7a6',
  'd2d4 d7d5 c2c4 e7e6 b1c3 g8f6',
  'd2d4 g8f6 c2c4 g7g6 b1c3 f8g7 e2e4 d7d6',
  'e2e4 e7e6 d2d4 d7d5 e4e5 c7c5',
  'e2e4 c7c6 d2d4 d7d5 b1c3 d5e4 c3e4',
  'c2c4 e7e5 b1c3 g8f6 g2g3',
  'g1f3 d7d5 g2g3 g8f6 f1g2',
  'e2e4 d7d5 e4d5 d8d5 b1c3 d5a5',
  'd2d4 d7d5 c2c4 d5c4 e2e4',
  'e2e4 e7e5 f2f4 e5f4',
  'e2e4 g7g6 d2d4 f8g7 b1c3 d7d6 f2f4',
  'e2e4 e7e5 g1f3 b8c6 d2d4 e5d4 f3d4',
  'd2d4 f7f5 g2g3 g8f6 f1g2',
  'd2d4 g8f6 c2c4 e7e6 b1c3 f8b4',
  '',
];

// Start positions given as FEN text (castling both ways, en passant at once, pawn races, Black to move).
const OPENING_FENS = [
  'r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1',
  'rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3',
  'rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2',
  '8/1P6/8/8/8/8/6p1/K6k w - - 0 1',
  '4k3/8/8/8/8/8/4P3/4K3 w - - 0 1',
  'r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/2N2N2/PPPP1PPP/R1BQK2R w KQkq - 6 5',
];

function parseArgs(argv) {
  const args = { engine: null, clock: '2000+50', parallel: Math.max(1, Math.floor((os.availableParallelism() * 2) / 3)), maxPlies: 500, rounds: 1, onlyClock: false };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    const next = () => {
      if (i + 1 >= argv.length) throw new Error(`${a} needs a value`);
      return argv[++i];
    };
    if (a === '--engine') args.engine = next();
    else if (a === '--clock') args.clock = next();
    else if (a === '--parallel') args.parallel = Number(next());
    else if (a === '--max-plies') args.maxPlies = Number(next());
    else if (a === '--rounds') args.rounds = Number(next());
    else if (a === '--only-clock') args.onlyClock = true;
    else throw new Error(`unknown argument ${a}`);
  }
  if (!args.engine) throw new Error('--engine PATH is required');
  const m = /^(\d+)\+(\d+)$/.exec(args.clock);
  if (!m) throw new Error('--clock takes BASE+INC in milliseconds');
  args.base = Number(m[1]);
  args.inc = Number(m[2]);
  return args;
}

// The game schedule: every opening with each process as White at the clock, then a few games at
// fixed depth, fixed nodes, fixed time per move and moves-to-go clocks.
function schedule(args) {
  const openings = [
    ...OPENING_LINES.map((line) => ({ fen: null, moves: line ? line.split(' ') : [], name: line || 'start position' })),
    ...OPENING_FENS.map((fen) => ({ fen, moves: [], name: fen })),
  ];
  const games = [];
  for (let r = 0; r < args.rounds; r++) {
    for (const o of openings) {
      for (const swap of [false, true]) games.push({ opening: o, swap, mode: { kind: 'clock', base: args.base, inc: args.inc } });
    }
  }
  if (!args.onlyClock) {
    const pick = (i) => openings[i % openings.length];
    [5, 6, 7, 8].forEach((d, i) => games.push({ opening: pick(i * 3), swap: i % 2 === 1, mode: { kind: 'depth', depth: d } }));
    [4000, 12000, 30000, 65536].forEach((n, i) => games.push({ opening: pick(i * 5 + 1), swap: i % 2 === 0, mode: { kind: 'nodes', nodes: n } }));
    [50, 120].forEach((t, i) => games.push({ opening: pick(i * 7 + 2), swap: i === 1, mode: { kind: 'movetime', movetime: t } }));
    [[10, 1500], [3, 1000]].forEach(([mtg, base], i) => games.push({ opening: pick(i * 4 + 3), swap: i === 0, mode: { kind: 'movestogo', movestogo: mtg, base } }));
  }
  return games.map((g, i) => ({ ...g, id: i + 1 }));
}

function adjudicate(chess, plies, maxPlies) {
  if (chess.isCheckmate()) return { result: chess.turn() === 'w' ? '0-1' : '1-0', reason: 'checkmate' };
  if (chess.isStalemate()) return { result: '1/2-1/2', reason: 'stalemate' };
  if (chess.isInsufficientMaterial()) return { result: '1/2-1/2', reason: 'insufficient material' };
  if (chess.isThreefoldRepetition()) return { result: '1/2-1/2', reason: 'repetition' };
  if (chess.isDrawByFiftyMoves()) return { result: '1/2-1/2', reason: 'fifty moves' };
  if (plies >= maxPlies) return { result: '1/2-1/2', reason: `${maxPlies}-ply cap` };
  return null;
}

// The "go" line and the time the answer may take before the game counts as hung.
function goCommand(mode, clocks, turn) {
  switch (mode.kind) {
    case 'clock':
      return {
        line: `go wtime ${Math.floor(clocks.w)} btime ${Math.floor(clocks.b)} winc ${mode.inc} binc ${mode.inc}`,
        timeout: clocks[turn] + 5000,
      };
    case 'movestogo': {
      const left = clocks.togo[turn];
      return {
        line: `go wtime ${Math.floor(clocks.w)} btime ${Math.floor(clocks.b)} movestogo ${left}`,
        timeout: clocks[turn] + 5000,
      };
    }
    case 'depth':
      return { line: `go depth ${mode.depth}`, timeout: 120000 };
    case 'nodes':
      return { line: `go nodes ${mode.nodes}`, timeout: 120000 };
    default:
      return { line: `go movetime ${mode.movetime}`, timeout: mode.movetime + 5000 };
  }
}

// The engine's own longest allowance for a clock search (its re-search budget), in ms.
function engineMaxBudget(time, inc, movestogo) {
  const mtg = movestogo > 0 ? movestogo : 30;
  return Math.max(1, Math.min(time - 100, Math.trunc(time / (Math.trunc(mtg / 2) + 1)) + inc));
}

// Checks one search's progress lines against the position searched; returns complaints.
function checkInfos(infos, fen, mode) {
  const faults = checkSearchInfos(infos);
  const seen = new Set(); // successive depths often print the same line of moves
  for (const info of infos) {
    if (info.bound !== 'exact' && info.pv.length) faults.push('a bound line carries moves');
    if (mode.kind === 'depth' && info.depth > mode.depth) faults.push(`depth ${info.depth} beyond the limit ${mode.depth}`);
    if (mode.kind === 'nodes' && info.nodes >= BigInt(mode.nodes + 1024)) faults.push(`nodes ${info.nodes} beyond the limit ${mode.nodes}`);
    const text = info.pv.join(' ');
    if (seen.has(text)) continue;
    seen.add(text);
    const bad = firstIllegal(fen, info.pv);
    if (bad) faults.push(`illegal move ${bad} in the principal variation ${info.pv.join(' ')}`);
  }
  if (mode.kind === 'depth' && infos.length) {
    const last = infos[infos.length - 1];
    if (last.depth !== mode.depth || last.bound !== 'exact') faults.push(`search at depth ${mode.depth} ended with depth ${last.depth} ${last.bound}`);
  }
  return faults;
}

// The figures of one game or of several: moves, the longest think against the clock left, the
// longest against the engine's own maximum budget, the slowest move.
function newStats() {
  return { moves: 0, longest: { ratio: 0 }, overBudget: { ratio: 0 }, slowest: { think: 0 } };
}

function mergeStats(into, s) {
  into.moves += s.moves;
  if (s.longest.ratio > into.longest.ratio) into.longest = s.longest;
  if (s.overBudget.ratio > into.overBudget.ratio) into.overBudget = s.overBudget;
  if (s.slowest.think > into.slowest.think) into.slowest = s.slowest;
}

// Plays one game; returns its outcome, its faults and its figures.
async function playGame(game, args) {
  const stats = newStats();
  const { opening, mode } = game;
  const names = game.swap ? ['B', 'A'] : ['A', 'B'];
  const engines = { w: new Engine(args.engine, names[0]), b: new Engine(args.engine, names[1]) };
  const chess = new Chess(opening.fen || START_FEN);
  const played = [];
  for (const mv of opening.moves) {
    if (!playLan(chess, mv)) throw new Error(`opening move ${mv} of "${opening.name}" is illegal`);
    played.push(mv);
  }
  const base = mode.base !== undefined ? mode.base : 0;
  const clocks = { w: base, b: base, togo: { w: mode.movestogo, b: mode.movestogo } };
  const faults = [];
  let outcome = null;
  let positionLine = '';
  try {
    for (const side of ['w', 'b']) {
      const e = engines[side];
      await e.handshake();
      e.send('setoption name Hash value 16');
      e.send('ucinewgame');
      await e.ready();
    }
    while (!(outcome = adjudicate(chess, played.length, args.maxPlies))) {
      const turn = chess.turn();
      const e = engines[turn];
      const head = opening.fen ? `position fen ${opening.fen}` : 'position startpos';
      positionLine = played.length ? `${head} moves ${played.join(' ')}` : head;
      e.send(positionLine);
      if (played.length % 16 === 0) await e.ready();
      const go = goCommand(mode, clocks, turn);
      const fenBefore = chess.fen();
      const t0 = process.hrtime.bigint();
      e.send(go.line);
      const reply = await e.waitFor('bestmove', (p) => p.kind === 'bestmove', go.timeout);
      const think = Number(reply.last.at - t0) / 1e6;
      const infos = reply.lines.map((l) => l.parsed).filter((p) => p && p.kind === 'info');
      for (const f of checkInfos(infos, fenBefore, mode)) faults.push(`${e.name}: ${f}`);
      const move = reply.last.parsed.move;
      if (!playLan(chess, move)) {
        faults.push(`${e.name}: illegal move "${move}" after: ${positionLine}`);
        outcome = { result: turn === 'w' ? '0-1' : '1-0', reason: `illegal move ${move}` };
        break;
      }
      played.push(move);
      stats.moves++;
      if (mode.kind === 'clock' || mode.kind === 'movestogo') {
        const left = clocks[turn];
        const inc = mode.kind === 'clock' ? mode.inc : 0;
        const togo = mode.kind === 'movestogo' ? clocks.togo[turn] : 0;
        const ratio = think / left;
        if (ratio > stats.longest.ratio) stats.longest = { ratio, think, left, game: game.id, ply: played.length };
        const budget = engineMaxBudget(Math.floor(left), inc, togo);
        if (think / budget > stats.overBudget.ratio) stats.overBudget = { ratio: think / budget, think, budget, game: game.id, ply: played.length };
        clocks[turn] = left - think;
        if (clocks[turn] < 0) {
          faults.push(`${e.name}: lost on time, thought ${think.toFixed(1)} ms with ${left.toFixed(1)} ms left, after: ${positionLine}`);
          outcome = { result: turn === 'w' ? '0-1' : '1-0', reason: 'time forfeit' };
          break;
        }
        clocks[turn] += inc;
        if (mode.kind === 'movestogo' && --clocks.togo[turn] === 0) {
          clocks.togo[turn] = mode.movestogo;
          clocks[turn] += mode.base;
        }
      } else if (mode.kind === 'movetime' && think > mode.movetime + 1000) {
        faults.push(`${e.name}: took ${think.toFixed(1)} ms for movetime ${mode.movetime}, after: ${positionLine}`);
      }
      if (think > stats.slowest.think) stats.slowest = { think, game: game.id, ply: played.length, mode: mode.kind };
    }
  } catch (err) {
    faults.push(`${err.message}; last position: ${positionLine || '(none)'}`);
    outcome = outcome || { result: '*', reason: 'aborted' };
  }
  for (const side of ['w', 'b']) {
    const e = engines[side];
    try {
      await e.quit();
    } catch (err) {
      e.fault(err.message);
    }
    e.kill();
    for (const f of e.faults) faults.push(`${e.name}: ${f}`);
  }
  return { game, names, outcome, plies: played.length, faults, stats };
}

function describe(mode) {
  switch (mode.kind) {
    case 'clock': return `${mode.base / 1000}s+${mode.inc / 1000}s`;
    case 'movestogo': return `${mode.movestogo} moves in ${mode.base / 1000}s`;
    case 'depth': return `depth ${mode.depth}`;
    case 'nodes': return `nodes ${mode.nodes}`;
    default: return `movetime ${mode.movetime}`;
  }
}

// Runs in a worker thread: plays the games the main thread sends, one at a time, so that each
// game's checking never delays the clock of another.
function gameWorker() {
  parentPort.on('message', async (game) => {
    parentPort.postMessage(await playGame(game, workerData.args));
  });
}

function report(r) {
  const g = r.game;
  const o = r.outcome;
  const tag = r.faults.length ? 'FAULT' : 'ok';
  console.log(`game ${String(g.id).padStart(2)} ${tag.padEnd(5)} ${describe(g.mode).padEnd(18)} ` +
    `${r.names[0]}(w)-${r.names[1]}(b) ${o.result.padEnd(7)} ${o.reason}, ${r.plies} plies; ${g.opening.name}`);
  for (const f of r.faults.slice(0, 8)) console.log(`    fault: ${f}`);
  if (r.faults.length > 8) console.log(`    ... and ${r.faults.length - 8} more faults in this game`);
}

async function main() {
  const args = parseArgs(process.argv.slice(2));
  const games = schedule(args);
  const stats = newStats();
  const results = [];
  const started = Date.now();
  let next = 0;
  // One worker thread per game played at once, each fed the next game when it finishes one.
  function runWorker() {
    return new Promise((resolve, reject) => {
      const w = new Worker(__filename, { workerData: { args } });
      const feed = () => {
        if (next < games.length) w.postMessage(games[next++]);
        else w.terminate().then(resolve, reject);
      };
      w.on('message', (r) => {
        results.push(r);
        mergeStats(stats, r.stats);
        report(r);
        feed();
      });
      w.on('error', reject);
      feed();
    });
  }
  const parallel = Math.max(1, Math.min(args.parallel, games.length));
  console.log(`selfplay: ${games.length} games, ${parallel} at once`);
  await Promise.all(Array.from({ length: parallel }, runWorker));
  const faults = results.reduce((n, r) => n + r.faults.length, 0);
  const count = (res) => results.filter((r) => r.outcome.result === res).length;
  const reasons = {};
  for (const r of results) reasons[r.outcome.reason] = (reasons[r.outcome.reason] || 0) + 1;
  const wins = (name) => results.filter((r) => (r.outcome.result === '1-0' && r.names[0] === name) ||
    (r.outcome.result === '0-1' && r.names[1] === name)).length;
  console.log('');
  console.log(`results: white wins ${count('1-0')}, black wins ${count('0-1')}, draws ${count('1/2-1/2')}, unfinished ${count('*')}` +
    `; process A ${wins('A')} wins, process B ${wins('B')} wins`);
  console.log(`endings: ${Object.entries(reasons).map(([k, v]) => `${k} ${v}`).join(', ')}`);
  const L = stats.longest;
  if (L.think !== undefined) {
    console.log(`longest think against the clock: ${L.think.toFixed(1)} ms with ${L.left.toFixed(1)} ms left ` +
      `(${(100 * L.ratio).toFixed(1)}% of the clock; game ${L.game}, ply ${L.ply})`);
    const O = stats.overBudget;
    console.log(`longest think against the engine's maximum budget: ${O.think.toFixed(1)} ms for ${O.budget} ms ` +
      `(${(100 * O.ratio).toFixed(1)}%; game ${O.game}, ply ${O.ply})`);
  }
  console.log(`slowest move: ${stats.slowest.think.toFixed(1)} ms (game ${stats.slowest.game}, ${stats.slowest.mode}, ply ${stats.slowest.ply})`);
  const secs = ((Date.now() - started) / 1000).toFixed(0);
  console.log(`selfplay: ${results.length} games, ${stats.moves} moves, ${faults} faults, ${secs} s`);
  process.exitCode = faults || results.length !== games.length ? 1 : 0;
}

if (!isMainThread) {
  gameWorker();
} else if (require.main === module) {
  main().catch((err) => {
    console.error(`selfplay: ${err.stack || err}`);
    process.exitCode = 1;
  });
}

module.exports = { playGame };
