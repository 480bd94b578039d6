// Board text forms: FEN reading and writing, the validity check, move text, short notation, the
// diagram, and garbled outside text that must never break the board.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/bench.h"
#include "frontend/perft.h"
#include "frontend/uci.h"
#include "tests/board_util.h"
#include "tests/text_util.h"

namespace {

using namespace std::string_literals;

struct FenCase {
    std::string text;
    const char* written;  // get_fen after reading text
};

// Well-formed text reads back unchanged; the lenient rules complete or reinterpret the rest.
TEST(Fen, ReadsLenientlyAndWritesSixFields) {
    const FenCase cases[] = {
        {START_FEN, START_FEN},
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
         "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"},
        // Castling and en-passant fields missing: "0" is read as rights, "1" as the square.
        {"r4rk1/1pp1q1pp/p2p4/3Pn3/1PP1Pp2/P7/3QB1PP/2R2RK1 b 0 1",
         "r4rk1/1pp1q1pp/p2p4/3Pn3/1PP1Pp2/P7/3QB1PP/2R2RK1 b - - 0 1"},
        {"4k3/8/8/8/8/8/8/4K3", "4k3/8/8/8/8/8/8/4K3 b - - 0 1"},
        {"4k3/8/8/8/8/8/8/4K3 W - - 0 1", "4k3/8/8/8/8/8/8/4K3 b - - 0 1"},
        // '/' steps back 16 squares: a rank of seven squares shifts every later rank by one.
        {"4k3/7/8/8/8/8/8/4K3 w - - 0 1", "4k3/8/8/8/8/8/8/3K4 w - - 0 1"},
        // '0', '9' and letters outside the piece strings skip one square each.
        {"4k3/8/8/8/8/8/8/0x9K4 w - - 0 1", "4k3/8/8/8/8/8/8/3K4 w - - 0 1"},
        // Rights in any order and case; other characters are passed over.
        {"r3k2r/8/8/8/8/8/8/R3K2R w qKxk - 0 1", "r3k2r/8/8/8/8/8/8/R3K2R w Kkq - 0 1"},
        // A bad file letter is consumed alone, so the rank digit becomes the half-move counter.
        {"4k3/8/8/8/8/8/8/4K3 w - i3 0 1", "4k3/8/8/8/8/8/8/4K3 w - - 3 0"},
        {"4k3/8/8/8/8/8/8/4K3 w - e9 5 6", "4k3/8/8/8/8/8/8/4K3 w - - 5 6"},
        // Counters: a word that is no number gives 0 and ends the reading.
        {"4k3/8/8/8/8/8/8/4K3 w - - x 5", "4k3/8/8/8/8/8/8/4K3 w - - 0 1"},
        {"4k3/8/8/8/8/8/8/4K3 w - - 7 abc", "4k3/8/8/8/8/8/8/4K3 w - - 7 0"},
        {"4k3/8/8/8/8/8/8/4K3 w - - 7", "4k3/8/8/8/8/8/8/4K3 w - - 7 1"},
        {"4k3/8/8/8/8/8/8/4K3 w - - +5 -6", "4k3/8/8/8/8/8/8/4K3 w - - 5 -6"},
        {"4k3/8/8/8/8/8/8/4K3 w - - 12x 9", "4k3/8/8/8/8/8/8/4K3 w - - 12 0"},
        {"4k3/8/8/8/8/8/8/4K3\tw\t-\t-\t3\t9", "4k3/8/8/8/8/8/8/4K3 w - - 3 9"},
        {"4k3/8/8/8/8/8/8/4K3 w - -   3   9 trailing words", "4k3/8/8/8/8/8/8/4K3 w - - 3 9"},
        // Counters beyond the int range are clamped, and the reading ends there.
        {"4k3/8/8/8/8/8/8/4K3 w - - 99999999999999999999 5", "4k3/8/8/8/8/8/8/4K3 w - - 1000000000 1"},
        {"4k3/8/8/8/8/8/8/4K3 w - - 3 -99999999999999999999", "4k3/8/8/8/8/8/8/4K3 w - - 3 -1000000000"},
        // A letter on a taken square or off the board is not placed.
        {"K/87q w - - 0 1", "K7/8/8/8/8/8/8/8 w - - 0 1"},
        {"KKKKKKKKKK/8/8/8/8/8/8/8 w - - 0 1", "KKKKKKKK/8/8/8/8/8/8/8 w - - 0 1"},
        {"8/8/8/8/8/8/8/8/8/K", "8/8/8/8/8/8/8/8 b - - 0 1"},
        // Rights whose king or rook is away are dropped.
        {"r3k2r/8/8/8/8/8/8/R3K1R1 w KQkq - 0 1", "r3k2r/8/8/8/8/8/8/R3K1R1 w Qkq - 0 1"},
        {"r4k1r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "r4k1r/8/8/8/8/8/8/R3K2R w KQ - 0 1"},
        {"1r2k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "1r2k2r/8/8/8/8/8/8/R3K2R b KQk - 0 1"},
        // An en-passant square stays whenever a double push of the side not to move made it...
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1",
         "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1"},
        {"4k3/8/8/3p4/8/8/8/4K3 w - d6 0 1", "4k3/8/8/3p4/8/8/8/4K3 w - d6 0 1"},
        // ...and goes on the wrong rank, when occupied, without the pawn, or with the origin taken.
        {"4k3/8/8/8/3p4/8/8/4K3 w - d3 0 1", "4k3/8/8/8/3p4/8/8/4K3 w - - 0 1"},
        {"4k3/8/3p4/3p4/8/8/8/4K3 w - d6 0 1", "4k3/8/3p4/3p4/8/8/8/4K3 w - - 0 1"},
        {"4k3/8/8/3P4/8/8/8/4K3 w - d6 0 1", "4k3/8/8/3P4/8/8/8/4K3 w - - 0 1"},
        {"4k3/3p4/8/3p4/8/8/8/4K3 w - d6 0 1", "4k3/3p4/8/3p4/8/8/8/4K3 w - - 0 1"},
    };
    for (const FenCase& c : cases) {
        const auto pos = position_from(c.text);
        EXPECT_EQ(pos->get_fen(), c.written) << c.text;
        EXPECT_EQ(broken_invariant(*pos), "") << c.text;
        EXPECT_EQ(pos->cur, pos->states);
        EXPECT_EQ(pos->root, pos->states);
    }
}

TEST(Fen, SetUpReplacesTheWholePosition) {
    const auto pos = position_from(START_FEN);
    play_moves(*pos, "e2e4 e7e5 g1f3");
    pos->set_fen("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    EXPECT_EQ(pos->get_fen(), "4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    EXPECT_EQ(pos->cur, pos->states);
    EXPECT_EQ(pos->cur->last_move, 0);
    EXPECT_EQ(broken_invariant(*pos), "");
}

struct ValidityCase {
    const char* fen;
    bool accepted;
};

TEST(Validity, RefusesPositionsTheEngineCannotPlay) {
    // clang-format off
    const ValidityCase cases[] = {
        {START_FEN, true},
        {"4k3/8/8/8/8/8/8/4K2r w - - 0 1", true},    // the side to move may be in check
        {"4k3/8/8/8/8/8/8/4K2r b - - 0 1", false},   // the side not to move may not
        {"4k3/8/8/8/8/8/8/8 w - - 0 1", false},
        {"8/8/8/8/8/8/8/4K3 w - - 0 1", false},
        {"4k3/8/8/8/8/8/8/3KK3 w - - 0 1", false},
        {"4kk2/8/8/8/8/8/8/4K3 w - - 0 1", false},
        {"8/8/8/8/8/8/3k4/3K4 w - - 0 1", false},
        {"3Pk3/8/8/8/8/8/8/4K3 w - - 0 1", false},
        {"4k3/8/8/8/8/8/8/p3K3 b - - 0 1", false},
        {"4k3/8/8/8/8/PPPPPPPP/P7/4K3 w - - 0 1", false},
        {"4k3/8/8/8/NNNNNNNN/8/PPPPPPPP/4K3 w - - 0 1", false},
        // Nine queens can come from promotions; ten cannot, nor a second queen beside eight pawns.
        {"QQQQQQQQ/Q7/8/8/8/8/2K5/k7 b - - 0 1", true},
        {"QQQQQQQQ/QQ6/8/8/8/8/2K5/k7 b - - 0 1", false},
        {"4k3/8/8/8/8/8/PPPPPPPP/QQ2K3 w - - 0 1", false},
        {"", false},
        {"garbage", false},
    };
    // clang-format on
    for (const ValidityCase& c : cases) {
        const auto pos = position_from(c.fen);
        EXPECT_EQ(pos->validate().empty(), c.accepted) << c.fen << ": " << pos->validate();
    }
}

// Every FEN of the built-in tables is accepted and keeps its rights and en-passant field.
TEST(Validity, BuiltInPositionsPassUnchanged) {
    std::vector<std::string> fens(BENCH_POSITIONS, BENCH_POSITIONS + BENCH_POSITION_COUNT);
    for (const PerftTest* t = PERFT_TESTS; t->fen; ++t) fens.push_back(t->fen);
    for (const SeeTest* t = SEE_TESTS; t->fen; ++t) fens.push_back(t->fen);
    for (const std::string& fen : fens) {
        const auto pos = position_from(fen);
        EXPECT_EQ(pos->validate(), "") << fen;
        // Placement, side, and the rights and en-passant fields where the text has them.
        std::istringstream in(fen), out(pos->get_fen());
        std::string field_in, field_out;
        for (int field = 0; field < 4 && in >> field_in && out >> field_out; ++field) {
            const bool present = field < 2 ||
                                 (field == 2 && field_in.find_first_not_of("KQkq-") == std::string::npos) ||
                                 (field == 3 && (field_in == "-" || field_in.size() == 2));
            if (present) {
                EXPECT_EQ(field_out, field_in) << fen;
            }
        }
    }
    EXPECT_EQ(fens.size(), size_t(BENCH_POSITION_COUNT + 4 + 9));
}

// ---------------------------------------------------------------- move text

struct ParseCase {
    const char* fen;
    std::string text;
    Move expected;
};

TEST(MoveText, ParsesTheKindFromThePosition) {
    const Square a1 = 0, c1 = 2, e1 = 4, f1 = 5, g1 = 6, e2 = 12, e4 = 28, e5 = 36, d6 = 43, e7 = 52, e8 = 60, g8 = 62,
                 a2 = 8;
    const char* const castles = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
    const char* const ep = "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1";
    const char* const promote = "8/4P3/8/8/8/8/k7/4K3 w - - 0 1";
    const ParseCase cases[] = {
        {castles, "e1g1", make_move(e1, g1, MOVE_CASTLING)},
        {castles, "e1c1", make_move(e1, c1, MOVE_CASTLING)},
        {castles, "e1f1", make_move(e1, f1)},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8g8", make_move(e8, g8, MOVE_CASTLING)},
        {"4k3/8/8/8/8/8/8/K3R3 w - - 0 1", "e1g1", make_move(e1, g1)},
        {ep, "e5d6", make_move(e5, d6, MOVE_EN_PASSANT)},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1", "e5d6", make_move(e5, d6)},
        {ep, "e5d6q", make_move(e5, d6, MOVE_PROMOTION, QUEEN)},
        {promote, "e7e8q", make_move(e7, e8, MOVE_PROMOTION, QUEEN)},
        {promote, "e7e8n", make_move(e7, e8, MOVE_PROMOTION, KNIGHT)},
        {promote, "e7e8r", make_move(e7, e8, MOVE_PROMOTION, ROOK)},
        {promote, "e7e8b", make_move(e7, e8, MOVE_PROMOTION, BISHOP)},
        {"4k3/8/8/8/8/8/p7/4K3 b - - 0 1", "a2a1n", make_move(a2, a1, MOVE_PROMOTION, KNIGHT)},
        // Only five characters are looked at.
        {promote, "e7e8qk", make_move(e7, e8, MOVE_PROMOTION, QUEEN)},
        // No piece on the from-square: the text is still read; legality is the caller's test.
        {START_FEN, "e4e5", make_move(e4, e5)},
        {START_FEN, "e2e4", make_move(e2, e4)},
        // Not move text.
        {START_FEN, "", 0},
        {START_FEN, "e2", 0},
        {START_FEN, "e2e", 0},
        {START_FEN, "i2e4", 0},
        {START_FEN, "e0e4", 0},
        {START_FEN, "e2e9", 0},
        {START_FEN, "e2i4", 0},
        {START_FEN, "E2E4", 0},
        {START_FEN, "0000", 0},
        {promote, "e7e8Q", 0},
        {promote, "e7e8k", 0},
        {promote, "e7e8p", 0},
        {promote, "e7e8 ", 0},
        {promote, "e7e8xq", 0},
        {START_FEN, "e2\0e4"s, 0},
    };
    for (const ParseCase& c : cases) {
        const auto pos = position_from(c.fen);
        EXPECT_EQ(pos->parse_move(c.text), c.expected) << c.fen << " / " << c.text;
    }
}

// The text of every legal move reads back as that move, in positions with every move kind.
TEST(MoveText, EveryLegalMoveRoundTrips) {
    const char* const fens[] = {
        START_FEN,
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/Pp2P3/2N2Q1p/1PPBBPPP/R3K2R b KQkq a3 0 1",
        "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
        "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N w - - 0 1",
    };
    int moves = 0;
    for (const char* fen : fens) {
        const auto pos = position_from(fen);
        Move list[MAX_MOVES];
        for (Move *m = list, *end = gen_legal_moves(*pos, list); m != end; ++m, ++moves)
            EXPECT_EQ(pos->parse_move(move_to_string(*m)), *m) << fen << " / " << move_to_string(*m);
    }
    EXPECT_GT(moves, 150);
    EXPECT_EQ(move_to_string(make_move(52, 60, MOVE_PROMOTION, QUEEN)), "e7e8q");
    EXPECT_EQ(move_to_string(make_move(4, 6, MOVE_CASTLING)), "e1g1");
    EXPECT_EQ(move_to_string(make_move(36, 43, MOVE_EN_PASSANT)), "e5d6");
    EXPECT_EQ(square_to_string(0), "a1");
    EXPECT_EQ(square_to_string(63), "h8");
    EXPECT_EQ(square_to_string(20), "e3");
}

TEST(MoveText, ShortAlgebraic) {
    const char* const castles = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
    const char* const knights = "4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1";
    const char* const rooks = "k7/8/8/8/8/4R3/8/4R1K1 w - - 0 1";
    const MoveCase<std::string> cases[] = {
        {START_FEN, "e2e4", "e4"},
        {START_FEN, "g1f3", "Nf3"},
        {"rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 2", "e4d5", "exd5"},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", "exd6"},
        {"8/4P3/8/8/8/8/k7/4K3 w - - 0 1", "e7e8q", "e8Q"},
        {"4r3/3P4/5k2/8/8/8/8/4K3 w - - 0 1", "d7e8n", "dxe8N+"},
        {knights, "b1d2", "Nbd2"},
        {knights, "f3d2", "Nfd2"},
        {knights, "f3e5", "Ne5"},
        {rooks, "e1e2", "R1e2"},
        {rooks, "e3e2", "R3e2"},
        {rooks, "e1f1", "Rf1"},
        // A pinned rival does not count.
        {"4k3/8/8/3b4/8/5N2/8/1N5K w - - 0 1", "b1d2", "Nd2"},
        {"rnbqkbnr/pppp1ppp/8/4p3/2B1P3/5Q2/PPPP1PPP/RNB1K1NR w KQkq - 0 1", "f3f7", "Qxf7+"},
        {castles, "e1g1", "OO"},
        {castles, "e1c1", "OOO"},
        {"5k2/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", "OO+"},
        {"3k4/8/8/8/8/8/8/R3K3 w Q - 0 1", "e1c1", "OOO+"},
        {"4k3/8/8/8/8/8/4N3/4R1K1 w - - 0 1", "e2c3", "Nc3+"},
        {"4k3/8/8/8/8/8/4p3/4K3 w - - 0 1", "e1e2", "Kxe2"},
    };
    expect_answers(cases, [](const Position& pos, Move m) { return pos.move_to_san(m); });
}

TEST(Diagram, BoardLinesThenFen) {
    const auto pos = position_from(START_FEN);
    std::ostringstream out;
    EXPECT_EQ(&print_position(out, *pos), &out);
    EXPECT_EQ(out.str(),
              " r n b q k b n r\n"
              " p p p p p p p p\n"
              " . . . . . . . .\n"
              " . . . . . . . .\n"
              " . . . . . . . .\n"
              " . . . . . . . .\n"
              " P P P P P P P P\n"
              " R N B Q K B N R\n" +
                  std::string(START_FEN) + "\n");
    play_moves(*pos, "e2e4");
    std::ostringstream after;
    print_position(after, *pos);
    const std::vector<std::string> lines = split_lines(after.str());
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[4], " . . . . P . . .");
    EXPECT_EQ(lines[5], " . . . . * . . .");
    EXPECT_EQ(lines[8], "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
}

// ---------------------------------------------------------------- outside text

// Checks a position read from any text: consistent board, a FEN that reads back to itself, and
// when the validity check accepts it, every generated move plays and takes back cleanly.
void check_outside_text(const std::string& text) {
    const auto pos = position_from(text);
    ASSERT_EQ(broken_invariant(*pos), "");
    const std::string fen = pos->get_fen();
    ASSERT_EQ(position_from(fen)->get_fen(), fen);
    if (!pos->validate().empty()) return;

    Move legal[MAX_MOVES];
    Move* end = gen_legal_moves(*pos, legal);
    const Colour us = pos->turn;
    for (Move* m = legal; m != end; ++m) {
        const BoardSnapshot before(*pos);
        ASSERT_EQ(pos->parse_move(move_to_string(*m)), *m) << fen;
        (void)pos->see(*m);
        (void)pos->move_to_san(*m);
        pos->play(*m);
        ASSERT_EQ(pos->king_attackers(us), 0u) << fen << " / " << move_to_string(*m);
        ASSERT_EQ(broken_invariant(*pos), "") << fen << " / " << move_to_string(*m);
        Move replies[MAX_MOVES];
        ASSERT_LE(gen_legal_moves(*pos, replies) - replies, MAX_MOVES);
        pos->undo();
        ASSERT_EQ(before.differs(*pos), "") << fen << " / " << move_to_string(*m);
    }
    if (!pos->cur->checkers)
        for (GenMode mode : {GEN_CAPTURES, GEN_CAPTURES_CHECKS}) {
            Move list[MAX_MOVES];
            for (Move *m = list, *lend = gen_moves(*pos, mode, list); m != lend; ++m)
                ASSERT_NE(std::find(legal, end, *m), end) << fen << " / " << move_to_string(*m);
        }
}

TEST(OutsideText, HostileFenNeverBreaksTheBoard) {
    const std::string hostile[] = {
        "",
        " ",
        "/",
        std::string(200, '/') + "K",
        "9999999999999999999999",
        std::string(300, 'K'),
        std::string(100000, 'p') + " w KQkq e3 0 1",
        "8/8/8/8/8/8/8/8/8/8/8/8/K w",
        "RNBQKBNRRNBQKBNR/8/8/8/8/8/8/rnbqkbnrrnbqkbnr w KQkq - 0 1",
        "\xff\xfe\x80\x01 w KQkq e3 99999999999999999999 -99999999999999999999",
        "4k3/8/8/\0/8/8/8/4K3 w - - 0 1"s,
        "4k3/8/8/8/8/8/8/4K3 w\0KQkq"s,
        "4k3/8/8/8/8/8/8/4K3 w KQkqKQkqKQkq h8 0 1",
        "4k3/8/8/8/8/8/8/4K3 w - a",
        "4k3/8/8/8/8/8/8/4K3 w - - -",
        "4k3/8/8/8/8/8/8/4K3 w - - 2147483647 2147483647",
        "4k3/8/8/8/8/8/8/4K3 w - - -2147483648 -2147483649",
        "k7/8/8/8/8/8/8/7K w KQkq h3 0 1",
        "PPPPPPPP/pppppppp/8/8/8/8/PPPPPPPP/pppppppp w - - 0 1",
    };
    for (const std::string& text : hostile) {
        SCOPED_TRACE(text.substr(0, 80));
        check_outside_text(text);
    }
}

// Seeded garbling of real FEN texts: replaced, inserted and dropped characters, cut texts.
TEST(OutsideText, GarbledFenAndMoveWords) {
    std::vector<std::string> bases = suite_fens("perftsuite.epd");
    for (const std::string& fen : suite_fens("perft_tricky.epd")) bases.push_back(fen);
    ASSERT_GT(bases.size(), 100u);
    const std::string alphabet = "pnbrqkPNBRQK12345678/ wbKQkq-abcdefgh0123456789\t\xff";
    std::mt19937_64 rng(31337);
    int accepted_texts = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string text = bases[rng() % bases.size()];
        for (int edits = 1 + int(rng() % 4); edits > 0 && !text.empty(); --edits) {
            const size_t at = rng() % text.size();
            const char ch = rng() % 4 ? alphabet[rng() % alphabet.size()] : char(rng() % 256);
            switch (rng() % 4) {
            case 0: text[at] = ch; break;
            case 1: text.insert(text.begin() + long(at), ch); break;
            case 2: text.erase(at, 1 + rng() % 3); break;
            default: text.resize(at); break;
            }
        }
        SCOPED_TRACE(text);
        check_outside_text(text);
        if (position_from(text)->validate().empty()) ++accepted_texts;
        if (HasFatalFailure()) return;
    }
    EXPECT_GT(accepted_texts, 300);

    // Random words: a word that reads as a move reads its squares from its first four characters.
    const auto pos = position_from("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    const std::string letters = "abcdefghi012345678nbrqkpx \xff";
    for (int round = 0; round < 3000; ++round) {
        std::string word;
        for (size_t n = rng() % 8; n > 0; --n) word += letters[rng() % letters.size()];
        const Move m = pos->parse_move(word);
        if (!m) continue;
        ASSERT_GE(word.size(), 4u) << word;
        EXPECT_EQ(move_to_string(m).substr(0, 4), word.substr(0, 4)) << word;
    }
}

}  // namespace
