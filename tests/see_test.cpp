// Move tests before the move: static exchange, check detection, tactical and passed-pawn pushes,
// and the exchange self-test.
#include <gtest/gtest.h>

#include <string>

#include "frontend/perft.h"
#include "tests/board_util.h"

namespace {

TEST(Exchange, SelfTestRowsAndFurtherCases) {
    for (const SeeTest* t = SEE_TESTS; t->fen; ++t) {
        const auto pos = position_from(t->fen);
        EXPECT_EQ(pos->see(pos->parse_move(t->move)), t->value) << t->fen << " " << t->move;
    }
    const MoveCase<int> cases[] = {
        // An under-promotion is valued as if the new piece were a queen once it is taken.
        {"k6K/3P4/2n5/8/8/8/8/8 w - -", "d7d8n", -760},
        {"k6K/3P4/8/8/8/8/8/8 w - -", "d7d8n", 240},
        // Quiet moves: to a safe square, and to a square a pawn guards with nothing to retake.
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "g1f3", 0},
        {"4k3/8/3p4/8/8/5N2/8/4K3 w - - 0 1", "f3e5", -325},
        // The early test uses the attacks from before the move: the rook on e8 is not counted.
        {"4r2k/8/8/4R3/8/8/8/K3n3 w - - 0 1", "e5e1", 325},
        // Only the king defends, and the capturer's king still bears on the square.
        {"8/8/8/8/8/3k4/3n4/3RK3 w - - 0 1", "d1d2", 325},
        // The lower of two bishops takes first, which lets the black bishop behind it join.
        {"6K1/r1r5/8/8/1B1k2B1/2R5/1B6/b7 b - - 0 1", "c7c3", 325},
        // A pawn's capture opens its diagonal: the queen behind it retakes.
        {"4k3/8/8/4p3/3n4/2P5/1Q6/4K3 w - - 0 1", "c3d4", 325},
        // En passant: the captured pawn leaves its square, so the rook on d1 backs up the capture.
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", 85},
        {"3rk3/8/8/3pP3/8/8/8/3RK3 w - d6 0 1", "e5d6", 85},
        {"3rk3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", 0},
    };
    expect_answers(cases, [](const Position& pos, Move m) { return pos.see(m); });
}

TEST(Exchange, SelfTestReportsTheFirstWrongValue) {
    testing::internal::CaptureStdout();
    EXPECT_TRUE(test_see());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.substr(0, out.find('\n')), "k6K/8/4b3/8/3N4/8/8/8 w - -\td4e6");

    const SeeTest wrong[] = {
        {"k6K/8/4b3/8/3N4/8/8/8 w - -", "d4e6", 325},
        {"k6K/3p4/4b3/8/3N4/8/8/8 w - -", "d4e6", 10},
        {"k6K/3P4/8/8/8/8/8/8 w - -", "d7d8q", 0},
        {nullptr, nullptr, 0},
    };
    testing::internal::CaptureStdout();
    EXPECT_FALSE(test_see(wrong));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "k6K/8/4b3/8/3N4/8/8/8 w - -\td4e6\n"
              "k6K/3p4/4b3/8/3N4/8/8/8 w - -\td4e6\n"
              " k . . . . . . K\n"
              " . . . p . . . .\n"
              " . . . . b . . .\n"
              " . . . . . . . .\n"
              " . . . N . . . .\n"
              " . . . . . . . .\n"
              " . . . . . . . .\n"
              " . . . . . . . .\n"
              "k6K/3p4/4b3/8/3N4/8/8/8 w - - 0 1\n"
              "SEE = 0\n"
              "should be 10\n");
}

