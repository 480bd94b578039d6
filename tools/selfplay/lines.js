'use strict';
// Coordinate moves checked and played with chess.js, long legal move lines, and a small seeded
// random generator.

const { Chess } = require('chess.js');

const LAN = /^([a-h][1-8])([a-h][1-8])([nbrq])?$/;

// Plays the coordinate move lan on chess when it is legal there, exactly as written (a
// promotion needs its piece letter, any other move must have none); returns false otherwise.
// Cheaper than listing the legal moves, which chess.js builds with a FEN text for each.
function playLan(chess, lan) {
  const m = LAN.exec(lan);
  if (!m) return false;
  let played;
  try {
    played = chess.move(m[3] ? { from: m[1], to: m[2], promotion: m[3] } : { from: m[1], to: m[2] });
  } catch {
    return false;
  }
  if (played.lan === lan) return true;
  chess.undo();
  return false;
}

// Seeded 32-bit generator (mulberry32); returns a function giving floats in [0, 1).
function seededRandom(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// True when lan is a legal move of chess, which is left as it was.
function isLegalLan(chess, lan) {
  if (!playLan(chess, lan)) return false;
  chess.undo();
  return true;
}

// The first move of the line that is not legal where it stands, played from fen; null when all are.
function firstIllegal(fen, line) {
  const chess = new Chess(fen);
  for (const lan of line) if (!playLan(chess, lan)) return lan;
  return null;
}

// Both sides' king-side knights out and back, plies long (a multiple of 4 ends on the start position).
function knightShuffle(plies) {
  const cycle = ['g1f3', 'g8f6', 'f3g1', 'f6g8'];
  const chess = new Chess();
  const moves = [];
  for (let i = 0; i < plies; i++) {
    const mv = cycle[i % 4];
    playLan(chess, mv);
    moves.push(mv);
  }
  return { moves, fen: chess.fen() };
}

// A seeded walk of quiet moves that never captures nor checks, with a pawn push every
// pawnEvery plies while one is left, so the game goes on past a thousand plies.
function quietWalk(plies, seed, pawnEvery = 40) {
  const rnd = seededRandom(seed);
  const chess = new Chess();
  const moves = [];
  while (moves.length < plies) {
    const all = chess.moves({ verbose: true }).filter((m) => !m.captured && !/[+#]/.test(m.san) && !m.promotion);
    const pawns = all.filter((m) => m.piece === 'p');
    const pieces = all.filter((m) => m.piece !== 'p');
    const wantPawn = moves.length % pawnEvery === pawnEvery - 1 || moves.length % pawnEvery === pawnEvery - 2;
    const pool = wantPawn && pawns.length ? pawns : pieces.length ? pieces : all;
    if (!pool.length) break;
    const mv = pool[Math.floor(rnd() * pool.length)];
    playLan(chess, mv.lan);
    moves.push(mv.lan);
  }
  return { moves, fen: chess.fen() };
}

module.exports = { playLan, isLegalLan, firstIllegal, seededRandom, knightShuffle, quietWalk };
