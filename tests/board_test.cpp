// Board core: attack tables, keys, piece-square table, make and unmake, draw test, record stack.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "board/psq.h"
#include "tests/board_util.h"

namespace {

// ---------------------------------------------------------------- attack tables and keys

// Slider attacks by walking the four rays of a rook (rook true) or a bishop from s.
Bitboard ray_walk(Square s, Bitboard occupancy, bool rook) {
    // Indexed by the bool itself: false picks the diagonal steps of a bishop, true the straight
    // steps of a rook. Each step is a rank change, then a file change.
    static constexpr int STEPS[2][4][2] = {{{1, 1}, {1, -1}, {-1, 1}, {-1, -1}}, {{1, 0}, {-1, 0}, {0, 1}, {0, -1}}};
    Bitboard result = 0;
    for (const auto& step : STEPS[rook]) {
        // Rank and file are stepped and bounded apart, so a ray ends at the h file instead of
        // running on to the a file of the next rank.
        for (int r = rank_of(s) + step[0], f = file_of(s) + step[1]; r >= 0 && r < 8 && f >= 0 && f < 8;
             r += step[0], f += step[1]) {
            // The square is added before the blocker test, so the first occupied square belongs to
            // the set, whatever its colour. A rook on d4 with d6 occupied gets d5 and d6, but not
            // d7.
            result |= square_bb(8 * r + f);
            if ((occupancy >> (8 * r + f)) & 1) break;
        }
    }
    return result;
}

// The pieces take 2 * 6 * 64 = 768 draws, so the turn key is draw 769, the 16 rights keys are 770
// to 785, and the 64 square keys end at 849. The literals pin the seed and generator, which the
// loops below share with the library and so cannot check on their own.
TEST(Keys, DrawsFollowTheSeedInTableOrder) {
    EXPECT_EQ(ZOBRIST_PIECE[WHITE][PAWN][0], 0xa23f7e2075fc0663ULL);  // draw 1
    EXPECT_EQ(ZOBRIST_TURN, 0x2293b4795151a4f1ULL);                   // draw 769
    EXPECT_EQ(ZOBRIST_EP[63], 0xa5f98f59c0ff2caeULL);                 // draw 849

    // Every one of the 849 draws in its place: pieces by colour, type, square; turn; rights; squares.
    Prng rng = PRNG_SEED;
    // Each call to next() advances the generator, so the loops must nest in exactly the order of
    // the draws. One draw out of place shifts all later ones, hence ASSERT, which stops at the
    // first difference.
    for (Colour c = WHITE; c <= BLACK; ++c)
        for (PieceType p = PAWN; p <= KING; ++p)
            for (Square s = 0; s < 64; ++s) ASSERT_EQ(ZOBRIST_PIECE[c][p][s], rng.next()) << c << ' ' << p << ' ' << s;
    ASSERT_EQ(ZOBRIST_TURN, rng.next());
    for (int r = 0; r < 16; ++r) ASSERT_EQ(ZOBRIST_CASTLE[r], rng.next()) << r;
    for (Square s = 0; s < 64; ++s) ASSERT_EQ(ZOBRIST_EP[s], rng.next()) << s;
    EXPECT_NE(ZOBRIST_CASTLE[0], 0u);
}

// The bytes of a table, to compare it whole.
template <class Table>
std::string bytes_of(const Table& table) {
    // Table is deduced as the whole array type, so sizeof gives the full size and not that of a
    // pointer. The length is passed explicitly because zero bytes in a table would otherwise end
    // the string.
    return std::string(reinterpret_cast<const char*>(&table), sizeof table);
}

// The tables are read-only outside their set-up, so what a second set-up may not do is change one: draw
// other keys, or move a slider segment.
TEST(Keys, SecondInitialisationChangesNothing) {
    // A lambda, so that the second call reads the tables anew. The first copy has to be taken
    // before init_bitboards runs again, or there would be nothing to compare with.
    const auto tables = [] {
        return bytes_of(ZOBRIST_PIECE) + bytes_of(ZOBRIST_TURN) + bytes_of(ZOBRIST_CASTLE) + bytes_of(ZOBRIST_EP) +
               bytes_of(KNIGHT_ATTACKS) + bytes_of(BETWEEN) + bytes_of(ROOK_TABLE) + bytes_of(BISHOP_TABLE);
    };
    const std::string first = tables();
    init_bitboards();
    EXPECT_EQ(tables(), first);
}

// Mask sizes and shifts by square: the four short-index rook squares fold their index.
TEST(SliderTables, MasksAndShiftsHaveTheirSizes) {
    for (Square s = 0; s < 64; ++s) {
        SCOPED_TRACE(square_to_string(s));
        const int f = file_of(s), r = rank_of(s);
        const bool edge_file = f == 0 || f == 7, edge_rank = r == 0 || r == 7;
        // The counts are those of masks without the last square of each ray. On d4 that is d2 d3
        // d5 d6 d7 and b4 c4 e4 f4 g4, 10 squares; a4 keeps 5 on its file and 6 on its rank, 11; a
        // corner keeps 6 and 6.
        const int rook_bits = edge_file && edge_rank ? 12 : edge_file || edge_rank ? 11 : 10;
        EXPECT_EQ(popcount(ROOK_MASK[s]), rook_bits);
        // These are a8, b8, c8 and h8. For a8 the shift is 64 - 12 + 1 = 53, which leaves 11 index
        // bits for 12 mask squares, so occupancies that land in the same slot must have the same
        // attack set.
        const int short_index = s == 56 || s == 57 || s == 58 || s == 63;
        EXPECT_EQ(ROOK_SHIFT[s], 64 - rook_bits + short_index);

        // Doubling the coordinates keeps the distance from the board's centre in whole numbers. d4
        // gives |6 - 7| = 1, c3 gives 3, b2 gives 5 and a1 gives 7; the corners then need their
        // own case, with 6 squares where the rest of the edge has 5.
        const int ring = std::max(std::abs(2 * f - 7), std::abs(2 * r - 7));  // 1 centre, 3, 5, 7 edge
        const bool corner = edge_file && edge_rank;
        const int bishop_bits = corner ? 6 : ring == 1 ? 9 : ring == 3 ? 7 : 5;
        EXPECT_EQ(popcount(BISHOP_MASK[s]), bishop_bits);
        EXPECT_EQ(BISHOP_SHIFT[s], 64 - bishop_bits);
        // The rays, unlike the masks, run to the board's edge, so they equal the walk over an
        // empty board.
        EXPECT_EQ(ROOK_RAYS[s], ray_walk(s, 0, true));
        EXPECT_EQ(BISHOP_RAYS[s], ray_walk(s, 0, false));
    }
    EXPECT_EQ(ROOK_MAGIC[0], 0x0080001020400080ULL);
    EXPECT_EQ(ROOK_MAGIC[56], 0x00fffcddfced714aULL);
}

// Every subset of every mask, with unrelated squares occupied as well, looks up the ray walk's set.
TEST(SliderTables, LookupEqualsRayWalkForEverySubset) {
    // A fixed seed, so that a failing occupancy comes up again on the next run.
    std::mt19937_64 rng(2024);
    for (Square s = 0; s < 64; ++s)
        for (bool rook : {false, true}) {
            const Bitboard mask = rook ? ROOK_MASK[s] : BISHOP_MASK[s];
            // Starting from the empty set needs a do loop, since the empty set is also the value
            // that ends it.
            Bitboard subset = 0;
            do {
                // The extra pieces stand outside the mask, which includes the last square of a
                // ray. A blocker there cannot shorten the ray, so a lookup that lets such bits
                // into its index is caught.
                const Bitboard occupancy = subset | (rng() & ~mask & ~square_bb(s));
                const Bitboard got = rook ? rook_attacks(s, occupancy) : bishop_attacks(s, occupancy);
                ASSERT_EQ(got, ray_walk(s, occupancy, rook))
                    << square_to_string(s) << (rook ? " rook " : " bishop ") << subset;
                // Steps to the next subset in ascending order, the borrow passing over the bits
                // outside the mask. With mask 101 in binary the values run 000, 001, 100, 101 and
                // then back to 000, so a mask of n bits gives 2^n rounds.
                subset = (subset - mask) & mask;
            } while (subset);
        }
}

// One table entry or lookup result beside the squares it should hold, written as text so that a
// failure reads as square names.
struct SetCase {
    const char* name;
    Bitboard got;
    // An owning string, because some rows build their expectation with square_list, whose
    // temporary result would be gone by the time the loop reads a bare pointer to it.
    std::string expected;
};

// BETWEEN leaves out its first square and holds its second, so the two orders of e1 and e4 give
// different sets. DIRECTION_RAY goes on to the edge of the board. Both are empty for equal squares
// and for pairs that share no line. The rows on the a and h files check that no set wraps round to
// the other side.
TEST(Tables, LineMasksAndLeapersAtTheirEdges) {
    // Squares count along the ranks from a1: the index is file + 8 * rank, so d4 is 3 + 8 * 3 =
    // 27.
    const Square a1 = 0, b1 = 1, c1 = 2, e1 = 4, g1 = 6, h1 = 7, a2 = 8, d4 = 27, e4 = 28, d5 = 35, h7 = 55, a8 = 56,
                 e8 = 60, g8 = 62, h8 = 63, c3 = 18;
    // clang-format off
    const SetCase cases[] = {
        {"BETWEEN a1 a1", BETWEEN[a1][a1], ""},
        {"DIRECTION_RAY d4 d4", DIRECTION_RAY[d4][d4], ""},
        {"BETWEEN b1 c3 (knight step)", BETWEEN[b1][c3], ""},
        {"BETWEEN a1 h8", BETWEEN[a1][h8], "b2 c3 d4 e5 f6 g7 h8"},
        {"BETWEEN e1 e4", BETWEEN[e1][e4], "e2 e3 e4"},
        {"BETWEEN e4 e1", BETWEEN[e4][e1], "e1 e2 e3"},
        {"DIRECTION_RAY e1 e4", DIRECTION_RAY[e1][e4], "e2 e3 e4 e5 e6 e7 e8"},
        {"DIRECTION_RAY d4 c3", DIRECTION_RAY[d4][c3], "a1 b2 c3"},
        {"ADJACENT_FILES a", ADJACENT_FILES[0], "b1 b2 b3 b4 b5 b6 b7 b8"},
        {"ADJACENT_FILES h", ADJACENT_FILES[7], "g1 g2 g3 g4 g5 g6 g7 g8"},
        {"FILE_AHEAD white e8", FILE_AHEAD[WHITE][e8], ""},
        {"FILE_AHEAD black e8", FILE_AHEAD[BLACK][e8], "e1 e2 e3 e4 e5 e6 e7"},
        {"ATTACK_SPAN white a2", ATTACK_SPAN[WHITE][a2], "b3 b4 b5 b6 b7 b8"},
        {"ATTACK_SPAN black d5", ATTACK_SPAN[BLACK][d5], "c1 e1 c2 e2 c3 e3 c4 e4"},
        {"SHIELD_ZONE white g1", SHIELD_ZONE[WHITE][g1], "f2 g2 h2"},
        {"SHIELD_ZONE white a1", SHIELD_ZONE[WHITE][a1], "a2 b2"},
        {"SHIELD_ZONE black g8", SHIELD_ZONE[BLACK][g8], "f7 g7 h7"},
        {"SHIELD_ZONE white e8", SHIELD_ZONE[WHITE][e8], ""},
        {"PAWN_ATTACKS white a2", PAWN_ATTACKS[WHITE][a2], "b3"},
        {"PAWN_ATTACKS black h7", PAWN_ATTACKS[BLACK][h7], "g6"},
        {"PAWN_ATTACKS white c1", PAWN_ATTACKS[WHITE][c1], "b2 d2"},
        {"PAWN_ATTACKS white h8", PAWN_ATTACKS[WHITE][h8], ""},
        {"PAWN_ATTACKS black c1", PAWN_ATTACKS[BLACK][c1], ""},
        {"KNIGHT_ATTACKS a1", KNIGHT_ATTACKS[a1], "c2 b3"},
        {"KING_ATTACKS a1", KING_ATTACKS[a1], "b1 a2 b2"},
        {"KING_ATTACKS h1", KING_ATTACKS[h1], "g1 g2 h2"},
        {"rook d4 {d6 f4 d1}", rook_attacks(d4, squares("d6 f4 d1")), "d1 d2 d3 a4 b4 c4 e4 f4 d5 d6"},
        {"bishop c1 {d2}", bishop_attacks(c1, squares("d2")), "b2 d2 a3"},
        {"rook a1 with a8 and h1 taken", rook_attacks(a1, squares("a8 h1")), square_list(ROOK_RAYS[a1])},
        {"queen e4 {e5}", queen_attacks(e4, squares("e5")),
         square_list(rook_attacks(e4, squares("e5")) | bishop_attacks(e4, 0))},
        {"attacks_from pawn", attacks_from(PAWN, e4, 0), ""},
        {"attacks_from king e1", attacks_from(KING, e1, ~Bitboard(0)), "d1 f1 d2 e2 f2"},
        {"attacks_from knight a8", attacks_from(KNIGHT, a8, 0), "c7 b6"},
        {"attacks_from no piece", attacks_from(NO_PIECE, e4, 0), ""},
    };
    // clang-format on
    for (const SetCase& row : cases) EXPECT_EQ(square_list(row.got), square_list(squares(row.expected))) << row.name;
    // Fourteen with a8 and h1, where the mask of the same square has twelve.
    EXPECT_EQ(popcount(ROOK_RAYS[a1]), 14);
}

// BETWEEN is the ray from from cut at to: its mirror image from to differs only by the end squares.
TEST(Tables, BetweenAndDirectionRayAgree) {
    for (Square from = 0; from < 64; ++from)
        for (Square to = 0; to < 64; ++to) {
            const Bitboard between = BETWEEN[from][to];
            // Since BETWEEN holds its second square, even neighbours on a line give a set that is
            // not empty: e1 to e2 gives e2. An empty set therefore means that the squares are
            // equal or share no line, and the ray must be empty as well.
            if (!between) {
                EXPECT_EQ(DIRECTION_RAY[from][to], 0u) << from << ' ' << to;
                continue;
            }
            // From e1 to e4 the set is e2 e3 e4, and from e4 to e1 it is e1 e2 e3. With the end
            // square removed from each, both leave e2 e3.
            ASSERT_EQ(between & ~square_bb(to), BETWEEN[to][from] & ~square_bb(from)) << from << ' ' << to;
            ASSERT_EQ(DIRECTION_RAY[from][to] & between, between);
            ASSERT_TRUE((DIRECTION_RAY[from][to] >> to) & 1);
            ASSERT_FALSE((DIRECTION_RAY[from][to] >> from) & 1);
        }
}

TEST(Tables, Distances) {
    // The two wings are not mirror images: h1 is 3 for White while a8 is 1 for Black. A value for
    // one wing therefore cannot be taken over for the other. d4 is three ranks from White's first
    // rank and four from Black's.
    const struct {
        Colour c;
        const char* square;
        int expected;
    } cases[] = {{WHITE, "c1", 1}, {WHITE, "h1", 3}, {WHITE, "d4", 3}, {WHITE, "a8", 7},
                 {BLACK, "a8", 1}, {BLACK, "d4", 4}, {BLACK, "h1", 7}, {WHITE, "e1", 0}};
    // lsb turns the one-square set back into a square index, so each row must name exactly one
    // square.
    for (const auto& row : cases)
        EXPECT_EQ(KING_HOME_DISTANCE[row.c][lsb(squares(row.square))], row.expected) << row.c << ' ' << row.square;
    EXPECT_EQ(distance(0, 63), 7);
    EXPECT_EQ(distance(27, 27), 0);
    // The distance is the larger of the file and rank differences. Square 17 is b3, one file and
    // two ranks from a1, which gives 2.
    EXPECT_EQ(distance(0, 17), 2);
}

TEST(BitCounts, PopcountAndLoopAgree) {
    std::mt19937_64 rng(7);
    EXPECT_EQ(popcount(0), 0);
    EXPECT_EQ(popcount_loop(0), 0);
    EXPECT_EQ(popcount(~Bitboard(0)), 64);
    EXPECT_EQ(popcount_loop(~Bitboard(0)), 64);
    // The three kinds of word differ in density: a plain draw sets about 32 bits, the AND of three
    // draws about 8, and the OR of two about 48.
    for (int i = 0; i < 10000; ++i) {
        // Sparse and dense sets alike.
        const Bitboard b = i % 3 == 0 ? rng() : i % 3 == 1 ? rng() & rng() & rng() : rng() | rng();
        // Counted bit by bit here, so that the two functions are held to an independent result and
        // not just to each other.
        int bits = 0;
        for (Square s = 0; s < 64; ++s) bits += int((b >> s) & 1);
        ASSERT_EQ(popcount(b), bits) << b;
        ASSERT_EQ(popcount_loop(b), bits) << b;
    }
}

TEST(BitCounts, PrintBitboardWritesRankEightFirst) {
    std::ostringstream out;
    // a1 and h8 change places when the board is turned by half, so those two alone would not show
    // such a turn. e4 would move to d5 and does.
    print_bitboard(out, squares("a1 h8 e4"));
    EXPECT_EQ(out.str(),
              " . . . . . . . X\n"
              " . . . . . . . .\n"
              " . . . . . . . .\n"
              " . . . . . . . .\n"
              " . . . . X . . .\n"
              " . . . . . . . .\n"
              " . . . . . . . .\n"
              " X . . . . . . .\n");
}

// ---------------------------------------------------------------- piece-square table

TEST(PieceSquare, CheckValues) {
    const struct {
        PieceType p;
        const char* square;
        ScorePair expected;
    } cases[] = {
        {PAWN, "e4", {110, 100}},   {PAWN, "d3", {100, 100}},   {PAWN, "e5", {100, 100}},   {PAWN, "c4", {85, 100}},
        {PAWN, "a2", {70, 100}},    {PAWN, "h7", {70, 100}},    {KNIGHT, "b1", {295, 305}}, {KNIGHT, "a1", {285, 295}},
        {KNIGHT, "e4", {340, 335}}, {KNIGHT, "d5", {345, 335}}, {KNIGHT, "d6", {345, 330}}, {BISHOP, "c1", {309, 316}},
        {BISHOP, "a1", {307, 307}}, {BISHOP, "d4", {333, 331}}, {BISHOP, "b2", {325, 319}}, {ROOK, "a1", {540, 549}},
        {ROOK, "d1", {552, 549}},   {ROOK, "d7", {560, 557}},   {QUEEN, "d1", {995, 992}},  {QUEEN, "e4", {1000, 1008}},
        {QUEEN, "a8", {1000, 976}}, {KING, "e1", {10, -24}},    {KING, "g1", {50, -48}},    {KING, "b1", {50, -48}},
        {KING, "c1", {30, -36}},    {KING, "e4", {-30, 24}},    {KING, "a8", {-40, -72}},
    };
    for (const auto& row : cases) {
        // PSQ has no colour index; its squares are seen from White's side, and a Black piece reads
        // the entry of the square mirrored over the ranks.
        const ScorePair v = PSQ[row.p][lsb(squares(row.square))];
        EXPECT_EQ(v.op, row.expected.op) << row.p << ' ' << row.square;
        EXPECT_EQ(v.eg, row.expected.eg) << row.p << ' ' << row.square;
    }
    for (PieceType p = PAWN; p <= KING; ++p)
        for (Square s = 0; s < 64; ++s) {
            // s ^ 7 flips the file and keeps the rank: e4 is 28 and 28 ^ 7 = 27 is d4. The
            // symmetry extends each row above to its mirror square, so the b1 and g1 rows for the
            // king have to agree.
            ASSERT_EQ(PSQ[p][s].op, PSQ[p][s ^ 7].op) << p << ' ' << s;
            ASSERT_EQ(PSQ[p][s].eg, PSQ[p][s ^ 7].eg) << p << ' ' << s;
        }
}

TEST(PieceSquare, StartPositionSums) {
    const auto pos = position_from("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    // Both sides reach the same sums, since the start position is its own mirror image over the
    // ranks.
    for (Colour c = WHITE; c <= BLACK; ++c) {
        // The pieces give 3283, the king on e1 adds 10 and the eight pawns add 650.
        EXPECT_EQ(pos->cur->psq[c].op, 3943);
        // Here the pieces give 3332 and the pawns 8 * 100 = 800, and the king on e1 takes off 24.
        EXPECT_EQ(pos->cur->psq[c].eg, 4108);
        // The opening values of the pieces without pawns and king: 2 * 295 + 2 * 309 + 2 * 540 +
        // 995 = 3283.
        EXPECT_EQ(pos->cur->piece_material[c], 3283);
    }
    // A Black king on g8 reads the g1 entry.
    const auto kings = position_from("6k1/8/8/8/8/8/8/K7 w - - 0 1");
    // g8 is 62 and 62 ^ 56 = 6 is g1, so the pair is {50, -48} as for a White king there.
    EXPECT_EQ(kings->cur->psq[BLACK].op, 50);
    EXPECT_EQ(kings->cur->psq[BLACK].eg, -48);
    EXPECT_EQ(kings->cur->piece_material[BLACK], 0);
}

// ---------------------------------------------------------------- make and unmake

struct PlayCase {
    const char* fen;
    const char* move;
    const char* after;  // get_fen after the move: board, side, rights, en-passant square, counters
    PieceType captured;
};

// Every kind of move: the record afterwards equals a fresh set-up of the resulting FEN in keys,
// sums, rights and derived sets, and undo gives back every board array and the record pointer.
TEST(PlayUndo, EveryKindOfMoveRoundTrips) {
    // Both colours start from counters 2 and 5, so that a reset shows as 0, a quiet move as 3, and
    // a move by Black raises the move number to 6.
    const char* const castles = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 2 5";
    const char* const castles_b = "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 2 5";
    // The rows also settle the finer rules. A double push notes its square even when no pawn can
    // take there. A rook that takes a rook on its home square ends a right of each side, so h1h8
    // turns KQkq into Qq, while the rook on a2 moves without touching any right.
    const PlayCase cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "g1f3",
         "rnbqkbnr/pppppppp/8/8/8/5N2/PPPPPPPP/RNBQKB1R b KQkq - 1 1", NO_PIECE},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e2e4",
         "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", NO_PIECE},
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", "e7e6",
         "rnbqkbnr/pppp1ppp/4p3/8/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2", NO_PIECE},
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", "d7d5",
         "rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 2", NO_PIECE},
        {"rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 2", "e4d5",
         "rnbqkbnr/ppp1pppp/8/3P4/8/8/PPPP1PPP/RNBQKBNR b KQkq - 0 2", PAWN},
        {"4k3/8/8/3p4/8/2N5/8/4K3 w - - 5 30", "c3d5", "4k3/8/8/3N4/8/8/8/4K3 b - - 0 30", PAWN},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 3 10", "e5d6", "4k3/8/3P4/8/8/8/8/4K3 b - - 0 10", NO_PIECE},
        {"4k3/8/8/8/3Pp3/8/8/4K3 b - d3 0 20", "e4d3", "4k3/8/8/8/8/3p4/8/4K3 w - - 0 21", NO_PIECE},
        {castles, "e1g1", "r3k2r/8/8/8/8/8/8/R4RK1 b kq - 3 5", NO_PIECE},
        {castles, "e1c1", "r3k2r/8/8/8/8/8/8/2KR3R b kq - 3 5", NO_PIECE},
        {castles_b, "e8g8", "r4rk1/8/8/8/8/8/8/R3K2R w KQ - 3 6", NO_PIECE},
        {castles_b, "e8c8", "2kr3r/8/8/8/8/8/8/R3K2R w KQ - 3 6", NO_PIECE},
        {castles, "a1b1", "r3k2r/8/8/8/8/8/8/1R2K2R b Kkq - 3 5", NO_PIECE},
        {castles, "h1h2", "r3k2r/8/8/8/8/8/7R/R3K3 b Qkq - 3 5", NO_PIECE},
        {castles, "e1f1", "r3k2r/8/8/8/8/8/8/R4K1R b kq - 3 5", NO_PIECE},
        {castles, "h1h8", "r3k2R/8/8/8/8/8/8/R3K3 b Qq - 0 5", ROOK},
        {castles, "a1a8", "R3k2r/8/8/8/8/8/8/4K2R b Kk - 0 5", ROOK},
        {castles_b, "a8a1", "4k2r/8/8/8/8/8/8/r3K2R w Kk - 0 6", ROOK},
        {"r3k2r/8/8/8/8/8/R7/R3K2R w KQkq - 2 5", "a2a3", "r3k2r/8/8/8/8/R7/8/R3K2R b KQkq - 3 5", NO_PIECE},
        {"n3k2r/8/8/8/8/8/8/R3K2R w KQk - 0 5", "a1a8", "R3k2r/8/8/8/8/8/8/4K2R b Kk - 0 5", KNIGHT},
        {"8/1P2k3/8/8/8/8/8/4K3 w - - 7 40", "b7b8q", "1Q6/4k3/8/8/8/8/8/4K3 b - - 0 40", NO_PIECE},
        {"8/1P2k3/8/8/8/8/8/4K3 w - - 7 40", "b7b8n", "1N6/4k3/8/8/8/8/8/4K3 b - - 0 40", NO_PIECE},
        {"8/1P2k3/8/8/8/8/8/4K3 w - - 7 40", "b7b8r", "1R6/4k3/8/8/8/8/8/4K3 b - - 0 40", NO_PIECE},
        {"8/1P2k3/8/8/8/8/8/4K3 w - - 7 40", "b7b8b", "1B6/4k3/8/8/8/8/8/4K3 b - - 0 40", NO_PIECE},
        {"r3k3/1P6/8/8/8/8/8/4K3 w q - 0 40", "b7a8q", "Q3k3/8/8/8/8/8/8/4K3 b - - 0 40", ROOK},
        {"r3k3/1P6/8/8/8/8/8/4K3 w q - 0 40", "b7a8n", "N3k3/8/8/8/8/8/8/4K3 b - - 0 40", ROOK},
        {"r3k3/1P6/8/8/8/8/8/4K3 w q - 0 40", "b7a8r", "R3k3/8/8/8/8/8/8/4K3 b - - 0 40", ROOK},
        {"r3k3/1P6/8/8/8/8/8/4K3 w q - 0 40", "b7a8b", "B3k3/8/8/8/8/8/8/4K3 b - - 0 40", ROOK},
        {"4k3/8/8/8/8/8/6p1/4K2R b K - 0 40", "g2h1q", "4k3/8/8/8/8/8/8/4K2q w - - 0 41", ROOK},
    };
    for (const PlayCase& row : cases) {
        SCOPED_TRACE(std::string(row.fen) + " " + row.move);
        const auto pos = position_from(row.fen);
        // Taken before the move, since play changes the board in place.
        const BoardSnapshot before(*pos);
        const Move m = legal_move(*pos, row.move);
        // A failed search gives 0, which play would accept as the null move, so the test has to
        // stop here.
        ASSERT_NE(m, 0);
        pos->play(m);
        EXPECT_EQ(pos->get_fen(), row.after);
        // The en-passant rows expect NO_PIECE: the taken pawn is not noted in this field, so undo
        // has to put it back without its help.
        EXPECT_EQ(pos->cur->captured, row.captured);
        EXPECT_EQ(pos->cur->last_move, m);
        EXPECT_EQ(broken_invariant(*pos), "");

        // The incremental record equals the record a fresh set-up builds for the same position.
        const auto fresh = position_from(row.after);
        // A position set from text has no move behind it, so the two fields that describe the last
        // move are filled in by hand. The other fields are compared as set-up made them.
        PlyState expected = *fresh->cur;
        expected.captured = pos->cur->captured;
        expected.last_move = m;
        EXPECT_TRUE(same_record(*pos->cur, expected));
        // Unlike cur->key, this key also covers the rights and the en-passant square.
        EXPECT_EQ(pos->full_key(), fresh->full_key());

        pos->undo();
        EXPECT_EQ(before.differs(*pos), "");
        EXPECT_EQ(broken_invariant(*pos), "");
    }
}

