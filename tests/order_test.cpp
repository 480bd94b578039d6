// Move ordering: capture scores, the history table and the move orderer's scoring and picking.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "board/movegen.h"
#include "search/order.h"
#include "tests/test_util.h"

namespace {

// Square of a name such as "e4".
constexpr Square sq(const char* name) { return (name[0] - 'a') + 8 * (name[1] - '1'); }
// Move between two named squares.
constexpr Move mv(const char* from, const char* to, int kind = MOVE_NORMAL, PieceType promo = KNIGHT) {
    // Tests compare whole move values, so kind and promoted piece must match what the generator
    // encodes, not just the two squares. Squares count from a1 = 0 to h8 = 63; e4 is 4 + 8 * 3 =
    // 28.
    return make_move(sq(from), sq(to), kind, promo);
}

// The caller must keep the returned pointer alive while an orderer uses the position, because init
// stores its address rather than a copy.
std::unique_ptr<Position> position_of(const char* fen) {
    auto pos = std::make_unique<Position>();
    pos->set_fen(fen);
    return pos;
}

// Index of the move among the orderer's entries, or -1.
int find_entry(const MoveOrderer& mo, Move m) {
    // The search stops at count, since slots past it may still hold moves from an earlier, longer
    // list.
    for (int i = 0; i < mo.count; ++i)
        if (mo.moves[i] == m) return i;
    return -1;
}

// ---------------------------------------------------------------- capture_order_score

TEST(CaptureOrderScore, VictimAndAttackerValues) {
    ASSERT_TRUE(TABLES_READY);
    // clang-format off
    struct CaptureCase {
        const char* name;
        const char* fen;
        // The kind matters to the score: an en passant capture lands on an empty square, and a
        // plain promotion has no victim at all.
        Move move;
        // The expected values fit 8 * (victim + promotion gain) + 4 - attacker. Victims count pawn
        // 1, knight or bishop 2, rook 3, queen 4; the gain is the promoted piece less the pawn's
        // 1. Attackers count pawn 0, knight 1, rook 2, queen 3, king -1. King takes queen gives 8
        // * 4 + 4 + 1 = 37; pawn takes rook and queens gives 8 * (3 + 3) + 4 = 52.
        int expected;
    } cases[] = {
        {"pawn takes queen", "4k3/8/8/3q4/4P3/8/8/4K3 w - - 0 1", mv("e4", "d5"), 36},
        {"king takes queen", "4k3/8/8/8/8/8/4q3/4K3 w - - 0 1", mv("e1", "e2"), 37},
        {"queen takes pawn", "4k3/8/8/8/8/8/4p3/4Q2K w - - 0 1", mv("e1", "e2"), 9},
        {"knight takes bishop", "4k3/8/8/8/8/2b5/8/1N5K w - - 0 1", mv("b1", "c3"), 19},
        {"rook takes rook", "4k3/8/8/8/8/8/8/r3R2K w - - 0 1", mv("e1", "a1"), 26},
        {"en passant", "4k3/8/8/3Pp3/8/8/8/4K3 w - e6 0 1", mv("d5", "e6", MOVE_EN_PASSANT), 12},
        {"queen promotion", "4k3/P7/8/8/8/8/8/4K3 w - - 0 1", mv("a7", "a8", MOVE_PROMOTION, QUEEN), 28},
        {"knight promotion", "4k3/P7/8/8/8/8/8/4K3 w - - 0 1", mv("a7", "a8", MOVE_PROMOTION, KNIGHT), 12},
        {"rook promotion", "4k3/P7/8/8/8/8/8/4K3 w - - 0 1", mv("a7", "a8", MOVE_PROMOTION, ROOK), 20},
        {"pawn takes rook, queen promotion",
         "1r2k3/P7/8/8/8/8/8/4K3 w - - 0 1", mv("a7", "b8", MOVE_PROMOTION, QUEEN), 52},
        {"pawn takes queen, bishop promotion",
         "1q2k3/P7/8/8/8/8/8/4K3 w - - 0 1", mv("a7", "b8", MOVE_PROMOTION, BISHOP), 44},
        {"black pawn takes queen", "4k3/8/8/3p4/4Q3/8/8/4K3 b - - 0 1", mv("d5", "e4"), 36},
        {"king takes knight", "8/8/8/8/8/8/1n6/K5k1 w - - 0 1", mv("a1", "b2"), 21},
    };
    // clang-format on
    for (const auto& c : cases) {
        auto pos = position_of(c.fen);
        EXPECT_EQ(capture_order_score(*pos, c.move), c.expected) << c.name;
    }
}

// ---------------------------------------------------------------- history

TEST(History, GetAndAddUseSideToMovePieceAndToSquare) {
    ASSERT_TRUE(TABLES_READY);
    HistoryTable h;
    h.clear();
    auto black = position_of("4k3/8/8/8/8/8/8/R3K3 b - - 0 1");
    // The origin square is no part of the key, so two black king moves to d8 from different
    // squares would share this entry.
    h.add(*black, mv("e8", "d8"), 25);
    EXPECT_EQ(h.table[BLACK][KING][sq("d8")], 25);
    EXPECT_EQ(h.table[WHITE][KING][sq("d8")], 0);
    EXPECT_EQ(h.get(*black, mv("e8", "d8")), 25);
    // The same squares read for White's rook, not Black's king.
    auto white = position_of("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    // A negative bonus must be stored with its sign, since history also records moves that did
    // badly.
    h.add(*white, mv("a1", "d1"), -9);
    EXPECT_EQ(h.table[WHITE][ROOK][sq("d1")], -9);
    EXPECT_EQ(h.get(*white, mv("a1", "d1")), -9);
    h.clear();
    // Both entries were nonzero before the clear, so reading zero for each colour shows that it
    // reached both halves of the table.
    EXPECT_EQ(h.get(*black, mv("e8", "d8")), 0);
    EXPECT_EQ(h.get(*white, mv("a1", "d1")), 0);
}

// The sum of entry and bonus decides: a magnitude of 2000 or more halves every entry once, the new
// one included. 1990 + 9 = 1999 stays, while 1990 + 10 = 2000 becomes 1000. It is a single
// halving, not a clamp, so 100 - 4100 = -4000 ends at -2000.
TEST(History, EntryBeyond1999HalvesTheWholeTable) {
    ASSERT_TRUE(TABLES_READY);
    // clang-format off
    struct HalveCase {
        int start, bonus;
        int entry_after;
        bool halved;
    } cases[] = {
        {1990, 16, 1003, true},
        {1990, 9, 1999, false},
        {1990, 10, 1000, true},
        {-1990, -9, -1999, false},
        {-1990, -10, -1000, true},
        {-1999, -1, -1000, true},
        {0, 2001, 1000, true},
        {1999, -3998, -1999, false},
        {100, -4100, -2000, true},
    };
    // clang-format on
    auto pos = position_of("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    const Move m = mv("a1", "a5");
    for (const auto& c : cases) {
        HistoryTable h;
        h.clear();
        // The start value is written straight into the table, because going through add could
        // itself trigger a halving before the step under test.
        h.table[WHITE][ROOK][sq("a5")] = c.start;
        // Three bystander entries, differing in colour, piece and square, show whether the whole
        // table was halved. Their odd values pin down rounding towards zero: -5 becomes -2, where
        // an arithmetic shift would give -3, 7 becomes 3 and 1 becomes 0.
        h.table[WHITE][PAWN][0] = -5;
        h.table[BLACK][KING][63] = 7;
        h.table[BLACK][QUEEN][17] = 1;
        h.add(*pos, m, c.bonus);
        EXPECT_EQ(h.get(*pos, m), c.entry_after) << c.start << " + " << c.bonus;
        EXPECT_EQ(h.table[WHITE][PAWN][0], c.halved ? -2 : -5);
        EXPECT_EQ(h.table[BLACK][KING][63], c.halved ? 3 : 7);
        EXPECT_EQ(h.table[BLACK][QUEEN][17], c.halved ? 0 : 1);
    }
}

// ---------------------------------------------------------------- picking

// An orderer over hand-made entries whose exchange values are known, so picking alone is tested.
struct PickCase {
    const char* name;
    // Scores in list order; the position in this vector is the entry number used in order.
    std::vector<int> scores;
    std::vector<int> order;  // entry numbers in the order handed out
};

// The expected orders are those of a selection by swapping: the first entry with the highest
// remaining score changes places with the entry at the current index. For scores 3, 1, 3, 2, 3,
// entry 0 stays, entry 2 swaps with entry 1, then entry 4 swaps with entry 1, which gives 0, 2, 4,
// 3, 1. Ties are therefore not stable, and a change to a stable sort would alter these rows.
TEST(MoveOrdererPick, HighestScoreFirstAndTiesByChangingListOrder) {
    ASSERT_TRUE(TABLES_READY);
    const PickCase cases[] = {
        {"A, B, C scored 0, 0, 5 come out C, B, A", {0, 0, 5}, {2, 1, 0}},
        {"equal scores keep list order", {4, 4, 4, 4}, {0, 1, 2, 3}},
        {"a pick moves the first entry behind its equals", {3, 1, 3, 2, 3}, {0, 2, 4, 3, 1}},
        {"swap puts the displaced entry at the pick's place", {1, 1, 9, 1}, {2, 1, 0, 3}},
        {"negative scores", {-5, -2001, -1, -2001}, {2, 0, 1, 3}},
        {"a single move", {7}, {0}},
        {"ties across a long list",
         {2, 9, -3, 9, 2, 2, 2, 9, 2, 2, -2001, 2, 9, 2, 2, 2, 2, 2, 9, 0},
         {1, 3, 7, 12, 18, 5, 6, 8, 9, 11, 0, 13, 14, 15, 16, 17, 4, 19, 2, 10}},
        {"hash move score at the end", {1999, 1998, 0, 3915, -2915, 32767}, {5, 3, 0, 1, 2, 4}},
    };
    auto pos = position_of("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    for (const auto& c : cases) {
        MoveOrderer mo;
        // init is bypassed so that no generated move or computed score interferes; the fields used
        // for picking are filled by hand instead.
        mo.pos = pos.get();
        mo.index = 0;
        mo.count = int(c.scores.size());
        for (int i = 0; i < mo.count; ++i) {
            // Made-up moves start at 100 because 0 is the value next returns when nothing is left.
            mo.moves[i] = Move(100 + i);
            mo.scores[i] = c.scores[i];
            // Each entry gets its own exchange value, so a swap that moved the move and score but
            // left the exchange value behind would be caught.
            mo.sees[i] = 1000 + i;
        }
        for (int expected : c.order) {
            // Reset before each pick, so a value left by the previous call cannot pass for a fresh
            // one.
            int see = -1;
            EXPECT_EQ(mo.next(see), Move(100 + expected)) << c.name;
            EXPECT_EQ(see, 1000 + expected) << c.name;
        }
        int see = 12345;
        EXPECT_EQ(mo.next(see), 0) << c.name;
        EXPECT_EQ(see, 12345) << c.name << ": an exhausted orderer leaves see alone";
    }
}

// ---------------------------------------------------------------- scoring

// White: winning captures exd5 and Qxd5 (SEE 325), a losing capture Qxg5 (SEE -915: the f6 pawn
// retakes), quiet moves, castling and the quiet check Rh8.
constexpr const char* MIXED = "4k3/8/5p2/3n2p1/4P3/8/3Q4/4K2R w K - 0 1";
// White in check from the bishop; Nxb4 (SEE 325) or a king move.
constexpr const char* IN_CHECK = "4k3/8/8/8/1b6/8/2N5/4K3 w - - 0 1";
// The pawn can promote to several pieces on a8, giving moves that share both squares and differ in
// the promoted piece alone.
constexpr const char* PROMOTE = "4k3/P7/8/8/8/8/8/4K3 w - - 0 1";

constexpr Move EXD5 = mv("e4", "d5");
constexpr Move QXD5 = mv("d2", "d5");
constexpr Move QXG5 = mv("d2", "g5");
constexpr Move QD3 = mv("d2", "d3");
constexpr Move RH2 = mv("h1", "h2");
constexpr Move RH8 = mv("h1", "h8");
// Castling is written as the king's move from e1 to g1, so its history entry is that of the king
// on g1.
constexpr Move CASTLE = mv("e1", "g1", MOVE_CASTLING);
constexpr Move NXB4 = mv("c2", "b4");
constexpr Move KF2 = mv("e1", "f2");
constexpr Move PROMO_Q = mv("a7", "a8", MOVE_PROMOTION, QUEEN);
// Used as the hash move while PROMO_Q is looked up: the queen promotion must keep its capture
// score of 28 instead of taking 32767.
constexpr Move PROMO_N = mv("a7", "a8", MOVE_PROMOTION, KNIGHT);

struct ScoreCase {
    const char* name;
    const char* fen;
    GenMode mode;
    NodeType node_type;
    Move tt_move;
    // When false, init receives a null pointer instead of a pair of empty killers, so both forms
    // of having no killers are covered.
    bool with_killers;
    Move killer[2];
    Move move;
    // The bands for a full-width node, from the top: hash move 32767, captures at 2000 plus a
    // value, killers 1999 and 1998, quiet moves by history, losing captures at SEE - 2000. Exd5 at
    // PV gets 2000 + 325 = 2325 and Qxg5 gets -915 - 2000 = -2915. An ALL node uses the cheap
    // score instead, so Qxg5 rises to 2000 + 9 = 2009. Quiescence out of check uses the cheap
    // score without the 2000.
    int score;
    int see;  // UNKNOWN_SEE where scoring does not compute it
};

// HISTORY is global and scoring reads it, so the fixture plants known entries before each test and
// wipes them afterwards, keeping results independent of test order.
class MoveOrdererScore : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here makes the framework skip the test body.
        ASSERT_TRUE(TABLES_READY);
        HISTORY.clear();
        // The planted values all differ, so a quiet move's score reveals which entry was read. No
        // value is planted for the rook on h2, which must therefore score 0.
        HISTORY.table[WHITE][QUEEN][sq("d3")] = 77;
        HISTORY.table[WHITE][ROOK][sq("h8")] = 55;
        HISTORY.table[WHITE][KING][sq("g1")] = -40;
        HISTORY.table[WHITE][KING][sq("f2")] = 13;
    }
    void TearDown() override { HISTORY.clear(); }
};

TEST_F(MoveOrdererScore, EachMoveGetsTheScoreOfItsKind) {
    // clang-format off
    const ScoreCase cases[] = {
        {"winning capture at PV: 2000 + SEE", MIXED, GEN_ALL, NODE_PV, 0, false, {0, 0}, EXD5, 2325, 325},
        {"winning capture at CUT: 2000 + SEE", MIXED, GEN_ALL, NODE_CUT, 0, false, {0, 0}, QXD5, 2325, 325},
        {"losing capture at PV: SEE - 2000", MIXED, GEN_ALL, NODE_PV, 0, false, {0, 0}, QXG5, -2915, -915},
        {"capture at ALL: 2000 + cheap score", MIXED, GEN_ALL, NODE_ALL, 0, false, {0, 0}, EXD5, 2020, UNKNOWN_SEE},
        {"losing capture at ALL still above killers",
         MIXED, GEN_ALL, NODE_ALL, 0, false, {0, 0}, QXG5, 2009, UNKNOWN_SEE},
        {"hash move that loses material", MIXED, GEN_ALL, NODE_PV, QXG5, false, {0, 0}, QXG5, 32767, UNKNOWN_SEE},
        {"quiet hash move", MIXED, GEN_ALL, NODE_CUT, QD3, false, {0, 0}, QD3, 32767, UNKNOWN_SEE},
        {"hash move that is also a killer", MIXED, GEN_ALL, NODE_PV, QD3, true, {QD3, RH2}, QD3, 32767, UNKNOWN_SEE},
        {"first killer", MIXED, GEN_ALL, NODE_PV, 0, true, {QD3, RH2}, QD3, 1999, UNKNOWN_SEE},
        {"second killer", MIXED, GEN_ALL, NODE_PV, 0, true, {QD3, RH2}, RH2, 1998, UNKNOWN_SEE},
        {"killer at an ALL node", MIXED, GEN_ALL, NODE_ALL, 0, true, {RH2, QD3}, RH2, 1999, UNKNOWN_SEE},
        {"killer that captures here is scored as a capture",
         MIXED, GEN_ALL, NODE_PV, 0, true, {QXD5, QD3}, QXD5, 2325, 325},
        {"quiet move behind a capturing killer", MIXED, GEN_ALL, NODE_PV, 0, true, {QXD5, QD3}, QD3, 1998, UNKNOWN_SEE},
        {"quiet move by history", MIXED, GEN_ALL, NODE_PV, 0, true, {RH2, 0}, QD3, 77, UNKNOWN_SEE},
        {"castling is quiet", MIXED, GEN_ALL, NODE_PV, 0, false, {0, 0}, CASTLE, -40, UNKNOWN_SEE},
        {"quiet move without killers or history", MIXED, GEN_ALL, NODE_CUT, 0, false, {0, 0}, RH2, 0, UNKNOWN_SEE},
        {"quiescence capture: cheap score", MIXED, GEN_CAPTURES, NODE_PV, 0, false, {0, 0}, EXD5, 20, UNKNOWN_SEE},
        {"quiescence capture by the queen", MIXED, GEN_CAPTURES, NODE_CUT, 0, false, {0, 0}, QXD5, 17, UNKNOWN_SEE},
        {"quiescence losing capture", MIXED, GEN_CAPTURES_CHECKS, NODE_ALL, 0, false, {0, 0}, QXG5, 9, UNKNOWN_SEE},
        {"quiescence quiet check by history",
         MIXED, GEN_CAPTURES_CHECKS, NODE_PV, 0, false, {0, 0}, RH8, 55, UNKNOWN_SEE},
        {"quiescence hash move", MIXED, GEN_CAPTURES, NODE_PV, EXD5, false, {0, 0}, EXD5, 32767, UNKNOWN_SEE},
        {"hash move compared on all 16 bits",
         PROMOTE, GEN_CAPTURES, NODE_PV, PROMO_N, false, {0, 0}, PROMO_Q, 28, UNKNOWN_SEE},
        {"in check, PV: evasion capture by SEE", IN_CHECK, GEN_CAPTURES, NODE_PV, 0, false, {0, 0}, NXB4, 2325, 325},
        {"in check, ALL: 2000 + cheap score",
         IN_CHECK, GEN_CAPTURES_CHECKS, NODE_ALL, 0, false, {0, 0}, NXB4, 2019, UNKNOWN_SEE},
        {"in check: quiet evasion by history",
         IN_CHECK, GEN_CAPTURES, NODE_CUT, 0, false, {0, 0}, KF2, 13, UNKNOWN_SEE},
    };
    // clang-format on
    for (const auto& c : cases) {
        auto pos = position_of(c.fen);
        MoveOrderer mo;
        // init keeps the killer pointer rather than copying the pair, so the array must outlive
        // the orderer; here it belongs to the case table.
        mo.init(*pos, c.mode, c.with_killers ? c.killer : nullptr, c.tt_move, c.node_type);
        const int e = find_entry(mo, c.move);
        // This must be a fatal check, because -1 would index in front of the score and exchange
        // arrays below.
        ASSERT_GE(e, 0) << c.name << ": move not generated";
        EXPECT_EQ(mo.scores[e], c.score) << c.name;
        EXPECT_EQ(mo.sees[e], c.see) << c.name;
    }
}

// A side in check needs its quiet evasions too, and a captures-only list would leave them out.
// init therefore switches to full generation when in check and otherwise keeps the requested mode.
TEST_F(MoveOrdererScore, CheckForcesFullGenerationInQuiescence) {
    struct GenCase {
        const char* fen;
        GenMode mode;
        GenMode gen_mode_after;
    } cases[] = {
        {IN_CHECK, GEN_CAPTURES, GEN_ALL},
        {IN_CHECK, GEN_CAPTURES_CHECKS, GEN_ALL},
        {IN_CHECK, GEN_ALL, GEN_ALL},
        {MIXED, GEN_CAPTURES, GEN_CAPTURES},
        {MIXED, GEN_CAPTURES_CHECKS, GEN_CAPTURES_CHECKS},
    };
    for (const auto& c : cases) {
        auto pos = position_of(c.fen);
        MoveOrderer mo;
        mo.init(*pos, c.mode, nullptr, 0, NODE_PV);
        EXPECT_EQ(mo.gen_mode, c.gen_mode_after) << c.fen << " mode " << c.mode;
        Move list[MAX_MOVES];
        // gen_moves returns the position after the last move written, so the difference is the
        // number of moves.
        const int expected = int(gen_moves(*pos, c.gen_mode_after, list) - list);
        ASSERT_EQ(mo.count, expected) << c.fen;
        // init scores the entries without sorting them; the order changes later, one pick at a
        // time, in next.
        for (int i = 0; i < mo.count; ++i) EXPECT_EQ(mo.moves[i], list[i]) << "entries start in generation order";
    }
}

TEST_F(MoveOrdererScore, InitStoresItsArguments) {
    auto pos = position_of(MIXED);
    const Move killers[2] = {QD3, RH2};
    MoveOrderer mo;
    // A nonzero index set beforehand proves that init resets it, which a reused orderer depends
    // on.
    mo.index = 7;
    mo.init(*pos, GEN_ALL, killers, QXG5, NODE_CUT);
    EXPECT_EQ(mo.pos, pos.get());
    // The addresses are compared, not the moves: the orderer refers to the caller's killer slots.
    EXPECT_EQ(mo.killers, killers);
    EXPECT_EQ(mo.tt_move, QXG5);
    EXPECT_EQ(mo.node_type, NODE_CUT);
    EXPECT_EQ(mo.index, 0);
}

TEST_F(MoveOrdererScore, ReusedOrdererHandsOutOnlyTheNewNodesMoves) {
    // A first init fills many entries; a second one on a node with fewer (or no) moves, part
    // drained or not, must hand out and step back over its own moves only.
    const char* const MANY = "R6R/3Q4/1Q4Q1/4Q3/2Q4Q/Q4Q2/pp1Q4/kBNN1KB1 w - - 0 1";
    struct ReuseCase {
        const char* name;
        const char* fen;
        GenMode mode;
        // Number of picks made from the first list before the second init: all 218, none, or a
        // few, so that index and the swapped entries start from different states.
        int drained_first;
    } cases[] = {
        {"after a full drain, a position with few moves", "4k3/8/8/8/8/8/8/4K2R w K - 0 1", GEN_ALL, 218},
        {"without a drain, quiescence captures", MIXED, GEN_CAPTURES, 0},
        {"after a partial drain, a mate", "7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", GEN_ALL, 5},
    };
    for (const auto& c : cases) {
        auto many = position_of(MANY);
        auto pos = position_of(c.fen);
        // One orderer serves both inits on purpose; a fresh one would have no leftover entries to
        // leak into the second list.
        MoveOrderer mo;
        mo.init(*many, GEN_ALL, nullptr, 0, NODE_PV);
        ASSERT_EQ(mo.count, 218);
        int see = 0;
        for (int i = 0; i < c.drained_first; ++i) ASSERT_NE(mo.next(see), 0) << c.name;

        mo.init(*pos, c.mode, nullptr, 0, NODE_PV);
        Move list[MAX_MOVES];
        // Generation uses the orderer's own mode, not the requested one, since init may have
        // widened it for a side in check.
        std::vector<Move> generated(list, gen_moves(*pos, mo.gen_mode, list));
        std::vector<Move> handed;
        for (Move m; (m = mo.next(see)) != 0;) handed.push_back(m);
        EXPECT_EQ(mo.next(see), 0) << c.name;
        std::vector<Move> stepped_back;
        // After a full drain, stepping back must return each move of the new list and end with 0
        // at its start, without reaching entries of the first position.
        for (Move m; (m = mo.previous()) != 0;) stepped_back.push_back(m);
        // The order is not in question here, so all three lists are sorted. Comparing them as
        // vectors still catches a move that is missing or handed out twice.
        std::sort(generated.begin(), generated.end());
        std::sort(handed.begin(), handed.end());
        std::sort(stepped_back.begin(), stepped_back.end());
        EXPECT_EQ(handed, generated) << c.name;
        EXPECT_EQ(stepped_back, generated) << c.name;
    }
}

// ---------------------------------------------------------------- handing out

struct DrainCase {
    const char* name;
    const char* fen;
    GenMode mode;
    NodeType node_type;
    // Zero means no hash move. It cannot match in the loop below, which ends as soon as next
    // returns 0.
    Move tt_move;
};

TEST_F(MoveOrdererScore, EveryMoveIsHandedOutOnceBestFirstWithItsExchangeValue) {
    // clang-format off
    const DrainCase cases[] = {
        {"mixed at PV", MIXED, GEN_ALL, NODE_PV, 0},
        {"mixed at ALL with a losing hash move", MIXED, GEN_ALL, NODE_ALL, QXG5},
        {"quiescence with checks", MIXED, GEN_CAPTURES_CHECKS, NODE_CUT, 0},
        {"in check", IN_CHECK, GEN_CAPTURES, NODE_PV, 0},
        {"218 moves", "R6R/3Q4/1Q4Q1/4Q3/2Q4Q/Q4Q2/pp1Q4/kBNN1KB1 w - - 0 1", GEN_ALL, NODE_PV, 0},
        {"start position",
         "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", GEN_ALL, NODE_CUT, mv("g1", "f3")},
    };
    // clang-format on
    for (const auto& c : cases) {
        auto pos = position_of(c.fen);
        MoveOrderer mo;
        mo.init(*pos, c.mode, nullptr, c.tt_move, c.node_type);
        Move list[MAX_MOVES];
        std::vector<Move> generated(list, gen_moves(*pos, mo.gen_mode, list));
        ASSERT_EQ(mo.count, int(generated.size())) << c.name;

        std::vector<Move> handed;
        // Starting from the highest bound lets the first pick pass, even a hash move scored 32767.
        int last_score = INFINITE_SCORE;
        int see = 0;
        for (Move m; (m = mo.next(see)) != 0;) {
            // next has already advanced the index, so the entry just handed out sits one place
            // before it.
            const int e = mo.index - 1;
            EXPECT_EQ(mo.moves[e], m);
            EXPECT_LE(mo.scores[e], last_score) << c.name << ": scores never rise";
            last_score = mo.scores[e];
            EXPECT_EQ(see, mo.sees[e]) << c.name;
            if (see != UNKNOWN_SEE) {
                // The position is unchanged while moves are handed out, so the stored exchange
                // value can be recomputed and compared directly.
                EXPECT_EQ(see, pos->see(m)) << c.name;
            }
            if (m == c.tt_move) {
                EXPECT_EQ(handed.size(), 0u) << c.name << ": the hash move comes first";
                EXPECT_EQ(see, UNKNOWN_SEE) << c.name << ": scoring computes no exchange value for the hash move";
            }
            handed.push_back(m);
        }
        EXPECT_EQ(mo.index, mo.count);
        std::sort(generated.begin(), generated.end());
        std::sort(handed.begin(), handed.end());
        EXPECT_EQ(handed, generated) << c.name;
    }
}

TEST_F(MoveOrdererScore, BandsAtPvNode) {
    // Without history or killers: captures that do not lose material, then the quiet moves,
    // then the losing capture.
    HISTORY.clear();
    auto pos = position_of(MIXED);
    MoveOrderer mo;
    mo.init(*pos, GEN_ALL, nullptr, 0, NODE_PV);
    int see = 0;
    std::vector<Move> order;
    for (Move m; (m = mo.next(see)) != 0;) order.push_back(m);
    // Fatal, because the checks below read the first two elements and the last.
    ASSERT_GE(order.size(), 4u);
    // Both captures score 2325, so their order depends on generation alone and either one may
    // lead.
    EXPECT_TRUE((order[0] == EXD5 && order[1] == QXD5) || (order[0] == QXD5 && order[1] == EXD5));
    EXPECT_EQ(order.back(), QXG5);
    // The loop's last call returned 0 without touching see, so it still holds the value of the
    // final move, Qxg5.
    EXPECT_EQ(see, -915);
}

TEST_F(MoveOrdererScore, NextGivesTheExchangeValueOnlyWhereScoringComputedIt) {
    // At ALL exd5 leads by its cheap score (2020); at PV Qxd5, generated first, by its exchange value (2325).
    struct KnownCase {
        NodeType node_type;
        // At ALL the cheap scores separate the captures, 2000 + 20 for the pawn against 2000 + 17
        // for the queen. At PV they tie, and the tie goes to the one listed first.
        Move first;
        int see;
    } cases[] = {{NODE_ALL, EXD5, UNKNOWN_SEE}, {NODE_PV, QXD5, 325}};
    for (const auto& c : cases) {
        auto pos = position_of(MIXED);
        MoveOrderer mo;
        mo.init(*pos, GEN_ALL, nullptr, 0, c.node_type);
        int see = 0;
        EXPECT_EQ(mo.next(see), c.first) << c.node_type;
        EXPECT_EQ(see, c.see) << c.node_type;
    }
}

TEST_F(MoveOrdererScore, PreviousWalksBackTheHandedOutMovesThenStops) {
    // The start position has 20 legal moves, so the counts run from nothing handed out, through
    // partial use, to a complete drain.
    for (int handed_out : {0, 1, 3, 20}) {
        auto pos = position_of("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
        MoveOrderer mo;
        mo.init(*pos, GEN_ALL, nullptr, 0, NODE_PV);
        std::vector<Move> given;
        int see = 0;
        for (int i = 0; i < handed_out; ++i) given.push_back(mo.next(see));
        // Picks stay where next swapped them, so walking the index down returns them in exact
        // reverse order.
        for (auto it = given.rbegin(); it != given.rend(); ++it) EXPECT_EQ(mo.previous(), *it) << handed_out;
        EXPECT_EQ(mo.previous(), 0) << handed_out;
        // Asked twice, because a first call that moved the index below zero would show up in the
        // second call or in the index check.
        EXPECT_EQ(mo.previous(), 0) << handed_out;
        EXPECT_EQ(mo.index, 0);
    }
}

TEST_F(MoveOrdererScore, NodeWithoutMovesHandsOutNothing) {
    struct EmptyCase {
        const char* name;
        const char* fen;
        GenMode mode;
    } cases[] = {
        {"mate", "7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", GEN_ALL},
        {"stalemate", "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", GEN_ALL},
        {"quiescence without captures", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", GEN_CAPTURES},
    };
    for (const auto& c : cases) {
        auto pos = position_of(c.fen);
        MoveOrderer mo;
        mo.init(*pos, c.mode, nullptr, 0, NODE_PV);
        // Mate, stalemate and a quiet quiescence node all give a count of zero, so a caller cannot
        // tell them apart by the count alone.
        EXPECT_EQ(mo.count, 0) << c.name;
        int see = 777;
        EXPECT_EQ(mo.next(see), 0) << c.name;
        EXPECT_EQ(see, 777) << c.name;
        // With nothing handed out the index is still 0, so stepping back must also report no move.
        EXPECT_EQ(mo.previous(), 0) << c.name;
    }
}

}  // namespace
