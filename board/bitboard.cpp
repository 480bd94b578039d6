// Attack tables, line and file masks, magic slider lookups, hash keys and distances.
#include "board/bitboard.h"

#include <cassert>
#include <ostream>

// Fills the global tables that the board code reads by plain indexing instead of computing attacks
// and distances anew. init_bitboards draws the hash keys from a copy of this seed, has
// init_magic_tables fill the slider segments, then derives the leaper, ray and file tables, each
// step reading only what earlier steps wrote. ray_walk finds slider attacks square by square; it
// supplies the segment entries and, in debug builds, the values they are checked against.
// init_distance uses none of the other tables. Slider lookups work only after the fill, as the
// segment pointers are null until then.
const Prng PRNG_SEED = {0x46dd577ff603b540ULL, 0xc4077bddfacf987bULL, 0xbbf4d93b7200e858ULL, 0xd3e075cfd449bb1eULL};

namespace bitboard_tables {
Bitboard knight_attacks[64], king_attacks[64], pawn_attacks[2][64];
Bitboard rook_rays[64], bishop_rays[64];
Bitboard between[64][64], direction_ray[64][64];
Bitboard adjacent_files[8], ranks_ahead[2][8], file_ahead[2][64], attack_span[2][64], shield_zone[2][64];
int king_steps[64][64], king_home_distance[2][64];
uint64_t zobrist_piece[2][6][64], zobrist_turn, zobrist_castle[16], zobrist_ep[64];
Bitboard rook_mask[64], bishop_mask[64];
int rook_shift[64], bishop_shift[64];
const Bitboard* rook_table[64];
const Bitboard* bishop_table[64];
}  // namespace bitboard_tables

// This file fills the tables, so it names their writable storage.
using namespace bitboard_tables;

// [square] a1..h8: rook multipliers; a8, b8, c8 and h8 fold their index into half a segment.
// clang-format off
const uint64_t ROOK_MAGIC[64] = {
    0x0080001020400080ULL, 0x00c0100040002000ULL, 0x2100110008402002ULL, 0x0880080081041000ULL,
    0x0200020020041008ULL, 0x2300040008010012ULL, 0x0c00283004008201ULL, 0x0180010000407a80ULL,
    0x0168800080400020ULL, 0x0010400040201000ULL, 0x1001002001001048ULL, 0x1001002408100100ULL,
    0x0801000408010012ULL, 0x4001000209000400ULL, 0x08a20004c8020001ULL, 0x2002801145002280ULL,
    0x0080860021004200ULL, 0x001000c009402002ULL, 0x00b0002004002800ULL, 0x100a808010020800ULL,
    0x8101010008000410ULL, 0x0244008002000480ULL, 0x0000040010810208ULL, 0x2000020000448534ULL,
    0x4104400480008033ULL, 0x0000810100204000ULL, 0x0440430900200010ULL, 0x4600240900100100ULL,
    0x0060080080040080ULL, 0x0001000300080400ULL, 0x0004084400011002ULL, 0x0023040200008041ULL,
    0x0580050043002080ULL, 0x0400804002802008ULL, 0x0001002001004010ULL, 0x1000200901001000ULL,
    0x4410800801800c00ULL, 0xa012003806001004ULL, 0x0020100104008802ULL, 0x0004808402000041ULL,
    0x0010400170898000ULL, 0x0080500020004004ULL, 0x1040408012020020ULL, 0x8010040008004040ULL,
    0x2001080100110004ULL, 0x0000020004008080ULL, 0x0021010810040002ULL, 0x0800008c43020024ULL,
    0x0000800021005100ULL, 0x0070201040008080ULL, 0x0000d04282006a00ULL, 0x0010014400080240ULL,
    0x0001080110050100ULL, 0x0012000810240600ULL, 0x0402000801040200ULL, 0x028100108a004100ULL,
    0x00fffcddfced714aULL, 0x007ffcddfced714aULL, 0x003fffcdffd88096ULL, 0x0010208508100101ULL,
    0x0a03008800021005ULL, 0x0081000400880241ULL, 0x0000009008024124ULL, 0x0001fffaabfad1a2ULL,
};
// clang-format on

