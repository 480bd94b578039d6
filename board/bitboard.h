// Precomputed attack tables, line and file masks, hash keys, distances and bit counts.
// Filled once at start-up by init_bitboards() and init_distance(); read-only afterwards.
#pragma once

#include <iosfwd>

#include "board/types.h"

// Bob Jenkins' small fast 64-bit generator; serves only the hash keys.
struct Prng {
    uint64_t a, b, c, d;
    // One draw.
    uint64_t next();
};
extern const Prng PRNG_SEED;

// Leaper and pawn attacks, [square] or [colour][square].
extern Bitboard KNIGHT_ATTACKS[64];
extern Bitboard KING_ATTACKS[64];
extern Bitboard PAWN_ATTACKS[2][64];
// Slider attacks on the empty board, [square].
extern Bitboard ROOK_RAYS[64];
extern Bitboard BISHOP_RAYS[64];
// [a][b]: squares strictly between aligned a and b, plus b; empty otherwise.
extern Bitboard BETWEEN[64][64];
// [a][b]: the ray from a through b to the edge (a excluded); empty unless aligned.
extern Bitboard DIRECTION_RAY[64][64];
// [file]: all squares of the neighbouring files.
extern Bitboard ADJACENT_FILES[8];
// [colour][rank]: all ranks ahead of the rank, seen from the colour.
extern Bitboard RANKS_AHEAD[2][8];
// [colour][square]: squares ahead on the same file.
extern Bitboard FILE_AHEAD[2][64];
// [colour][square]: squares of the neighbouring files on the ranks ahead.
extern Bitboard ATTACK_SPAN[2][64];
// [colour][square]: king neighbours on the next rank ahead.
extern Bitboard SHIELD_ZONE[2][64];

// [a][b]: king steps from a to b.
extern int DISTANCE[64][64];
// [colour][square]: king steps to the nearer of e1/b1 (White) or e8/b8 (Black).
extern int KING_HOME_DISTANCE[2][64];

// Zobrist keys: [colour][piece type PAWN..KING][square], side to move, [castling rights], [ep square].
extern uint64_t ZOBRIST_PIECE[2][6][64];
extern uint64_t ZOBRIST_TURN;
extern uint64_t ZOBRIST_CASTLE[16];
extern uint64_t ZOBRIST_EP[64];

// Magic slider lookup, each [square]; SLIDER_ATTACKS holds every segment.
extern Bitboard ROOK_MASK[64], BISHOP_MASK[64];
extern const uint64_t ROOK_MAGIC[64], BISHOP_MAGIC[64];
extern int ROOK_SHIFT[64], BISHOP_SHIFT[64];
extern Bitboard SLIDER_ATTACKS[107648];
extern Bitboard* ROOK_TABLE[64];
extern Bitboard* BISHOP_TABLE[64];

// Fills the keys and every table above but the distances; later calls do nothing.
void init_bitboards();
// Fills SLIDER_ATTACKS; called by init_bitboards only.
void init_magic_tables();
// Fills DISTANCE, then KING_HOME_DISTANCE.
void init_distance();

inline Bitboard square_bb(Square s) { return Bitboard(1) << s; }

// The a-file, the h-file and the first rank.
constexpr Bitboard FILE_A_BB = 0x0101010101010101ULL;
constexpr Bitboard FILE_H_BB = FILE_A_BB << 7;
constexpr Bitboard RANK_1_BB = 0xffULL;
// All squares of the file 0..7 (a..h), of the rank 0..7 (1..8).
constexpr Bitboard file_bb(int file) { return FILE_A_BB << file; }
constexpr Bitboard rank_bb(int rank) { return RANK_1_BB << (8 * rank); }