TEST(PlayUndo, NullMoveFlipsTheSideOnly) {
    const auto pos = position_from("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 4 1");
    const BoardSnapshot before(*pos);
    // A copy of the record, because play moves cur on to another one.
    const PlyState prev = *pos->cur;
    pos->play(0);
    EXPECT_EQ(pos->turn, WHITE);
    // Black passes here, so the move number goes up as after any Black move, and the fifty-move
    // counter goes from 4 to 5.
    EXPECT_EQ(pos->fullmove, 2);
    EXPECT_EQ(pos->cur->ep, NO_SQUARE);
    EXPECT_EQ(pos->cur->rule50, 5);
    EXPECT_EQ(pos->cur->castling, prev.castling);
    // The XOR of two keys leaves just what changed. The en-passant square e3 is dropped as well,
    // but it is no part of this key, so the turn key is all that remains.
    EXPECT_EQ(pos->cur->key ^ prev.key, ZOBRIST_TURN);
    EXPECT_EQ(pos->cur->pawn_key ^ prev.pawn_key, ZOBRIST_TURN);
    EXPECT_EQ(pos->cur->last_move, 0);
    EXPECT_EQ(broken_invariant(*pos), "");
    pos->undo();
    EXPECT_EQ(before.differs(*pos), "");
}