// [square] a1..h8: bishop multipliers.
// clang-format off
const uint64_t BISHOP_MAGIC[64] = {
    0x0002020202020200ULL, 0x32840102121a0090ULL, 0x8810008200440108ULL, 0x00c4440180100200ULL,
    0x5024504001500008ULL, 0x0028244420000800ULL, 0x000c040125100012ULL, 0xa040808400824000ULL,
    0x000008a004040048ULL, 0x0600200440808114ULL, 0x2020410401204403ULL, 0x000404106200c001ULL,
    0x0100011040800026ULL, 0x00080088200a0820ULL, 0x0008004804642080ULL, 0x4000004402981800ULL,
    0x0710002220020088ULL, 0x2010808202020402ULL, 0x8010080844002820ULL, 0x800c000124028000ULL,
    0x0002000422010040ULL, 0x6438402200422000ULL, 0x0010a1004c0c2000ULL, 0x000a00e109010190ULL,
    0x08022010400414c0ULL, 0x8428022220240101ULL, 0x0008088004040010ULL, 0x0008080000220020ULL,
    0x0421010000104000ULL, 0x219102082500a000ULL, 0x0018008042120150ULL, 0x02108020a09c0402ULL,
    0x301c202000890208ULL, 0xa004022000080100ULL, 0x100c024100881200ULL, 0x8000080800460a00ULL,
    0x1004010804440040ULL, 0x420c920080041000ULL, 0x05018c0114440100ULL, 0x00040100308a0080ULL,
    0x0020821042801000ULL, 0x0202026120001c02ULL, 0x0002001044000800ULL, 0x20aa844200800801ULL,
    0x0000012011001200ULL, 0x0860209008808042ULL, 0x0008100080a80200ULL, 0x0808020050420201ULL,
    0x00051c0104c00000ULL, 0x0000840108820022ULL, 0x000a461842080004ULL, 0x2400400914880002ULL,
    0x00040040102481b4ULL, 0x2104a14202020060ULL, 0x0004081041020060ULL, 0x00a0840082005100ULL,
    0x0000412210101482ULL, 0x0108504208042210ULL, 0x000020044c040405ULL, 0x4140050206051401ULL,
    0x0122008051820200ULL, 0x0082800428109100ULL, 0x9104042454440401ULL, 0x141e200c00820848ULL,
};
// clang-format on

namespace {

// Set only at the end of init_bitboards, once all its tables are filled.
bool tables_built = false;

// Every segment of the magic slider lookup, bishops' first, then rooks'.
Bitboard slider_attacks[107648];

struct Step {
    int dr, df;
};
// [direction]: rank and file step of a bishop's, then a rook's four rays.
constexpr Step BISHOP_STEPS[4] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
constexpr Step ROOK_STEPS[4] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};

// Tests rank and file apart, because a bare square number cannot show a wrap: one file right of h4
// (31) would be 32, which is a5.
bool on_board(int r, int f) { return r >= 0 && r < 8 && f >= 0 && f < 8; }

// Square at the given offset from s, or -1 off the board.
int offset_square(Square s, int dr, int df) {
    int r = rank_of(s) + dr, f = file_of(s) + df;
    return on_board(r, f) ? r * 8 + f : -1;
}

// The squares seen from s along the four rays, each stopping at (and including) a blocker of occ.
Bitboard ray_walk(Square s, Bitboard occ, const Step* steps) {
    Bitboard result = 0;
    for (int d = 0; d < 4; ++d) {
        for (int q = offset_square(s, steps[d].dr, steps[d].df); q >= 0;
             q = offset_square(q, steps[d].dr, steps[d].df)) {
            result |= square_bb(q);
            if (occ & square_bb(q)) break;
        }
    }
    return result;
}

// The relevant occupancy of s: each of the four rays without its last square.
Bitboard relevant_mask(Square s, const Step* steps) {
    // A piece on the last square of a ray cannot shorten it, so leaving that square out halves the
    // table without losing anything. A rook on a1 keeps a2-a7 and b1-g1, 12 squares instead of 14.
    Bitboard result = 0;
    for (int d = 0; d < 4; ++d) {
        for (int q = offset_square(s, steps[d].dr, steps[d].df); q >= 0; q = offset_square(q, steps[d].dr, steps[d].df))
            if (offset_square(q, steps[d].dr, steps[d].df) >= 0) result |= square_bb(q);
    }
    return result;
}