// [colour]: the rank the colour's pieces start on (rank 1 / rank 8), the last rank of its pawns, their
// double-step rank, its own half (ranks 1-4 / ranks 5-8).
inline constexpr Bitboard FIRST_RANK[2] = {rank_bb(0), rank_bb(7)};
inline constexpr Bitboard PROMOTION_RANK[2] = {rank_bb(7), rank_bb(0)};
inline constexpr Bitboard PAWN_START_RANK[2] = {rank_bb(1), rank_bb(6)};
inline constexpr Bitboard OWN_HALF[2] = {rank_bb(0) | rank_bb(1) | rank_bb(2) | rank_bb(3),
                                         rank_bb(4) | rank_bb(5) | rank_bb(6) | rank_bb(7)};

// The set moved one rank ahead for c's pawns (squares off the board drop out).
inline Bitboard pawn_step(Colour c, Bitboard b) { return c == WHITE ? b << 8 : b >> 8; }

// Squares that c's pawns attack towards the a-file, and towards the h-file.
inline Bitboard pawn_attacks_west(Colour c, Bitboard pawns) {
    return c == WHITE ? (pawns & ~FILE_A_BB) << 7 : (pawns & ~FILE_A_BB) >> 9;
}
inline Bitboard pawn_attacks_east(Colour c, Bitboard pawns) {
    return c == WHITE ? (pawns & ~FILE_H_BB) << 9 : (pawns & ~FILE_H_BB) >> 7;
}

// Rook, bishop and queen attacks from sq for the given occupancy (both colours).
inline Bitboard rook_attacks(Square sq, Bitboard occ) {
    return ROOK_TABLE[sq][((occ & ROOK_MASK[sq]) * ROOK_MAGIC[sq]) >> ROOK_SHIFT[sq]];
}
inline Bitboard bishop_attacks(Square sq, Bitboard occ) {
    return BISHOP_TABLE[sq][((occ & BISHOP_MASK[sq]) * BISHOP_MAGIC[sq]) >> BISHOP_SHIFT[sq]];
}
inline Bitboard queen_attacks(Square sq, Bitboard occ) { return rook_attacks(sq, occ) | bishop_attacks(sq, occ); }

// Attacks of a non-pawn piece type from sq; empty for PAWN and any other value.
inline Bitboard attacks_from(PieceType p, Square sq, Bitboard occ) {
    switch (p) {
    case KNIGHT: return KNIGHT_ATTACKS[sq];
    case BISHOP: return bishop_attacks(sq, occ);
    case ROOK: return rook_attacks(sq, occ);
    case QUEEN: return queen_attacks(sq, occ);
    case KING: return KING_ATTACKS[sq];
    default: return 0;
    }
}

// Number of set bits; uses the processor instruction unless built portable.
inline int popcount(Bitboard b) {
#if defined(MARROWVANE_PORTABLE_POPCOUNT)
    b = b - ((b >> 1) & 0x5555555555555555ULL);
    b = (b & 0x3333333333333333ULL) + ((b >> 2) & 0x3333333333333333ULL);
    b = (b + (b >> 4)) & 0x0f0f0f0f0f0f0f0fULL;
    return int((b * 0x0101010101010101ULL) >> 56);
#else
    return __builtin_popcountll(b);
#endif
}

// Number of set bits, by clearing the lowest bit until none is left (quick for sparse sets).
inline int popcount_loop(Bitboard b) {
    int n = 0;
    for (; b; b &= b - 1) ++n;
    return n;
}

// Lowest set square of a non-empty set.
inline Square lsb(Bitboard b) { return __builtin_ctzll(b); }
// Highest set square of a non-empty set.
inline Square msb(Bitboard b) { return 63 - __builtin_clzll(b); }
// Removes and returns the lowest set square of a non-empty set.
inline Square pop_lsb(Bitboard& b) {
    Square s = lsb(b);
    b &= b - 1;
    return s;
}
// True when the set has two or more squares.
inline bool more_than_one(Bitboard b) { return (b & (b - 1)) != 0; }

inline int distance(Square s1, Square s2) { return DISTANCE[s1][s2]; }

// Writes the set as eight lines, rank 8 first, " X" for a member and " ." otherwise.
void print_bitboard(std::ostream& out, Bitboard b);
