// Static evaluation: the single entry evaluate() and its terms on an EvalContext.
#pragma once

#include "board/position.h"

// Accumulator of one evaluation: each colour's running totals from its own view.
struct EvalContext {
    const Position& pos;
    ScorePair side[2];

    explicit EvalContext(const Position& p) : pos(p), side{{0, 0}, {0, 0}} {}

    // Piece-square sums, bishop pair, pawnless leader.
    void eval_material();
    // Pawn-structure terms through the pawn cache, then every passed pawn's dynamic terms.
    void eval_pawns();
    // Shelter, storm and pawn classes of both colours; returns the passed pawns of both.
    Bitboard eval_pawn_structure();
    // Dynamic terms of the passed pawn on s, added to its colour's endgame total.
    void eval_passer(Square s);
    // Mobility bonuses of knights, bishops, rooks and queens, each colour from its own view.
    void eval_mobility();
    // King-zone attack penalties, opening part only.
    void eval_king_safety();
    // Trapped rooks, knights and bishops, hanging pieces.
    void eval_pieces();
    // Game phase, 1024 = full opening weight; not clamped.
    int calc_phase() const;
    // Blended score from the side to move's view.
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