// Fills one segment: every subset of the mask, from the empty set up, each the next after the
// previous when the mask's squares are read as the bits of a counter (the carry-rippler step).
void fill_segment(Square s, Bitboard mask, uint64_t magic, int shift, Bitboard* segment, const Step* steps) {
    Bitboard occ = 0;
    do {
        // The product wraps modulo 2^64 and its top bits form the index. Two subsets may share an
        // entry only if their attack sets are equal, since the later write replaces the earlier
        // one.
        segment[(occ * magic) >> shift] = ray_walk(s, occ, steps);
        // Subtracting the mask carries across the gaps between its bits. With mask 101 in binary,
        // occ runs 000, 001, 100, 101 and then back to 000, which ends the loop; a do-while is
        // needed because the empty set comes first.
        occ = (occ - mask) & mask;
    } while (occ);
}

#ifndef NDEBUG
// True when every subset of every mask looks up the same set as the ray walk.
bool magic_lookups_agree() {
    for (Square s = 0; s < 64; ++s) {
        Bitboard sub = 0;
        do {
            if (bishop_attacks(s, sub) != ray_walk(s, sub, BISHOP_STEPS)) return false;
            sub = (sub - BISHOP_MASK[s]) & BISHOP_MASK[s];
        } while (sub);
        // sub is back at 0 after the bishop loop, so the rook subsets also start from the empty
        // set.
        do {
            if (rook_attacks(s, sub) != ray_walk(s, sub, ROOK_STEPS)) return false;
            sub = (sub - ROOK_MASK[s]) & ROOK_MASK[s];
        } while (sub);
    }
    return true;
}
#endif

// Fills the magic slider lookup: masks, shifts and each square's segment of slider_attacks.
void init_magic_tables() {
    Bitboard* next = slider_attacks;
    for (Square s = 0; s < 64; ++s) {
        bishop_mask[s] = relevant_mask(s, BISHOP_STEPS);
        bishop_shift[s] = 64 - popcount(bishop_mask[s]);
        bishop_table[s] = next;
        fill_segment(s, bishop_mask[s], BISHOP_MAGIC[s], bishop_shift[s], next, BISHOP_STEPS);
        next += Bitboard(1) << popcount(bishop_mask[s]);
    }
    for (Square s = 0; s < 64; ++s) {
        rook_mask[s] = relevant_mask(s, ROOK_STEPS);
        // a8 and h8 (12 mask squares) and b8 and c8 (11) index half their segment.
        bool short_index = s == 56 || s == 57 || s == 58 || s == 63;
        rook_shift[s] = 64 - popcount(rook_mask[s]) + (short_index ? 1 : 0);
        rook_table[s] = next;
        fill_segment(s, rook_mask[s], ROOK_MAGIC[s], rook_shift[s], next, ROOK_STEPS);
        next += Bitboard(1) << popcount(rook_mask[s]);
    }
    assert(next == slider_attacks + 107648);
    assert(magic_lookups_agree());
}

}  // namespace

uint64_t Prng::next() {
    // Valid for k from 1 to 63 only, as k = 0 would shift by 64, which is undefined.
    auto rotl = [](uint64_t x, int k) { return (x << k) | (x >> (64 - k)); };
    // The order of these assignments is part of the generator: e takes the old a and b, each later
    // line still reads the old value of the variable that follows it, and d is built from the new
    // a.
    uint64_t e = a - rotl(b, 7);
    a = b ^ rotl(c, 13);
    b = c + rotl(d, 37);
    c = d + e;
    d = e + a;
    return d;
}

