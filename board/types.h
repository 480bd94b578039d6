// Shared types and constants of the whole engine: squares, colours, pieces, moves, scores.
#pragma once

#include <cstdint>

using Bitboard = uint64_t;

// Square 0..63: a1 = 0, h1 = 7, a8 = 56, h8 = 63; NO_SQUARE marks "no en-passant square".
using Square = int;
constexpr Square NO_SQUARE = 64;

using Colour = int;
constexpr Colour WHITE = 0;
constexpr Colour BLACK = 1;

using PieceType = int;
constexpr PieceType PAWN = 0;
constexpr PieceType KNIGHT = 1;
constexpr PieceType BISHOP = 2;
constexpr PieceType ROOK = 3;
constexpr PieceType QUEEN = 4;
constexpr PieceType KING = 5;
constexpr PieceType NO_PIECE = 6;

// Move: from in bits 0-5, to in bits 6-11, promotion piece minus one in bits 12-13,
// kind in bits 14-15. 0 is "no move" and, when played, the null move.
using Move = uint16_t;
constexpr int MOVE_NORMAL = 0;
constexpr int MOVE_EN_PASSANT = 1;
constexpr int MOVE_PROMOTION = 2;
constexpr int MOVE_CASTLING = 3;

constexpr Square move_from(Move m) { return m & 63; }
constexpr Square move_to(Move m) { return (m >> 6) & 63; }
constexpr int move_kind(Move m) { return m >> 14; }
// The promoted piece type (KNIGHT..QUEEN); meaningful for MOVE_PROMOTION only.
constexpr PieceType move_promotion(Move m) { return ((m >> 12) & 3) + KNIGHT; }
constexpr Move make_move(Square from, Square to, int kind = MOVE_NORMAL, PieceType promo = KNIGHT) {
    return Move(from | (to << 6) | ((promo - KNIGHT) << 12) | (kind << 14));
}

constexpr int file_of(Square s) { return s & 7; }
constexpr int rank_of(Square s) { return s >> 3; }

// Square step of a pawn of colour c moving forward: +8 for White, -8 for Black.
constexpr int pawn_push(Colour c) { return c == WHITE ? 8 : -8; }

// [colour]: the king's home square (e1, e8), the king-side rook corner (h1, h8), the queen-side one (a1, a8).
inline constexpr Square KING_HOME[2] = {4, 60};
inline constexpr Square KING_SIDE_CORNER[2] = {7, 63};
inline constexpr Square QUEEN_SIDE_CORNER[2] = {0, 56};

// The squares a rook leaves and reaches when colour c castles.
struct CastlingRook {
    Square from, to;
};
// The rook's squares of c's castling on the king side or the queen side.
constexpr CastlingRook castling_rook(Colour c, bool king_side) {
    return king_side ? CastlingRook{KING_SIDE_CORNER[c], KING_HOME[c] + 1}
                     : CastlingRook{QUEEN_SIDE_CORNER[c], KING_HOME[c] - 1};
}

// What a move generation produces.
enum GenMode : int { GEN_ALL = 0, GEN_CAPTURES_CHECKS = 1, GEN_CAPTURES = 2 };

// Capacity of every move list; legal positions have at most 218 moves.
constexpr int MAX_MOVES = 256;
// Records in a position's per-ply stack (game moves and search plies together).
constexpr int MAX_PLIES = 1024;

struct ScorePair {
    int op;
    int eg;
};

constexpr int MATE = 32000;
constexpr int MATE_BOUND = 31871;
constexpr int INFINITE_SCORE = 32767;

// Keeps a helper out of its caller, so that the caller's quick path saves no registers.
#if defined(__GNUC__)
#define OUT_OF_LINE __attribute__((noinline))
#else
#define OUT_OF_LINE
#endif