TEST(Checks, DirectAndDiscovered) {
    const char* const battery = "4k3/8/8/8/8/8/4B3/4R1K1 w - - 0 1";
    const MoveCase<CheckKind> cases[] = {
        // A bishop in front of its rook discovers check wherever it goes, also when it checks itself.
        {battery, "e2d3", DISCOVERED_CHECK},
        {battery, "e2b5", DISCOVERED_CHECK},
        // A pawn pushed along the line it blocks discovers nothing.
        {"4k3/8/8/8/8/8/4P3/4R1K1 w - - 0 1", "e2e3", NO_CHECK},
        {"4k3/8/8/8/8/8/4P3/4R1K1 w - - 0 1", "e2e4", NO_CHECK},
        {"8/8/3k4/8/4P3/8/8/4K3 w - - 0 1", "e4e5", DIRECT_CHECK},
        // A promotion sees through its own vacated square.
        {"8/4P3/4k3/8/8/8/8/K7 w - - 0 1", "e7e8q", DIRECT_CHECK},
        {"8/4P3/4k3/8/8/8/8/K7 w - - 0 1", "e7e8n", NO_CHECK},
        {"8/4P3/2k5/8/8/8/8/K7 w - - 0 1", "e7e8n", NO_CHECK},
        {"8/4P3/5k2/8/8/8/8/K7 w - - 0 1", "e7e8n", DIRECT_CHECK},
        {"3r4/4P3/5k2/8/8/8/8/K7 w - - 0 1", "e7d8b", DIRECT_CHECK},
        // En passant empties two squares of one rank.
        {"8/8/8/R2Pp2k/8/8/8/K7 w - e6 0 1", "d5e6", DISCOVERED_CHECK},
        {"8/8/8/R2Pp1nk/8/8/8/K7 w - e6 0 1", "d5e6", NO_CHECK},
        {"8/8/5k2/3Pp3/8/8/8/K7 w - e6 0 1", "d5e6", NO_CHECK},
        {"8/8/8/3Pp3/8/8/8/K6k w - e6 0 1", "d5e6", NO_CHECK},
        {"8/5k2/8/3Pp3/8/8/8/K7 w - e6 0 1", "d5e6", DIRECT_CHECK},
        // Castling checks through the rook's new square.
        {"5k2/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", DIRECT_CHECK},
        {"5k2/8/8/8/5p2/8/8/4K2R w K - 0 1", "e1g1", NO_CHECK},
        {"3k4/8/8/8/8/8/8/R3K3 w Q - 0 1", "e1c1", DIRECT_CHECK},
        {"4k3/8/8/8/8/8/8/R3K3 w Q - 0 1", "e1c1", NO_CHECK},
        // The rook test also counts the castling rook still on its corner, on the enemy king's file.
        {"7k/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", DIRECT_CHECK},
        // Knights, pieces and kings.
        {"4k3/8/8/8/4N3/8/8/4K3 w - - 0 1", "e4d6", DIRECT_CHECK},
        {"4k3/8/8/8/4N3/8/8/4K3 w - - 0 1", "e4c5", NO_CHECK},
        {"4k3/8/8/8/8/8/8/Q3K3 w - - 0 1", "a1a4", DIRECT_CHECK},
        {"4k3/8/8/8/8/8/8/Q3K3 w - - 0 1", "a1a8", DIRECT_CHECK},
        {"4k3/8/8/8/8/8/8/Q3K3 w - - 0 1", "a1b2", NO_CHECK},
        {"4k3/8/8/8/8/8/4K3/4R3 w - - 0 1", "e2d3", DISCOVERED_CHECK},
        {"4k3/8/8/8/8/8/4K3/4R3 w - - 0 1", "e2e3", NO_CHECK},
        {"4K3/8/8/8/8/8/6k1/8 b - - 0 1", "g2h3", NO_CHECK},
    };
    expect_answers(cases, [](const Position& pos, Move m) { return pos.gives_check(m); });
}

// Every legal move that leaves the opponent in check is reported as a check, in positions of
// every kind; a discovered check is reported when a piece other than the mover checks.
TEST(Checks, AgreeWithTheBoardAfterTheMove) {
    int checks = 0;
    for (const std::string& fen : sample_positions()) {
        const auto pos = position_from(fen);
        Move list[MAX_MOVES];
        for (Move *m = list, *end = gen_legal_moves(*pos, list); m != end; ++m) {
            const CheckKind reported = pos->gives_check(*m);
            pos->play(*m);
            const Bitboard checkers = pos->cur->checkers;
            pos->undo();
            // Castling may report a check the board does not show (see the table above); nothing else may.
            if (move_kind(*m) == MOVE_CASTLING) {
                if (checkers) {
                    EXPECT_NE(reported, NO_CHECK) << fen << " " << move_to_string(*m);
                }
                continue;
            }
            EXPECT_EQ(reported != NO_CHECK, checkers != 0) << fen << " " << move_to_string(*m);
            if (checkers && !((checkers >> move_to(*m)) & 1)) {
                EXPECT_EQ(reported, DISCOVERED_CHECK) << fen << " " << move_to_string(*m);
            }
            checks += checkers != 0;
        }
    }
    EXPECT_GT(checks, 1000);
}

TEST(MoveKinds, Tactical) {
    // clang-format off
    const MoveCase<bool> cases[] = {
        {"8/1P2k3/8/8/8/8/8/4K3 w - - 0 1", "b7b8q", true},
        {"8/1P2k3/8/8/8/8/8/4K3 w - - 0 1", "b7b8n", true},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", true},
        {"4k3/8/8/3n4/4P3/8/8/4K3 w - - 0 1", "e4d5", true},
        {"4k3/8/8/3n4/4P3/8/8/4K3 w - - 0 1", "e4e5", false},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1", false},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "a1a8", true},
    };
    // clang-format on
    expect_answers(cases, [](const Position& pos, Move m) { return pos.is_tactical(m); });
}

TEST(MoveKinds, PassedPawnPush) {
    // clang-format off
    const MoveCase<bool> cases[] = {
        {"4k3/8/8/8/4P3/8/8/4K3 w - - 0 1", "e4e5", true},
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", "e2e4", false},
        {"4k3/3p4/8/8/4P3/8/8/4K3 w - - 0 1", "e4e5", false},
        {"4k3/5p2/8/8/4P3/8/8/4K3 w - - 0 1", "e4e5", false},
        {"4k3/4P3/8/8/4P3/8/8/4K3 w - - 0 1", "e4e5", false},
        {"4k3/2p5/8/8/4P3/8/8/4K3 w - - 0 1", "e4e5", true},
        {"4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "e4d5", true},
        {"4k3/8/8/4p3/8/8/8/4K3 b - - 0 1", "e5e4", true},
        {"4k3/8/8/4p3/8/5P2/8/4K3 b - - 0 1", "e5e4", false},
        {"4k3/8/8/8/4N3/8/8/4K3 w - - 0 1", "e4d6", false},
    };
    // clang-format on
    expect_answers(cases, [](const Position& pos, Move m) { return pos.is_passer_push(m); });
}

}  // namespace
