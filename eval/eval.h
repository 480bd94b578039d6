// Static evaluation: the single entry evaluate() and its terms on an EvalContext.
#pragma once

#include "board/position.h"

constexpr ScorePair BISHOP_PAIR = {40, 50};
constexpr int PHASE_TOTAL = 6796;
constexpr int PHASE_SCALE = 1024;

// [relative rank of the king-file pawn nearest the own first rank]; entry 0 also for a file without own pawn.
inline constexpr int SHELTER_PENALTY[8] = {55, 0, 15, 40, 50, 55, 55, 0};
// [rank of the nearest enemy pawn counted from the defender's first rank]; entry 0 also for a file without one.
inline constexpr int STORM_PENALTY[8] = {10, 0, 40, 20, 10, 0, 0, 0};

// [squares reached, 0..8]
inline constexpr int MOBILITY_KNIGHT[9] = {-3, -2, -1, 0, 1, 2, 3, 4, 4};
// [squares reached, 0..13]
inline constexpr int MOBILITY_BISHOP[14] = {-4, -3, -2, -1, 0, 1, 2, 3, 4, 5, 5, 6, 6, 7};
// [squares reached, 0..14]
inline constexpr int MOBILITY_ROOK[15] = {-5, -4, -3, -2, -1, 0, 1, 2, 3, 4, 5, 6, 6, 7, 7};
// [piece type PAWN..KING]: factor of the mobility table value, opening and endgame.
inline constexpr int MOBILITY_WEIGHT_OP[6] = {0, 4, 5, 2, 1, 0};
inline constexpr int MOBILITY_WEIGHT_EG[6] = {0, 4, 5, 4, 2, 0};

// [colour of the piece]: corner squares where a knight or bishop gets caught.
inline constexpr Bitboard KNIGHT_TRAP_SQUARES[2] = {
    (1ULL << 48) | (1ULL << 55) | (1ULL << 56) | (1ULL << 63),  // a7, h7, a8, h8
    (1ULL << 0) | (1ULL << 7) | (1ULL << 8) | (1ULL << 15)};    // a1, h1, a2, h2
inline constexpr Bitboard BISHOP_TRAP_SQUARES[2] = {
    (1ULL << 48) | (1ULL << 55),  // a7, h7
    (1ULL << 8) | (1ULL << 15)};  // a2, h2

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
    int32_t op;   // White's opening lead from the pawn-structure terms
    int32_t eg;   // White's endgame lead from the pawn-structure terms
    Bitboard passers;
};
constexpr int PAWN_CACHE_SIZE = 65536;
// Direct-mapped by the low 16 bits of the pawn key; zero at start, never cleared.
extern PawnCacheEntry PAWN_CACHE[PAWN_CACHE_SIZE];
