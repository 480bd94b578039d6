'use strict';
// The checker's own grammar: lines it must accept and lines it must refuse.

const test = require('node:test');
const assert = require('node:assert');
const { parseEngineLine, checkSearchInfos } = require('./uci_lines');

test('engine lines: accepted kinds and refused texts', () => {
  const cases = [
    ['id name Marrowvane 4.0.1', 'id'],
    ['option name Hash type spin default 32 min 1 max 8192', 'option'],
    ['option name Clear Hash type button', 'option'],
    ['uciok', 'uciok'],
    ['readyok', 'readyok'],
    ['bestmove e2e4', 'bestmove'],
    ['bestmove e7e8q', 'bestmove'],
    ['bestmove 0000', 'bestmove'],
    ['info string refused FEN: no white king', 'info-string'],
    ['info score cp 20 depth 1 nodes 21 time 0 pv e2e4', 'info'],
    ['info score cp -31995 depth 9 nodes 123456 time 77 pv', 'info'],
    ['info score cp 5 depth 3 nodes 300 time 1 upperbound', 'info'],
    ['info score cp 5 depth 3 nodes 300 time 1 lowerbound', 'info'],
    // Refused: other score forms, missing fields, trailing blanks, bad moves, other commands.
    ['info score mate 3 depth 9 nodes 1 time 1 pv e2e4', null],
    ['info depth 1 score cp 20 nodes 21 time 0 pv e2e4', null],
    ['info score cp 20 depth 1 nodes 21 time 0', null],
    ['info score cp 20 depth 1 nodes 21 time 0 pv e2e4 ', null],
    ['info score cp 20 depth 1 nodes 21 time 0 pv e2e9', null],
    ['info score cp 20 depth 1 nodes 21 time 0 upperbound e2e4', null],
    ['info score cp 40000 depth 1 nodes 21 time 0 pv', null],
    ['info score cp 1 depth 0 nodes 21 time 0 pv', null],
    ['bestmove', null],
    ['bestmove e2e4 ', null],
    ['bestmove E2E4', null],
    ['readyok ', null],
    [' uciok', null],
    ['r n b q k b n r', null],
    ['eval = 12', null],
    ['', null],
  ];
  for (const [line, kind] of cases) {
    const got = parseEngineLine(line);
    assert.strictEqual(got ? got.kind : null, kind, JSON.stringify(line));
  }
  const info = parseEngineLine('info score cp -15 depth 4 nodes 9000 time 12 pv d2d4 d7d5');
  assert.deepStrictEqual([info.score, info.depth, info.nodes, info.time, info.bound, info.pv],
    [-15, 4, 9000n, 12, 'exact', ['d2d4', 'd7d5']]);
});

test('search lines: the order of depths, bounds and counters', () => {
  const line = (depth, bound, nodes, time) => ({ depth, bound, nodes: BigInt(nodes), time, pv: [] });
  const cases = [
    [[line(1, 'exact', 10, 0), line(2, 'exact', 30, 0), line(3, 'upper', 80, 1), line(3, 'exact', 120, 2)], 0],
    [[line(2, 'exact', 10, 0)], 1], // does not start at depth 1
    [[line(1, 'exact', 10, 0), line(3, 'exact', 30, 0)], 1], // skips a depth
    [[line(1, 'exact', 10, 0), line(2, 'lower', 30, 0), line(3, 'exact', 40, 0)], 1], // leaves a bound unresolved
    [[line(1, 'exact', 10, 0), line(2, 'exact', 5, 0)], 1], // nodes go down
    [[line(1, 'exact', 10, 5), line(2, 'exact', 20, 4)], 1], // time goes down
  ];
  for (const [infos, faults] of cases) {
    assert.strictEqual(checkSearchInfos(infos).length, faults, JSON.stringify(infos, (k, v) => (typeof v === 'bigint' ? Number(v) : v)));
  }
});
