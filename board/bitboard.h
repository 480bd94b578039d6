// Precomputed attack tables, line and file masks, hash keys, distances and bit counts.
// Filled once at start-up by init_bitboards() and init_distance(); read-only afterwards.
#pragma once

#include <iosfwd>
#include <utility>

#include "board/types.h"

// Bob Jenkins' small fast 64-bit generator; serves only the hash keys.
struct Prng {
    uint64_t a, b, c, d;
    // One draw.
    uint64_t next();
};
extern const Prng PRNG_SEED;

// Where the tables below live. Only bitboard.cpp, whose set-up fills them, writes here; everything else reads
// them through the read-only names below, bound to these arrays at compile time (a read costs what it did).
namespace bitboard_tables {
extern Bitboard knight_attacks[64], king_attacks[64], pawn_attacks[2][64];
extern Bitboard rook_rays[64], bishop_rays[64];
extern Bitboard between[64][64], direction_ray[64][64];
extern Bitboard adjacent_files[8], ranks_ahead[2][8], file_ahead[2][64], attack_span[2][64], shield_zone[2][64];
extern int king_steps[64][64], king_home_distance[2][64];
extern uint64_t zobrist_piece[2][6][64], zobrist_turn, zobrist_castle[16], zobrist_ep[64];
extern Bitboard rook_mask[64], bishop_mask[64];
extern int rook_shift[64], bishop_shift[64];
extern const Bitboard* rook_table[64];
extern const Bitboard* bishop_table[64];
}  // namespace bitboard_tables

// Leaper and pawn attacks, [square] or [colour][square].
inline constexpr auto& KNIGHT_ATTACKS = std::as_const(bitboard_tables::knight_attacks);
inline constexpr auto& KING_ATTACKS = std::as_const(bitboard_tables::king_attacks);
inline constexpr auto& PAWN_ATTACKS = std::as_const(bitboard_tables::pawn_attacks);
// Slider attacks on the empty board, [square].
inline constexpr auto& ROOK_RAYS = std::as_const(bitboard_tables::rook_rays);
inline constexpr auto& BISHOP_RAYS = std::as_const(bitboard_tables::bishop_rays);
// [a][b]: squares strictly between aligned a and b, plus b; empty otherwise.
inline constexpr auto& BETWEEN = std::as_const(bitboard_tables::between);
// [a][b]: the ray from a through b to the edge (a excluded); empty unless aligned.
inline constexpr auto& DIRECTION_RAY = std::as_const(bitboard_tables::direction_ray);
// [file]: all squares of the neighbouring files.
inline constexpr auto& ADJACENT_FILES = std::as_const(bitboard_tables::adjacent_files);
// [colour][rank]: all ranks ahead of the rank, seen from the colour.
inline constexpr auto& RANKS_AHEAD = std::as_const(bitboard_tables::ranks_ahead);
// [colour][square]: squares ahead on the same file.
inline constexpr auto& FILE_AHEAD = std::as_const(bitboard_tables::file_ahead);
// [colour][square]: squares of the neighbouring files on the ranks ahead.
inline constexpr auto& ATTACK_SPAN = std::as_const(bitboard_tables::attack_span);
// [colour][square]: king neighbours on the next rank ahead.
inline constexpr auto& SHIELD_ZONE = std::as_const(bitboard_tables::shield_zone);

// [a][b]: king steps from a to b.
inline constexpr auto& DISTANCE = std::as_const(bitboard_tables::king_steps);
// [colour][square]: king steps to the nearer of e1/b1 (White) or e8/b8 (Black).
inline constexpr auto& KING_HOME_DISTANCE = std::as_const(bitboard_tables::king_home_distance);

// Zobrist keys: [colour][piece type PAWN..KING][square], side to move, [castling rights], [ep square].
inline constexpr auto& ZOBRIST_PIECE = std::as_const(bitboard_tables::zobrist_piece);
inline constexpr auto& ZOBRIST_TURN = std::as_const(bitboard_tables::zobrist_turn);
inline constexpr auto& ZOBRIST_CASTLE = std::as_const(bitboard_tables::zobrist_castle);
inline constexpr auto& ZOBRIST_EP = std::as_const(bitboard_tables::zobrist_ep);

// Magic slider lookup, each [square]: relevant occupancy, multiplier, shift, and the square's segment of
// the attack sets (one array in bitboard.cpp holds every segment).
inline constexpr auto& ROOK_MASK = std::as_const(bitboard_tables::rook_mask);
inline constexpr auto& BISHOP_MASK = std::as_const(bitboard_tables::bishop_mask);
extern const uint64_t ROOK_MAGIC[64], BISHOP_MAGIC[64];
inline constexpr auto& ROOK_SHIFT = std::as_const(bitboard_tables::rook_shift);
inline constexpr auto& BISHOP_SHIFT = std::as_const(bitboard_tables::bishop_shift);
inline constexpr auto& ROOK_TABLE = std::as_const(bitboard_tables::rook_table);
inline constexpr auto& BISHOP_TABLE = std::as_const(bitboard_tables::bishop_table);

// Fills the keys and every table above but the distances; later calls do nothing.
void init_bitboards();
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

// --- diagnostics: the tests call these, the engine does not ---
// Number of set bits, by clearing the lowest bit until none is left (quick for sparse sets).
inline int popcount_loop(Bitboard b) {
    int n = 0;
    for (; b; b &= b - 1) ++n;
    return n;
}
// Writes the set as eight lines, rank 8 first, " X" for a member and " ." otherwise.
void print_bitboard(std::ostream& out, Bitboard b);