TEST(PlayUndo, DoublePushRecordsItsSquareInTheTableKeyOnly) {
    const auto pos = position_from("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    play_moves(*pos, "e2e4");
    // e3 is 4 + 8 * 2 = 20, the square the pawn passed over and not the one it stands on.
    EXPECT_EQ(pos->cur->ep, 20);
    const auto without = position_from("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1");
    EXPECT_EQ(pos->cur->key, without->cur->key);
    EXPECT_NE(pos->full_key(), without->full_key());
    // The rights are equal in both positions and cancel out, which leaves the key of e3 alone.
    EXPECT_EQ(pos->full_key() ^ without->full_key(), ZOBRIST_EP[20]);
    play_moves(*pos, "g8f6");
    EXPECT_EQ(pos->cur->ep, NO_SQUARE);
    // No rights still add their own key.
    const auto bare = position_from("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    EXPECT_EQ(bare->full_key(), bare->cur->key ^ ZOBRIST_CASTLE[0]);
}

TEST(PlayUndo, UndoAtTheFirstRecordChangesNothing) {
    // Black to move and counters other than 0 and 1, so that an undo which still flipped the turn
    // or lowered the move number would show in the snapshot.
    const auto pos = position_from("r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 2 5");
    const BoardSnapshot before(*pos);
    pos->undo();
    EXPECT_EQ(before.differs(*pos), "");
    EXPECT_EQ(pos->cur, pos->states);
}

// Seeded random play from varied positions, null moves included: every invariant after each move,
// the key predicted before it, and each take-back restores the exact board and record.
TEST(PlayUndo, RandomPlayKeepsEveryInvariant) {
    const char* const starts[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1",
        "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
        "8/3k4/8/2pP4/8/8/8/4K2R w K c6 0 1",
    };
    std::mt19937_64 rng(99);
    int moves_played = 0;
    int exact_keys = 0;
    for (int game = 0; game < 60; ++game) {
        // The 6 must equal the number of starts; with 60 games each one is played ten times, along
        // different random lines.
        const auto pos = position_from(starts[game % 6]);
        std::vector<BoardSnapshot> history;
        for (int ply = 0; ply < 120; ++ply) {
            Move list[MAX_MOVES];
            Move* end = gen_legal_moves(*pos, list);
            // An empty list means mate or stalemate. The exit must come before the pick below,
            // which would otherwise take a remainder by zero.
            if (end == list || pos->is_draw()) break;
            // No null move while in check: it would leave the king attacked with the other side to
            // move, which the last assertion of the loop forbids.
            const bool null_move = !pos->cur->checkers && rng() % 16 == 0;
            const Move m = null_move ? Move(0) : list[rng() % uint64_t(end - list)];
            history.emplace_back(*pos);
            // The prediction and the old rights are both read before play, which replaces the
            // record they come from.
            const uint64_t predicted = pos->key_after(m);
            const int rights = pos->cur->castling;
            pos->play(m);
            ++moves_played;
            const std::string fault = broken_invariant(*pos);
            ASSERT_EQ(fault, "") << "after " << move_to_string(m) << " reaching " << pos->get_fen();
            // The predicted key is exact for all moves but those its contract names.
            const bool exact = pos->cur->castling == rights && pos->cur->ep == NO_SQUARE &&
                               move_kind(m) != MOVE_EN_PASSANT && move_kind(m) != MOVE_PROMOTION;
            // The conditions leave out moves that change rights, double pushes, en-passant
            // captures and promotions. A move that merely clears an earlier en-passant square
            // stays in, so key_after has to account for that itself.
            if (exact) {
                ASSERT_EQ(pos->full_key(), predicted) << "key_after " << move_to_string(m);
                ++exact_keys;
            }
            // After play the turn belongs to the opponent, so turn ^ 1 is the side that has just
            // moved.
            ASSERT_EQ(pos->king_attackers(pos->turn ^ 1), 0u) << "mover left in check: " << pos->get_fen();
        }
        // Each snapshot was taken before its move, so the newest one describes the board after one
        // undo. Working from the back checks each step of the way and not just the start.
        while (!history.empty()) {
            pos->undo();
            ASSERT_EQ(history.back().differs(*pos), "") << pos->get_fen();
            ASSERT_EQ(broken_invariant(*pos), "");
            history.pop_back();
        }
    }
    // Of at most 60 * 120 = 7200 moves, these floors make sure that early exits or skipped key
    // checks have not left the test with little to do.
    EXPECT_GT(moves_played, 3000);
    EXPECT_GT(exact_keys, 3000);
}

// ---------------------------------------------------------------- derived sets

// Which of the two lone-blocker sets a row asks for.
using BlockerSet = Bitboard (Position::*)(Colour) const;
// Pointers to const member functions, so that a row can name the set it wants and one loop serves
// both.
constexpr BlockerSet PINNED = &Position::pinned_pieces;
constexpr BlockerSet DISCOVERERS = &Position::discovered_check_candidates;

struct BlockerCase {
    const char* fen;
    BlockerSet set;
    Colour colour;
    const char* expected;
};

TEST(DerivedSets, PinnedPiecesAndDiscoveredCheckCandidates) {
    // A pinned piece stands alone between its own king and an enemy slider; a discoverer stands
    // alone between a slider of its own side and the enemy king. A second piece of either colour
    // on the line empties the set, as the rows with two blockers show.
    const BlockerCase cases[] = {
        {"k3r3/8/8/8/8/8/4N3/4K3 w - - 0 1", PINNED, WHITE, "e2"},
        {"k3r3/8/8/8/8/4B3/4N3/4K3 w - - 0 1", PINNED, WHITE, ""},
        {"k3r3/8/8/8/8/4b3/4N3/4K3 w - - 0 1", PINNED, WHITE, ""},
        {"7K/8/8/8/8/8/8/R1B1k3 w - - 0 1", DISCOVERERS, WHITE, "c1"},
        {"7K/8/8/8/8/8/8/R1Bnk3 w - - 0 1", DISCOVERERS, WHITE, ""},
        // Any piece may be the lone blocker: a pawn, or the own king of a discovered check.
        {"8/8/8/8/k2P3R/8/8/7K w - - 0 1", DISCOVERERS, WHITE, "d4"},
        {"8/8/8/8/R1K4k/8/8/8 w - - 0 1", DISCOVERERS, WHITE, "c4"},
        // A checking slider with nothing between pins nothing.
        {"q6k/8/8/8/8/8/8/K6R w - - 0 1", PINNED, WHITE, ""},
        // A lone blocker of the other colour joins neither set.
        {"7k/6p1/8/8/8/8/1B6/K7 w - - 0 1", PINNED, BLACK, "g7"},
        {"7k/6p1/8/8/8/8/1B6/K7 w - - 0 1", DISCOVERERS, WHITE, ""},
        // A queen pins along a diagonal and a rook along a file at once.
        {"k2r4/8/8/8/q7/8/2NB4/3K4 w - - 0 1", PINNED, WHITE, "c2 d2"},
    };
    for (const BlockerCase& row : cases) {
        const auto pos = position_from(row.fen);
        // The parentheses round the .* expression are needed, because a call binds more tightly
        // than .* does.
        EXPECT_EQ(square_list(((*pos).*row.set)(row.colour)), square_list(squares(row.expected)))
            << row.fen << (row.set == PINNED ? " pinned" : " discoverers");
    }
}

TEST(DerivedSets, AttackSetsBySide) {
    const auto pos = position_from("4k3/p7/8/8/8/8/P6P/3QK3 w - - 0 1");
    // There is no queen entry: a queen counts in the bishop set with its diagonals and in the rook
    // set with its lines. White has no bishop or rook here, so both sets come from the queen on
    // d1.
    const Bitboard* white = pos->cur->attacks[WHITE];
    EXPECT_EQ(square_list(white[PAWN]), square_list(squares("b3 g3")));
    EXPECT_EQ(square_list(pos->cur->attacks[BLACK][PAWN]), "b6");
    EXPECT_EQ(square_list(white[BISHOP]), square_list(squares("c2 b3 a4 e2 f3 g4 h5")));
    // e1 holds White's own king and is still in the set: attack sets include squares of the own
    // side, which are thereby marked as defended.
    EXPECT_EQ(square_list(white[ROOK]), square_list(squares("a1 b1 c1 e1 d2 d3 d4 d5 d6 d7 d8")));
    EXPECT_EQ(square_list(white[KING]), square_list(squares("d1 f1 d2 e2 f2")));
    EXPECT_EQ(white[ALL_ATTACKS], white[PAWN] | white[KNIGHT] | white[BISHOP] | white[ROOK] | white[KING]);
    // White is to move, so attacked is the full set of Black, the side not to move.
    EXPECT_EQ(pos->cur->attacked, pos->cur->attacks[BLACK][ALL_ATTACKS]);
    // The checkers of a double check: knight and rook.
    const auto check = position_from("4r2k/8/8/8/8/3n4/8/4K3 w - - 0 1");
    EXPECT_EQ(square_list(check->cur->checkers), square_list(squares("d3 e8")));
}

// ---------------------------------------------------------------- draws and the record stack

struct DrawCase {
    const char* fen;
    // Moves in coordinate text, with 0000 for the null move; an empty text tests the position as
    // it was set up.
    const char* moves;
    bool draw;
};

TEST(Draws, RepetitionFiftyMovesAndMaterial) {
    const char* const start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
    // One earlier occurrence is enough for a draw, so the start position counts when it comes back
    // after four plies. The fifty-move limit is reached at 100 plies: 98 and two quiet moves draw,
    // 99 does not. It holds even in the row where Black is already mated. By material, bare kings
    // and at most one minor piece a side draw, while two minor pieces on one side do not.
    const DrawCase cases[] = {
        {start, "g1f3 g8f6 f3g1 f6g8", true},
        {start, "g1f3 g8f6 f3g1", false},
        {start, "g1f3 g8f6 f3g1 f6g8 b1c3", false},
        {start, "g1f3 g8f6 f3g1 f6g8 b1c3 b8c6 c3b1 c6b8", true},
        // Castling rights and en-passant squares differ, yet the positions count as the same.
        {start, "e2e4 e7e5 e1e2 e8e7 e2e1 e7e8", true},
        // Two plies back is never compared, four is.
        {start, "0000 0000", false},
        {start, "g1f3 0000 f3g1 0000", true},
        // A repetition of the set-up position counts; the counter from the FEN only bounds the walk.
        {"4k3/8/8/8/8/8/8/R3K3 w - - 20 40", "a1a2 e8d8 a2a1 d8e8", true},
        {"4k3/8/8/8/8/8/8/R3K3 w - - 99 80", "", false},
        {"4k3/8/8/8/8/8/8/R3K3 w - - 100 80", "", true},
        {"k7/1Q6/1K6/8/8/8/8/8 b - - 100 80", "", true},
        {"4k3/8/8/8/8/8/8/R3K3 w - - 98 80", "a1a2", false},
        {"4k3/8/8/8/8/8/8/R3K3 w - - 98 80", "a1a2 e8d8", true},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", "", true},
        {"4k3/8/8/8/8/8/8/4KN2 w - - 0 1", "", true},
        {"4kb2/8/8/8/8/8/8/4KB2 w - - 0 1", "", true},
        {"4kb2/8/8/8/8/8/8/4K1B1 w - - 0 1", "", true},
        {"4kb2/8/8/8/8/8/8/4KN2 w - - 0 1", "", true},
        {"4k3/8/8/8/8/8/8/4KNN1 w - - 0 1", "", false},
        {"4k3/8/8/8/8/8/8/4KBN1 w - - 0 1", "", false},
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", "", false},
        {"4k3/8/8/8/8/8/8/4KR2 w - - 0 1", "", false},
        {"4k3/8/8/8/8/8/8/3QK3 w - - 0 1", "", false},
    };
    for (const DrawCase& row : cases) {
        const auto pos = position_from(row.fen);
        // A failed assertion inside the helper returns from the helper alone, so the draw test
        // below would still run on the position reached so far.
        play_moves(*pos, row.moves);
        EXPECT_EQ(pos->is_draw(), row.draw) << row.fen << " / " << row.moves;
    }
}

// A counter from the FEN that reaches past the set-up does not send the repetition walk below
// the first record: only the records played since count.
TEST(Draws, RepetitionWalkStopsAtTheFirstRecord) {
    // Under the address sanitizer a read below the first record lands outside the heap block.
    const auto pos = position_from("4k3/8/8/8/8/8/8/R3K3 w - - 90 40");
    // The counter now stands at 92 while just two earlier records exist, so the walk has to be
    // bounded by the records as well as by the counter.
    play_moves(*pos, "a1a2 e8d8");
    EXPECT_FALSE(pos->is_draw());
    play_moves(*pos, "a2a1 d8e8");
    EXPECT_TRUE(pos->is_draw());
    // 90 from the text and four quiet moves; the repetition alone made the draw, as 94 is below
    // 100.
    EXPECT_EQ(pos->cur->rule50, 94);
}

// A long game trimmed after every move keeps the last records in order, and the repetition test,
// the invariants and take-backs work on what is kept.
TEST(RecordStack, CompactionKeepsTheLatestRecords) {
    const auto pos = position_from("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    // Four moves that lead back to the start position, which keeps cycle[ply % 4] legal however
    // long the game runs.
    const char* const cycle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    // Begins with the key of the set-up, so that keys[n] is the key after n plies, whatever the
    // stack has dropped.
    std::vector<uint64_t> keys{pos->cur->key};
    for (int ply = 0; ply < 3 * MAX_PLIES; ++ply) {
        play_moves(*pos, cycle[ply % 4]);
        pos->compact_history();
        keys.push_back(pos->cur->key);
        ASSERT_LE(pos->ply_count(), GAME_PLIES_LIMIT);
        // Room for n more plies means that ply_count() + n stays below MAX_PLIES. At the limit
        // this is GAME_PLIES_LIMIT + MAX_PLIES - GAME_PLIES_LIMIT - 1 = MAX_PLIES - 1, which just
        // fits.
        ASSERT_TRUE(pos->has_room(MAX_PLIES - GAME_PLIES_LIMIT - 1));
    }
    EXPECT_EQ(broken_invariant(*pos), "");
    EXPECT_TRUE(pos->is_draw());
    // One more record than plies, since the first record belongs to the position before any kept
    // move.
    const int kept_records = pos->ply_count() + 1;
    EXPECT_GE(kept_records, GAME_PLIES_KEPT);
    // The kept records must be the tail of the full list. With 5 kept out of 13 keys, states[0]
    // would match keys[8] and states[4] would match keys[12].
    for (int i = 0; i < kept_records; ++i) ASSERT_EQ(pos->states[i].key, keys[keys.size() - kept_records + i]) << i;
    // The number rises once for two plies, from 1, and trimming the records must not change it.
    EXPECT_EQ(pos->fullmove, 1 + 3 * MAX_PLIES / 2);

    // Take everything back that is kept; the first record then stays put.
    while (pos->cur != pos->states) {
        pos->undo();
        ASSERT_EQ(broken_invariant(*pos), "");
    }
    // Taken once cur has reached the bottom of the stack, where a further undo has no earlier
    // record to return to.
    const BoardSnapshot first(*pos);
    pos->undo();
    EXPECT_EQ(first.differs(*pos), "");
}

TEST(RecordStack, RoomIsCountedFromTheCurrentRecord) {
    const auto pos = position_from("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    EXPECT_EQ(pos->ply_count(), 0);
    // The stack holds MAX_PLIES records and the set-up already uses one, which leaves MAX_PLIES -
    // 1 for moves.
    EXPECT_TRUE(pos->has_room(MAX_PLIES - 1));
    EXPECT_FALSE(pos->has_room(MAX_PLIES));
    play_moves(*pos, "a1a2 e8d8");
    EXPECT_EQ(pos->ply_count(), 2);
    // Two moves and the set-up use three records, so the largest request that fits has dropped by
    // two.
    EXPECT_TRUE(pos->has_room(MAX_PLIES - 3));
    EXPECT_FALSE(pos->has_room(MAX_PLIES - 2));
}

}  // namespace
