// Static evaluation: the single entry evaluate() and its terms on an EvalContext.
#pragma once

#include "board/position.h"

// Accumulator of one evaluation: each colour's running totals from its own view.
struct EvalContext {
    const Position& pos;
    ScorePair side[2];

    explicit EvalContext(const Position& p) : pos(p), side{{0, 0}, {0, 0}} {}

    // Adds each colour's piece-square sum, its bishop pair and the pawnless leader's cut, each from its own view.
    void eval_material();
    // Adds the pawn-structure terms (through the pawn cache, which keeps them as White's net lead), then every
    // passed pawn's dynamic terms.
    void eval_pawns();
    // Adds shelter, storm, pawn classes and passed-pawn terms to both colours from their own view; returns the
    // passed pawns of both colours.
    Bitboard eval_pawn_structure();
    // Adds the dynamic terms of the passed pawn on s to its colour's endgame total, from that colour's view.
    void eval_passer(Square s);
    // Adds each colour's mobility bonus (or penalty) for its knights, bishops, rooks and queens to its own
    // totals, opening and endgame.
    void eval_mobility();
    // Subtracts from each colour's opening total the pressure of enemy pieces on its king's zone.
    void eval_king_safety();
    // Subtracts each colour's penalties for a shut-in rook, cornered knights and bishops and hanging pieces.
    void eval_pieces();
    // Game phase from both sides' piece material: 1024 is full opening weight; not clamped, so more is possible.
    int calc_phase() const;
    // The side to move's opening and endgame leads, weighted by the phase: its blended score, truncated
    // toward zero.
    int blend() const;
};

// Static score of a valid position from the side to move's view, tempo not included.
int evaluate(const Position& pos);

struct PawnCacheEntry {
    uint64_t pawn_key;
    int32_t op;  // White's opening lead from the pawn-structure terms
    int32_t eg;  // White's endgame lead from the pawn-structure terms
    Bitboard passers;
};
constexpr int PAWN_CACHE_SIZE = 65536;
// Direct-mapped by the low 16 bits of the pawn key; zero at start, never cleared.
extern PawnCacheEntry PAWN_CACHE[PAWN_CACHE_SIZE];
