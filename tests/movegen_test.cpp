// Move generation: the exact lists and orders of every mode on small positions, the exact
// contents of the capture and quiet-check lists, and perft over the suites and the built-in rows.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/perft.h"
#include "frontend/uci.h"
#include "tests/board_util.h"
#include "tests/text_util.h"

namespace {

struct ListCase {
    const char* name;
    const char* fen;
    GenMode mode;
    const char* moves;  // the whole list, in generation order
};

TEST(MoveLists, ExactOrderOfEveryMode) {
    const ListCase cases[] = {
        {"start position", START_FEN, GEN_ALL,
         "b1a3 b1c3 g1f3 g1h3 a2a3 b2b3 c2c3 d2d3 e2e3 f2f3 g2g3 h2h3 a2a4 b2b4 c2c4 d2d4 e2e4 f2f4 g2g4 h2h4"},
        {"start position, captures", START_FEN, GEN_CAPTURES, ""},
        {"castling first, king side then queen side", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", GEN_ALL,
         "e1g1 e1c1 a1b1 a1c1 a1d1 a1a2 a1a3 a1a4 a1a5 a1a6 a1a7 a1a8 h1f1 h1g1 h1h2 h1h3 h1h4 h1h5 h1h6 h1h7 h1h8 "
         "e1d1 e1f1 e1d2 e1e2 e1f2"},
        {"knights, rooks with queens, bishops with queens, king", "7k/8/8/8/8/8/8/R2QK2N w - - 0 1", GEN_ALL,
         "h1f2 h1g3 a1b1 a1c1 a1a2 a1a3 a1a4 a1a5 a1a6 a1a7 a1a8 d1b1 d1c1 d1d2 d1d3 d1d4 d1d5 d1d6 d1d7 d1d8 "
         "d1c2 d1e2 d1b3 d1f3 d1a4 d1g4 d1h5 e1f1 e1d2 e1e2 e1f2"},
        {"two pawns take on one square, the higher file first", "4k3/8/8/3n4/2P1P3/8/8/4K3 w - - 0 1", GEN_ALL,
         "e1d1 e1f1 e1d2 e1e2 e1f2 c4c5 e4d5 c4d5 e4e5"},
        {"Black's two pawns, the higher file first", "4k3/8/8/2p1p3/3N4/8/8/4K3 b - - 0 1", GEN_CAPTURES, "e5d4 c5d4"},
        {"promotions: queen, knight, rook, bishop", "n1n1k3/1P6/8/8/8/8/8/4K3 w - - 0 1", GEN_ALL,
         "e1d1 e1f1 e1d2 e1e2 e1f2 b7a8q b7a8n b7a8r b7a8b b7b8q b7b8n b7b8r b7b8b b7c8q b7c8n b7c8r b7c8b"},
        {"promotions in the capture list: queens only", "n1n1k3/1P6/8/8/8/8/8/4K3 w - - 0 1", GEN_CAPTURES,
         "b7a8q b7b8q b7c8q"},
        {"the king takes only what is not defended", "4k3/8/8/8/8/6p1/3n1n2/4K3 w - - 0 1", GEN_CAPTURES, "e1d2"},
        {"en passant removes the checking pawn", "8/8/8/3Pp3/3K4/8/8/7k w - e6 0 1", GEN_ALL,
         "d4c3 d4d3 d4e3 d4c4 d4e4 d4c5 d4e5 d5e6"},
        {"double check: king moves only", "R3r2k/8/8/8/8/3n4/8/4K3 w - - 0 1", GEN_ALL, "e1d1 e1f1 e1d2"},
        {"the king may not step back along the checking line", "4r2k/8/8/8/8/8/4K3/8 w - - 0 1", GEN_ALL,
         "e2d1 e2f1 e2d2 e2f2 e2d3 e2f3"},
        {"the king takes an undefended checker", "7k/8/8/8/8/8/4r3/4K3 w - - 0 1", GEN_ALL, "e1d1 e1f1 e1e2"},
        {"single check: king, then blocks by knights and rooks", "4r2k/8/8/8/R7/2N5/8/4K3 w - - 0 1", GEN_ALL,
         "e1d1 e1f1 e1d2 e1f2 c3e2 c3e4 a4e4"},
        {"a rook pinned on its file", "4r2k/8/8/8/8/8/4R3/4K3 w - - 0 1", GEN_ALL,
         "e2e3 e2e4 e2e5 e2e6 e2e7 e2e8 e1d1 e1f1 e1d2 e1f2"},
        {"a bishop pinned on a file has no moves", "4r2k/8/8/8/8/8/4B3/4K3 w - - 0 1", GEN_ALL, "e1d1 e1f1 e1d2 e1f2"},
        {"a knight pinned has no moves", "4r2k/8/8/8/8/8/4N3/4K3 w - - 0 1", GEN_ALL, "e1d1 e1f1 e1d2 e1f2"},
        {"a pawn pinned on its file may push", "4r2k/8/8/8/8/8/4P3/4K3 w - - 0 1", GEN_ALL,
         "e1d1 e1f1 e1d2 e1f2 e2e3 e2e4"},
        {"a pawn pinned on a diagonal takes en passant along it", "8/5b2/8/3Pp3/8/1K6/8/7k w - e6 0 1", GEN_ALL,
         "b3a2 b3b2 b3c2 b3a3 b3c3 b3a4 b3b4 b3c4 d5e6"},
        {"quiet checks: no pawn on a gate square", "8/8/8/4k3/8/8/3P4/4K3 w - - 0 1", GEN_CAPTURES_CHECKS, ""},
        {"quiet pawn checks by to-square", "8/8/8/4k3/8/5P2/3P4/4K3 w - - 0 1", GEN_CAPTURES_CHECKS, "d2d4 f3f4"},
        {"en passant among the captures and again as a quiet check", "8/4k3/8/3pPP2/8/8/8/4K3 w - d6 0 1",
         GEN_CAPTURES_CHECKS, "e5d6 e5d6 f5f6"},
        {"every move of a discovering knight checks", "4k3/8/8/8/8/8/4N3/4R1K1 w - - 0 1", GEN_CAPTURES_CHECKS,
         "e2c1 e2c3 e2g3 e2d4 e2f4"},
        {"quiet checks by knight, bishop, rook, then queen with its whole attack set",
         "3k4/8/8/8/3N4/8/8/2B1KR1Q w - - 0 1", GEN_CAPTURES_CHECKS, "d4c6 d4e6 c1g5 f1f8 h1h4 h1d5 h1a8 h1h8"},
        {"Black's quiet pawn checks, a double push among them", "4k3/3p4/5p2/8/4K3/8/8/8 b - - 0 1",
         GEN_CAPTURES_CHECKS, "d7d5 f6f5"},
    };
    for (const ListCase& c : cases) {
        const auto pos = position_from(c.fen);
        EXPECT_EQ(generated(*pos, c.mode), c.moves) << c.name << ": " << c.fen;
    }
}

struct ListedCase {
    const char* fen;
    const char* move;
    bool listed;
};

// Single legal moves that the rules allow or forbid (GEN_ALL).
TEST(MoveLists, LegalityCases) {
    const ListedCase cases[] = {
        // En passant that would uncover a rank check through both vacated squares.
        {"8/8/8/KPp4r/8/8/8/4k3 w - c6 0 1", "b5c6", false},
        {"8/8/8/KPp5/8/8/8/4k3 w - c6 0 1", "b5c6", true},
        // En passant along a diagonal pin is allowed, a push off the pin line is not.
        {"8/5b2/8/3Pp3/8/1K6/8/7k w - e6 0 1", "d5d6", false},
        {"8/8/8/8/2b5/1P6/K7/7k w - - 0 1", "b3c4", true},
        {"8/8/8/8/2b5/1P6/K7/7k w - - 0 1", "b3b4", false},
        // Castling: through an attacked square never; past an attacked b1 on the queen side yes.
        {"4kr2/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", false},
        {"1r2k3/8/8/8/8/8/8/R3K3 w Q - 0 1", "e1c1", true},
        {"4k3/8/8/8/8/8/8/RN2K3 w Q - 0 1", "e1c1", false},
        {"2r1k3/8/8/8/8/8/8/R3K3 w Q - 0 1", "e1c1", false},
        {"3rk3/8/8/8/8/8/8/R3K3 w Q - 0 1", "e1c1", false},
        {"4r2k/8/8/8/8/8/8/R3K2R w KQ - 0 1", "e1g1", false},
        {"4r2k/8/8/8/8/8/8/R3K2R w KQ - 0 1", "e1c1", false},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8c8", true},
        // A checking pawn that did not just push cannot be removed by taking another pawn en passant.
        {"8/8/8/3Pp3/5p2/4K3/8/7k w - e6 0 1", "d5e6", false},
        // A pawn pinned on a diagonal may not push; a check may be blocked by a double push.
        {"4k3/8/8/b7/8/8/3P4/4K3 w - - 0 1", "d2d4", false},
        {"4k3/8/8/b7/8/8/1P6/4K3 w - - 0 1", "b2b4", true},
        {"4k3/8/8/b7/8/8/1P6/4K3 w - - 0 1", "b2b3", false},
    };
    for (const ListedCase& c : cases) {
        const auto pos = position_from(c.fen);
        EXPECT_EQ(legal_move(*pos, c.move) != 0, c.listed) << c.fen << " / " << c.move;
    }
}

// ---------------------------------------------------------------- contents of the capture and quiet-check lists

bool gives_check_after(Position& pos, Move m) {
    pos.play(m);
    const bool check = pos.cur->checkers != 0;
    pos.undo();
    return check;
}

// The capture list holds exactly the legal captures, en-passant captures and queen promotions
// (under-promotions left out, also those that capture);
// the quiet-check list that follows holds exactly the legal quiet knight, bishop, rook and queen
// moves that check, and pawn moves that check directly.
TEST(MoveLists, CaptureAndQuietCheckListsHoldExactlyTheirMoves) {
    const std::vector<std::string> fens = sample_positions();
    int checked = 0, quiet_checks = 0;
    for (const std::string& fen : fens) {
        const auto pos = position_from(fen);
        if (pos->cur->checkers) continue;
        ++checked;
        Move legal[MAX_MOVES];
        Move* legal_end = gen_legal_moves(*pos, legal);

        std::vector<Move> expected_captures, expected_piece_checks;
        for (Move* p = legal; p != legal_end; ++p) {
            const Move m = *p;
            const int kind = move_kind(m);
            const bool capture = pos->piece_on[move_to(m)] != NO_PIECE || kind == MOVE_EN_PASSANT;
            const bool listed = kind == MOVE_PROMOTION ? move_promotion(m) == QUEEN : capture;
            if (listed) expected_captures.push_back(m);
            const PieceType piece = pos->piece_on[move_from(m)];
            if (!capture && piece >= KNIGHT && piece <= QUEEN && gives_check_after(*pos, m))
                expected_piece_checks.push_back(m);
        }

        Move caps[MAX_MOVES], all[MAX_MOVES];
        Move* caps_end = gen_moves(*pos, GEN_CAPTURES, caps);
        Move* all_end = gen_moves(*pos, GEN_CAPTURES_CHECKS, all);
        std::vector<Move> got(caps, caps_end);
        ASSERT_TRUE(std::is_permutation(got.begin(), got.end(), expected_captures.begin(), expected_captures.end()))
            << fen << "\n  got      " << move_list_text(caps, caps_end) << "\n  expected "
            << move_list_text(expected_captures.data(), expected_captures.data() + expected_captures.size());

        const long n = caps_end - caps;
        ASSERT_GE(all_end - all, n) << fen;
        ASSERT_TRUE(std::equal(caps, caps_end, all)) << fen;
        std::vector<Move> piece_checks;
        for (Move* p = all + n; p != all_end; ++p) {
            ++quiet_checks;
            ASSERT_NE(std::find(legal, legal_end, *p), legal_end) << fen << " / " << move_to_string(*p);
            const PieceType piece = pos->piece_on[move_from(*p)];
            if (piece == PAWN) {
                // A pawn's quiet check is a push, or the en-passant capture once more; it checks directly.
                pos->play(*p);
                const bool direct = (pos->cur->checkers >> move_to(*p)) & 1;
                pos->undo();
                ASSERT_TRUE(direct) << fen << " / " << move_to_string(*p);
                ASSERT_NE(move_kind(*p), MOVE_PROMOTION) << fen;
            } else {
                piece_checks.push_back(*p);
            }
        }
        // The quiet checks go by piece type, the legal list by move group: compare them as sets.
        ASSERT_TRUE(std::is_permutation(piece_checks.begin(), piece_checks.end(), expected_piece_checks.begin(),
                                        expected_piece_checks.end()))
            << fen << "\n  got      " << move_list_text(piece_checks.data(), piece_checks.data() + piece_checks.size())
            << "\n  expected "
            << move_list_text(expected_piece_checks.data(),
                              expected_piece_checks.data() + expected_piece_checks.size());
    }
    EXPECT_GT(checked, 1000);
    EXPECT_GT(quiet_checks, 1000);
}

// ---------------------------------------------------------------- perft

struct PerftRow {
    std::string fen;
    int depth;
    uint64_t leaves;
};

// The (position, depth, leaves) entries of a suite file with depth <= max_depth.
std::vector<PerftRow> suite_rows(const char* file, int max_depth) {
    std::vector<PerftRow> rows;
    std::ifstream in(std::string(MARROWVANE_TEST_DATA) + "/" + file);
    EXPECT_TRUE(in) << file;
    for (std::string line; std::getline(in, line);) {
        if (line.empty()) continue;
        const size_t semi = line.find(';');
        const std::string fen = line.substr(0, semi);
        std::istringstream items(line.substr(semi));
        for (std::string item; std::getline(items, item, ';');) {
            std::istringstream fields(item);
            std::string tag;
            uint64_t leaves = 0;
            if (!(fields >> tag >> leaves) || tag.size() < 2 || tag[0] != 'D') continue;
            const int depth = std::atoi(tag.c_str() + 1);
            if (depth <= max_depth) rows.push_back({fen, depth, leaves});
        }
    }
    return rows;
}

// Runs rows and returns how many matched; every mismatch is reported with its position and depth.
size_t run_rows(const std::vector<PerftRow>& rows) {
    size_t matched = 0;
    for (const PerftRow& r : rows) {
        const auto pos = position_from(r.fen);
        const uint64_t got = perft(*pos, r.depth, 1);
        EXPECT_EQ(got, r.leaves) << r.fen << " depth " << r.depth;
        if (got == r.leaves) ++matched;
    }
    return matched;
}

struct SuiteCase {
    const char* file;
    int max_depth;
    size_t pairs;  // (position, depth) pairs the file holds up to that depth
};

TEST(Perft, SuitesAtShallowDepths) {
    const SuiteCase suites[] = {
        {"perftsuite.epd", 4, 126 * 4}, {"perft_cpw.epd", 4, 7 * 4}, {"perft_tricky.epd", 4, 18 * 4}};
    for (const SuiteCase& s : suites) {
        const std::vector<PerftRow> rows = suite_rows(s.file, s.max_depth);
        EXPECT_EQ(rows.size(), s.pairs) << s.file;
        EXPECT_EQ(run_rows(rows), s.pairs) << s.file;
    }
}

bool deep_perft_enabled() {
    const char* flag = std::getenv("MARROWVANE_DEEP_PERFT");
    return flag && std::string(flag) == "1";
}

TEST(Perft, SuitesAtFullDepth) {
    if (!deep_perft_enabled()) GTEST_SKIP() << "set MARROWVANE_DEEP_PERFT=1 to run";
    const SuiteCase suites[] = {
        {"perftsuite.epd", 5, 126 * 5}, {"perft_cpw.epd", 5, 7 * 5}, {"perft_tricky.epd", 7, 18 * 4 + 15 + 10 + 1}};
    for (const SuiteCase& s : suites) {
        const std::vector<PerftRow> rows = suite_rows(s.file, s.max_depth);
        EXPECT_EQ(rows.size(), s.pairs) << s.file;
        EXPECT_EQ(run_rows(rows), s.pairs) << s.file;
    }
}

// The program's own suite: every root-move line, the speed line, exit status 0.
TEST(Perft, CommandLineSuitePasses) {
    if (!deep_perft_enabled()) GTEST_SKIP() << "set MARROWVANE_DEEP_PERFT=1 to run";
    const std::string out_path = testing::TempDir() + "perft_suite_" + std::to_string(::getpid()) + ".out";
    const std::string command = "'" MARROWVANE_EXE "' perft x < /dev/null > '" + out_path + "'";
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 0);
    const std::vector<std::string> lines = split_lines(read_file(out_path));
    std::remove(out_path.c_str());