void init_bitboards() {
    if (tables_built) return;

    Prng rng = PRNG_SEED;
    for (Colour c = WHITE; c <= BLACK; ++c)
        for (PieceType p = PAWN; p <= KING; ++p)
            for (Square s = 0; s < 64; ++s) zobrist_piece[c][p][s] = rng.next();
    zobrist_turn = rng.next();
    for (int r = 0; r < 16; ++r) zobrist_castle[r] = rng.next();
    for (Square s = 0; s < 64; ++s) zobrist_ep[s] = rng.next();

    init_magic_tables();

    static constexpr Step KNIGHT_STEPS[8] = {{-2, -1}, {-2, 1}, {-1, -2}, {-1, 2}, {1, -2}, {1, 2}, {2, -1}, {2, 1}};
    static constexpr Step KING_STEPS[8] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 1}, {1, -1}, {1, 0}, {1, 1}};
    for (Square s = 0; s < 64; ++s) {
        knight_attacks[s] = king_attacks[s] = 0;
        for (int i = 0; i < 8; ++i) {
            int n = offset_square(s, KNIGHT_STEPS[i].dr, KNIGHT_STEPS[i].df);
            if (n >= 0) knight_attacks[s] |= square_bb(n);
            int k = offset_square(s, KING_STEPS[i].dr, KING_STEPS[i].df);
            if (k >= 0) king_attacks[s] |= square_bb(k);
        }
        for (Colour c = WHITE; c <= BLACK; ++c) {
            int dr = c == WHITE ? 1 : -1;
            pawn_attacks[c][s] = 0;
            for (int df = -1; df <= 1; df += 2) {
                int q = offset_square(s, dr, df);
                if (q >= 0) pawn_attacks[c][s] |= square_bb(q);
            }
        }
        bishop_rays[s] = bishop_table[s][0];
        rook_rays[s] = rook_table[s][0];
    }

    for (Square from = 0; from < 64; ++from) {
        for (Square to = 0; to < 64; ++to) between[from][to] = direction_ray[from][to] = 0;
        for (int d = 0; d < 8; ++d) {
            const Step& st = d < 4 ? BISHOP_STEPS[d] : ROOK_STEPS[d - 4];
            Bitboard ray = 0;
            for (int q = offset_square(from, st.dr, st.df); q >= 0; q = offset_square(q, st.dr, st.df)) {
                ray |= square_bb(q);
                between[from][q] = ray;
            }
            for (Bitboard b = ray; b; b &= b - 1) direction_ray[from][lsb(b)] = ray;
        }
    }

    for (int f = 0; f < 8; ++f) adjacent_files[f] = (f > 0 ? file_bb(f - 1) : 0) | (f < 7 ? file_bb(f + 1) : 0);
    for (int r = 0; r < 8; ++r) {
        ranks_ahead[WHITE][r] = r < 7 ? ~Bitboard(0) << (8 * (r + 1)) : 0;
        ranks_ahead[BLACK][r] = r > 0 ? ~Bitboard(0) >> (8 * (8 - r)) : 0;
    }

    for (Colour c = WHITE; c <= BLACK; ++c)
        for (Square s = 0; s < 64; ++s) {
            Bitboard ahead = ranks_ahead[c][rank_of(s)];
            file_ahead[c][s] = file_bb(file_of(s)) & ahead;
            attack_span[c][s] = adjacent_files[file_of(s)] & ahead;
            shield_zone[c][s] = king_attacks[s] & ahead;
        }

    tables_built = true;
}

void init_distance() {
    for (Square s1 = 0; s1 < 64; ++s1)
        for (Square s2 = 0; s2 < 64; ++s2) {
            int df = file_of(s1) - file_of(s2), dr = rank_of(s1) - rank_of(s2);
            df = df < 0 ? -df : df;
            dr = dr < 0 ? -dr : dr;
            king_steps[s1][s2] = df > dr ? df : dr;
        }
    // King homes: e1/b1 for White, e8/b8 for Black (b1 and b8 three files left of the king's home).
    for (Colour c = WHITE; c <= BLACK; ++c)
        for (Square s = 0; s < 64; ++s) {
            int d0 = king_steps[s][KING_HOME[c]], d1 = king_steps[s][KING_HOME[c] - 3];
            king_home_distance[c][s] = d0 < d1 ? d0 : d1;
        }
}

void print_bitboard(std::ostream& out, Bitboard b) {
    for (int r = 7; r >= 0; --r) {
        for (int f = 0; f < 8; ++f) out << ' ' << ((b & square_bb(r * 8 + f)) ? 'X' : '.');
        out << std::endl;
    }
}
