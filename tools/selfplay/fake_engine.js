#!/usr/bin/env node
'use strict';
// A stand-in engine for the checker's own tests: speaks enough UCI to play the first legal move,
// and shows one fault on request (environment variable FAKE_ENGINE_FAULT): "illegal" answers a
// move that is not legal, "info" writes a progress line in another word order, "chatter" writes a
// line the protocol does not allow, "crash" ends at the first "go", "slow" answers after 600 ms,
// "stderr" writes to standard error.

const readline = require('readline');
const { Chess } = require('chess.js');
const { playLan } = require('./lines');

const fault = process.env.FAKE_ENGINE_FAULT || '';
let chess = new Chess();

function answer(move) {
  if (fault === 'info') console.log(`info depth 1 score cp 0 nodes 1 time 0 pv ${move}`);
  else console.log(`info score cp 0 depth 1 nodes 1 time 0 pv ${move}`);
  if (fault === 'chatter') console.log('thinking...');
  console.log(`bestmove ${fault === 'illegal' ? 'a1a8' : move}`);
}

readline.createInterface({ input: process.stdin }).on('line', (line) => {
  const words = line.trim().split(/\s+/);
  if (words[0] === 'uci') console.log('id name Fake\nid author Nobody\nuciok');
  else if (words[0] === 'isready') console.log('readyok');
  else if (words[0] === 'quit') process.exit(0);
  else if (words[0] === 'position') {
    const at = words.indexOf('moves');
    chess = words[1] === 'fen' ? new Chess(words.slice(2, at < 0 ? undefined : at).join(' ')) : new Chess();
    if (at >= 0) for (const m of words.slice(at + 1)) playLan(chess, m);
  } else if (words[0] === 'go') {
    if (fault === 'crash') process.exit(1);
    if (fault === 'stderr') process.stderr.write('warning\n');
    const move = chess.moves({ verbose: true })[0].lan;
    if (fault === 'slow') setTimeout(() => answer(move), 600);
    else answer(move);
  }
});
