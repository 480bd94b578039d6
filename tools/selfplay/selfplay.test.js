'use strict';
// The game checker against a stand-in engine: a clean game passes, and each kind of fault a GUI
// would meet is reported.

const test = require('node:test');
const assert = require('node:assert');
const path = require('path');
const { playGame } = require('./selfplay');

const FAKE = path.join(__dirname, 'fake_engine.js');

async function play(fault) {
  process.env.FAKE_ENGINE_FAULT = fault;
  const game = { id: 1, swap: false, opening: { fen: null, moves: ['e2e4'], name: 'e2e4' }, mode: { kind: 'clock', base: 500, inc: 0 } };
  return playGame(game, { engine: FAKE, maxPlies: 5 });
}

test('game checker: a clean game and each fault', async () => {
  const cases = [
    ['', null, '5-ply cap'],
    ['illegal', /illegal move "a1a8"/, 'illegal move a1a8'],
    ['info', /protocol does not allow: "info depth 1/, '5-ply cap'],
    ['chatter', /protocol does not allow: "thinking\.\.\."/, '5-ply cap'],
    ['crash', /engine exited \(code 1/, 'aborted'],
    ['slow', /lost on time/, 'time forfeit'],
    ['stderr', /wrote to standard error/, '5-ply cap'],
  ];
  for (const [fault, want, reason] of cases) {
    const r = await play(fault);
    if (want) assert.ok(r.faults.some((f) => want.test(f)), `${fault}: ${JSON.stringify(r.faults)}`);
    else assert.deepStrictEqual(r.faults, [], 'clean game');
    assert.strictEqual(r.outcome.reason, reason, fault);
  }
});
