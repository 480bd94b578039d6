// Piece values of the evaluation and of the static exchange, and the piece-square table (material
// included, White's view).
#pragma once

#include <utility>

#include "board/types.h"

// [piece type PAWN..NO_PIECE]: opening and endgame value.
inline constexpr ScorePair MATERIAL[7] = {{85, 100},    {325, 325},     {325, 325}, {549, 549},
                                          {1000, 1000}, {20000, 20000}, {0, 0}};

// [piece type PAWN..NO_PIECE]: values of the static exchange, a scale of their own that only happens to
// equal the opening values of MATERIAL.
inline constexpr int SEE_VALUE[7] = {85, 325, 325, 549, 1000, 20000, 0};

// Shape tables, [file] or [rank], a/rank 1 first.
extern const int CENTER[8];
extern const int KNIGHT_RANK[8];
extern const int KING_FILE[8];
extern const int KING_RANK[8];

// Where PSQ lives: only psq.cpp, whose set-up fills it, writes here; everything else reads PSQ, bound to this
// array at compile time.
namespace psq_tables {
extern ScorePair piece_square[6][64];
}  // namespace psq_tables

// [piece type PAWN..KING][square], White's view; a Black piece on s reads [p][s ^ 56].
inline constexpr auto& PSQ = std::as_const(psq_tables::piece_square);

// Fills PSQ from MATERIAL and the shape tables.
void init_psq();