    size_t i = 0;
    for (const PerftTest* t = PERFT_TESTS; t->fen; ++t) {
        ASSERT_LT(i, lines.size());
        EXPECT_EQ(lines[i++], t->fen);
        uint64_t sum = 0;
        const std::regex root_line("([a-h][1-8]){2}[nbrq]?\t([0-9]+)");
        std::smatch match;
        while (i < lines.size() && std::regex_match(lines[i], match, root_line)) {
            sum += std::stoull(match[2]);
            ++i;
        }
        EXPECT_EQ(sum, t->leaves) << t->fen;
    }
    ASSERT_EQ(i + 1, lines.size());
    EXPECT_TRUE(std::regex_match(lines[i], std::regex("speed: [0-9]+ leaf/sec"))) << lines[i];
}

TEST(Perft, SelfTestReportsTheFirstWrongCount) {
    const PerftTest wrong[] = {
        {START_FEN, 2, 401},
        {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -", 1, 14},
        {nullptr, 0, 0},
    };
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const bool passed = test_perft(wrong);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(passed);
    EXPECT_EQ(err, "Incorrect perft\n");
    // The row's FEN as stored, its 20 root lines of 20 leaves each, and nothing after them.
    std::string expected = std::string(START_FEN) + "\n";
    for (const char* text : {"b1a3", "b1c3", "g1f3", "g1h3", "a2a3", "b2b3", "c2c3", "d2d3", "e2e3", "f2f3",
                             "g2g3", "h2h3", "a2a4", "b2b4", "c2c4", "d2d4", "e2e4", "f2f4", "g2g4", "h2h4"})
        expected += std::string(text) + "\t20\n";
    EXPECT_EQ(out, expected);

    const PerftTest right[] = {
        {START_FEN, 3, 8902}, {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -", 2, 191}, {nullptr, 0, 0}};
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_TRUE(test_perft(right));
    const std::string good = testing::internal::GetCapturedStdout();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(std::regex_search(
        good, std::regex("\n8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -\n(.*\n){14}speed: [0-9]+ leaf/sec\n$")))
        << good;
}

TEST(Perft, DepthOneAtTheRootListsTheMoves) {
    const auto pos = position_from(START_FEN);
    testing::internal::CaptureStdout();
    EXPECT_EQ(perft(*pos, 1, 0), 20u);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(
        out,
        "b1a3\nb1c3\ng1f3\ng1h3\na2a3\nb2b3\nc2c3\nd2d3\ne2e3\nf2f3\ng2g3\nh2h3\na2a4\nb2b4\nc2c4\nd2d4\ne2e4\nf2f4\n"
        "g2g4\nh2h4\n");
    // Deeper calls below the root write nothing and leave the position as found.
    const BoardSnapshot before(*pos);
    testing::internal::CaptureStdout();
    EXPECT_EQ(perft(*pos, 3, 1), 8902u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(before.differs(*pos), "");
}

// The widest known position fits the move list.
TEST(Perft, MostMovesFitTheList) {
    const auto pos = position_from("R6R/3Q4/1Q4Q1/4Q3/2Q4Q/Q4Q2/pp1Q4/kBNN1KB1 w - - 0 1");
    EXPECT_EQ(perft(*pos, 1, 1), 218u);
    EXPECT_EQ(pos->validate(), "");
}

}  // namespace
