// The search: node limits and abort, quiescence search, principal-variation search, driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "board/movegen.h"
#include "board/notation.h"
#include "eval/eval.h"
#include "frontend/uci.h"
#include "search/search_internal.h"
#include "search/tt.h"
#include "tests/test_util.h"
#include "tests/text_util.h"

namespace {

// White is checkmated (fool's mate).
const char* const MATED = "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3";
// Black to move has no legal move and is not in check.
const char* const STALEMATE = "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1";
// White's only legal move is Kxb2.
const char* const ONE_REPLY = "k7/8/8/8/8/8/1q6/K7 w - - 0 1";
// White's only legal move is the quiet a3a4.
const char* const ONE_QUIET_REPLY = "7k/8/8/8/8/P7/5q2/7K w - - 0 1";
// White is a queen up; Black has pawns only and no capture.
const char* const QUEEN_UP = "4k3/pppppppp/8/8/8/8/PPPPPPPP/3QK3 w - - 0 1";

constexpr int NO_EVAL = 9999;   // frame eval left by a node that took a hash cut-off
constexpr int ENTRY_EVAL = 33;  // eval carried by planted hash entries

struct DriverRun {
    Move best;
    uint64_t nodes;
    std::string out;
};

// Output lines with the " time N" figure removed, which is the only part that may vary.
std::string without_times(const std::string& out) {
    std::string result;
    for (std::string line : split_lines(out)) {
        size_t t = line.find(" time ");
        if (t != std::string::npos) {
            size_t next_space = line.find(' ', t + 6);
            line.erase(t, next_space == std::string::npos ? std::string::npos : next_space - t);
        }
        result += line + "\n";
    }
    return result;
}

bool has_prefix(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// The moves after " pv" of a progress line, "" when it names none.
std::string variation_of(const std::string& line) {
    const size_t at = line.find(" pv");
    return at == std::string::npos || at + 4 > line.size() ? "" : line.substr(at + 4);
}

// True when the side to move is mated now, or every reply leaves a mate within n moves.
bool defender_lost(Position& pos, int n);

// True when the side to move can force mate within n of its own moves.
bool forces_mate(Position& pos, int n) {
    if (n <= 0) return false;
    Move list[MAX_MOVES];
    Move* end = gen_legal_moves(pos, list);
    for (const Move* it = list; it != end; ++it) {
        pos.play(*it);
        bool won = defender_lost(pos, n - 1);
        pos.undo();
        if (won) return true;
    }
    return false;
}

bool defender_lost(Position& pos, int n) {
    Move list[MAX_MOVES];
    Move* end = gen_legal_moves(pos, list);
    if (end == list) return pos.cur->checkers != 0;
    for (const Move* it = list; it != end; ++it) {
        pos.play(*it);
        bool won = forces_mate(pos, n);
        pos.undo();
        if (!won) return false;
    }
    return true;
}

// A legal set-up of the two kings and `men` other men on squares drawn from rng: no pawn on an
// end rank, the kings apart, the side not to move out of check.
std::string random_sparse_fen(std::mt19937_64& rng, int men) {
    for (;;) {
        char board[64];
        std::fill(board, board + 64, '.');
        const int wk = int(rng() % 64), bk = int(rng() % 64);
        if (std::abs(wk % 8 - bk % 8) <= 1 && std::abs(wk / 8 - bk / 8) <= 1) continue;
        board[wk] = 'K';
        board[bk] = 'k';
        for (int placed = 0; placed < men;) {
            const int sq = int(rng() % 64);
            const char man = "PNBRQpnbrq"[rng() % 10];
            if (board[sq] != '.' || ((man == 'P' || man == 'p') && (sq < 8 || sq >= 56))) continue;
            board[sq] = man;
            ++placed;
        }
        std::string fen;
        for (int rank = 7; rank >= 0; --rank) {
            int empty = 0;
            for (int file = 0; file < 8; ++file) {
                const char occupant = board[8 * rank + file];
                if (occupant == '.') {
                    ++empty;
                    continue;
                }
                if (empty) fen += char('0' + empty);
                empty = 0;
                fen += occupant;
            }
            if (empty) fen += char('0' + empty);
            if (rank) fen += '/';
        }
        const bool white = rng() % 2 == 0;
        auto probe = std::make_unique<Position>();
        probe->set_fen(fen + (white ? " b" : " w") + " - - 0 1");
        if (probe->cur->checkers == 0) return fen + (white ? " w" : " b") + " - - 0 1";
    }
}

struct HashCase {
    NodeType node_type;
    int ply;
    Bound bound;
    int entry_depth;
    int score;  // as seen from the node's ply
    int depth;
    bool cuts;
};

// Window (beta - 1, beta) at CUT and ALL nodes, (beta - 200, beta) at PV nodes.
constexpr int HASH_BETA = 100;

class SearchTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        (void)TABLES_READY;
        TT.resize(16 * 1048576);
    }

    void SetUp() override {
        // On the heap and of exact size, so that the sanitizer sees any frame outside the array.
        frames.reset(new SearchFrame[SEARCH_FRAME_COUNT]);
        set(START_FEN);
    }

    // Sets up the FEN, plays the game moves, and prepares a search from there with an empty
    // table, so that no case sees the entries of an earlier one.
    void set(const char* fen, std::initializer_list<const char*> moves = {}) {
        TT.clear();
        TT.new_search();
        pos.set_fen(fen);
        for (const char* text : moves) pos.play(pos.parse_move(text));
        pos.root = pos.cur;
        reset_frames(frames.get());
        SEARCH.start(SearchLimits());
        HISTORY.clear();
    }

    Move mv(const char* text) const { return pos.parse_move(text); }
    SearchFrame* frame(int ply) { return &frames[ply]; }

    // Plants an entry for the current position; score given as seen from ply.
    TTEntry* plant(Bound bound, int depth, int score, int ply, int eval = ENTRY_EVAL, Move hash_move = 0) {
        TT.store(pos.full_key(), bound, depth, score_to_tt(score, ply), eval, hash_move);
        return TT.probe(pos.full_key());
    }

    DriverRun drive(const SearchLimits& limits) {
        testing::internal::CaptureStdout();
        const SearchResult result = search_driver(pos, limits);
        return {result.best, result.nodes, testing::internal::GetCapturedStdout()};
    }

    DriverRun drive_depth(int depth) {
        SearchLimits limits;
        limits.depth = depth;
        return drive(limits);
    }

    // Plants the case's entry in the start position and searches it (quiescence or full width):
    // a cut-off returns the entry's score at once and refreshes it, else the entry supplies the
    // node's evaluation and the node goes on.
    void check_hash_case(const HashCase& c, bool quiescence) {
        set(START_FEN);
        TTEntry* e = plant(c.bound, c.entry_depth, c.score, c.ply, ENTRY_EVAL, mv("e2e4"));
        TT.new_search();
        frame(c.ply)->eval = NO_EVAL;
        const int alpha = c.node_type == NODE_PV ? HASH_BETA - 200 : HASH_BETA - 1;
        const int v = quiescence ? qsearch(pos, alpha, HASH_BETA, c.depth, c.node_type, frame(c.ply))
                                 : search(pos, alpha, HASH_BETA, c.depth, c.node_type, frame(c.ply));
        const std::string what = std::string(quiescence ? "qsearch" : "search") + " type " +
                                 std::to_string(c.node_type) + " ply " + std::to_string(c.ply) + " bound " +
                                 std::to_string(c.bound) + " entry depth " + std::to_string(c.entry_depth) + " score " +
                                 std::to_string(c.score);
        if (c.cuts) {
            EXPECT_EQ(v, c.score) << what;
            EXPECT_EQ(frame(c.ply)->eval, NO_EVAL) << what;
            EXPECT_EQ(e->generation, TT.generation) << what;
            EXPECT_EQ(SEARCH.nodes, 1u) << what;
        } else {
            EXPECT_EQ(frame(c.ply)->eval, ENTRY_EVAL) << what;
            if (!quiescence) {
                EXPECT_GT(SEARCH.nodes, 1u) << what;
            }
        }
    }

    Position pos;
    std::unique_ptr<SearchFrame[]> frames;
};

// ---------------------------------------------------------------- limits and abort

TEST_F(SearchTest, NodeLimitIsNoticedAtMultiplesOf1024) {
    struct Case {
        uint64_t limit;
        uint64_t stop;
    };
    const Case cases[] = {{1, 1024}, {1023, 1024}, {1024, 1024}, {1025, 2048}, {1500, 2048}, {2048, 2048}};
    for (const Case& c : cases) {
        set(START_FEN);
        const PlyState* before = pos.cur;
        SearchLimits limits;
        limits.nodes = c.limit;
        EXPECT_EQ(drive(limits).nodes, c.stop) << "limit " << c.limit;
        EXPECT_EQ(pos.cur, before) << "limit " << c.limit;
        EXPECT_EQ(pos.get_fen(), START_FEN);
    }
}

TEST_F(SearchTest, AllowanceStopsOnlyOnceExceeded) {
    struct Case {
        int allowance;
        int64_t elapsed_ms;  // elapsed time set up at the poll
        bool stops;
    };
    const Case cases[] = {
        {50, 50, false},
        {50, 51, true},
        {50, 49, false},
        {0, 1000000, false},  // no time limit: the clock is never compared
    };
    for (const Case& c : cases) {
        // The poll must land within the same millisecond; retry a slow attempt.
        bool measured = false;
        for (int attempt = 0; attempt < 100 && !measured; ++attempt) {
            SEARCH.allowance = c.allowance;
            SEARCH.nodes = POLL_INTERVAL - 1;
            bool stopped = false;
            int64_t t0 = clock_micros();
            SEARCH.start_time = t0 - c.elapsed_ms * 1000;
            try {
                poll_limits(pos);
            } catch (const AbortSearch&) {
                stopped = true;
            }
            if (clock_micros() - t0 >= 1000) continue;
            EXPECT_EQ(stopped, c.stops) << "allowance " << c.allowance << " elapsed " << c.elapsed_ms;
            EXPECT_EQ(SEARCH.nodes, uint64_t(POLL_INTERVAL));
            measured = true;
        }
        EXPECT_TRUE(measured) << "no poll landed within one millisecond";
    }
}

TEST_F(SearchTest, LimitsAreTestedOnlyAtPollInterval) {
    SearchLimits limits;
    limits.nodes = 1;
    SEARCH.start(limits);
    for (int i = 0; i < POLL_INTERVAL - 1; ++i) poll_limits(pos);
    EXPECT_EQ(SEARCH.nodes, uint64_t(POLL_INTERVAL - 1));
    EXPECT_THROW(poll_limits(pos), AbortSearch);
}

TEST_F(SearchTest, AbortTakesEveryMoveBackToTheRoot) {
    set(START_FEN, {"e2e4", "e7e5"});
    const PlyState* root = pos.cur;
    const std::string fen = pos.get_fen();
    for (const char* text : {"g1f3", "b8c6", "f1b5"}) pos.play(mv(text));
    pos.play(0);
    EXPECT_THROW(throw_abort_search(pos), AbortSearch);
    EXPECT_EQ(pos.cur, root);
    EXPECT_EQ(pos.root, root);
    EXPECT_EQ(pos.get_fen(), fen);
}

// ---------------------------------------------------------------- quiescence search

TEST_F(SearchTest, RepetitionScoresZeroBeforeTheHashProbe) {
    for (bool quiescence : {false, true}) {
        set(START_FEN, {"g1f3", "g8f6", "f3g1", "f6g8"});
        TTEntry* e = plant(BOUND_LOWER, 60, 500, 1);
        uint8_t old_generation = e->generation;
        TT.new_search();
        frame(1)->best = mv("e2e4");
        int v = quiescence ? qsearch(pos, 99, 100, 0, NODE_CUT, frame(1)) : search(pos, 99, 100, 3, NODE_CUT, frame(1));
        EXPECT_EQ(v, 0) << quiescence;
        EXPECT_EQ(SEARCH.nodes, 1u);
        EXPECT_EQ(frame(1)->best, 0);
        EXPECT_EQ(e->generation, old_generation) << "a cut-off would have refreshed the entry";
    }
}

TEST_F(SearchTest, QuiescenceMateScoresByPlyAndStoresNothing) {
    set(MATED);
    EXPECT_EQ(qsearch(pos, -INFINITE_SCORE, INFINITE_SCORE, 0, NODE_PV, frame(5)), -31995);
    EXPECT_EQ(TT.probe(pos.full_key()), nullptr);
    set(MATED);
    EXPECT_EQ(qsearch(pos, -100, 100, -4, NODE_ALL, frame(2)), -31998);
    EXPECT_EQ(TT.probe(pos.full_key()), nullptr);
}

TEST_F(SearchTest, QuiescenceStalemateStandsPat) {
    set(STALEMATE);
    const int eval = evaluate(pos);
    EXPECT_EQ(qsearch(pos, -INFINITE_SCORE, INFINITE_SCORE, 0, NODE_PV, frame(3)), eval + TEMPO);
    const TTEntry* entry = TT.probe(pos.full_key());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->score, eval + TEMPO);
    EXPECT_EQ(entry->eval, eval);
}

TEST_F(SearchTest, StandPatAtOrAboveBetaReturnsWithoutStore) {
    for (NodeType node_type : {NODE_PV, NODE_CUT, NODE_ALL}) {
        set(START_FEN, {"e2e4"});
        const int eval = evaluate(pos);
        EXPECT_EQ(qsearch(pos, eval - 100, eval - 50, 0, node_type, frame(1)), eval + TEMPO);
        EXPECT_EQ(TT.probe(pos.full_key()), nullptr);
        EXPECT_EQ(SEARCH.nodes, 1u);
        EXPECT_EQ(frame(1)->eval, eval);
    }
}

TEST_F(SearchTest, QuiescenceHashCutOffByNodeType) {
    // clang-format off
    const HashCase cases[] = {
        {NODE_PV, 2, BOUND_EXACT, 0, 50, 0, true},
        {NODE_PV, 2, BOUND_EXACT, -1, 50, 0, false},
        {NODE_PV, 2, BOUND_LOWER, 5, 200, 0, false},
        {NODE_PV, 2, BOUND_UPPER, 5, -200, 0, false},
        {NODE_ALL, 2, BOUND_LOWER, -1, 120, -3, true},
        {NODE_CUT, 2, BOUND_LOWER, -1, 100, -3, true},
        {NODE_CUT, 2, BOUND_LOWER, -1, 99, -3, false},
        {NODE_CUT, 2, BOUND_UPPER, -3, 99, -3, true},
        {NODE_CUT, 2, BOUND_UPPER, -3, 100, -3, false},
        {NODE_CUT, 2, BOUND_EXACT, 5, 120, -3, false},
        {NODE_CUT, 2, BOUND_EXACT, 5, -120, -3, false},
        {NODE_ALL, 2, BOUND_LOWER, -5, 120, -3, false},
        {NODE_CUT, 2, BOUND_LOWER, -5, 31872, -3, true},
        {NODE_CUT, 2, BOUND_LOWER, -5, 31871, -3, false},
        {NODE_CUT, 6, BOUND_LOWER, -5, 31990, -3, true},
        {NODE_ALL, 2, BOUND_UPPER, -5, -31873, -3, true},
        {NODE_ALL, 2, BOUND_UPPER, -5, -31872, -3, false},
    };
    // clang-format on
    for (const HashCase& c : cases) check_hash_case(c, true);
}

TEST_F(SearchTest, QuiescenceEntryOfLowDepthSuppliesEvalAndMove) {
    // The PV node takes the entry's eval and move and goes on: the stand pat uses the entry's eval.
    set(START_FEN);
    plant(BOUND_LOWER, -1, 500, 1, 700, mv("e2e4"));
    EXPECT_EQ(qsearch(pos, -INFINITE_SCORE, 600, -3, NODE_PV, frame(1)), 704);
    EXPECT_EQ(frame(1)->best, mv("e2e4"));
}

TEST_F(SearchTest, QuiescenceFutilityAndExchangePruning) {
    struct Case {
        const char* fen;
        NodeType node_type;
        int alpha, beta, depth;
        int eval;     // planted static evaluation
        bool played;  // the capture is searched (a child node is counted)
        int expect;   // the node's value when no move is played
    };
    const char* pawn_takes_pawn = "4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1";
    const char* queen_takes_defended_pawn = "4k3/8/2p5/3p4/8/8/8/3QK3 w - - 0 1";
    const char* losing_direct_check = "4k3/4p3/8/8/8/8/8/4QK2 w - - 0 1";          // Qxe7+ Kxe7
    const char* losing_discovered_check = "4k3/8/1p6/2p5/4N3/8/8/4R2K w - - 0 1";  // Nxc5+ bxc5
    const Case cases[] = {
        // Static evaluation 0, a = 200: the pawn capture (fut 150) is skipped at a CUT node.
        {pawn_takes_pawn, NODE_CUT, 200, 201, 0, 0, false, 150},
        // At a PV node there is no futility: the same capture is played.
        {pawn_takes_pawn, NODE_PV, 200, 201, 0, 0, true, 0},
        // Below depth 0 a losing capture with fut_base <= a contributes fut_base.
        {queen_takes_defended_pawn, NODE_CUT, 60, 61, -1, 0, false, 50},
        // Exchange pruning at a PV node: the losing capture is skipped, the stand pat stays.
        {queen_takes_defended_pawn, NODE_PV, 60, 61, -1, 0, false, 4},
        // A losing capture that gives direct check is skipped; a discovered check is searched.
        {losing_direct_check, NODE_PV, -1000, 1000, -1, 0, false, 4},
        {losing_discovered_check, NODE_PV, -1000, 1000, -1, 0, true, 0},
    };
    for (const Case& c : cases) {
        set(c.fen);
        plant(BOUND_EXACT, -20, 0, 1, c.eval);
        const int v = qsearch(pos, c.alpha, c.beta, c.depth, c.node_type, frame(1));
        if (c.played) {
            EXPECT_GT(SEARCH.nodes, 1u) << c.fen << " " << c.node_type;
        } else {
            EXPECT_EQ(SEARCH.nodes, 1u) << c.fen << " " << c.node_type;
            EXPECT_EQ(v, c.expect) << c.fen << " " << c.node_type;
        }
    }
}

TEST_F(SearchTest, QuiescenceBelowSeeOnlyDepthPlaysNoMove) {
    // White's free capture of the queen scores the evaluation plus the exchange value.
    set("4k3/8/8/3q4/4P3/8/8/4K3 w - - 0 1");
    const int eval = evaluate(pos);
    const int see = pos.see(mv("e4d5"));
    const int v = qsearch(pos, -INFINITE_SCORE, INFINITE_SCORE, -8, NODE_PV, frame(1));
    EXPECT_EQ(v, eval + see);
    EXPECT_EQ(SEARCH.nodes, 1u);
    EXPECT_EQ(frame(1)->best, mv("e4d5"));
    // One ply higher the capture is played and the reply searched.
    set("4k3/8/8/3q4/4P3/8/8/4K3 w - - 0 1");
    qsearch(pos, -INFINITE_SCORE, INFINITE_SCORE, -7, NODE_PV, frame(1));
    EXPECT_GT(SEARCH.nodes, 1u);
}

TEST_F(SearchTest, QuiescenceQuietChecksOnlyFromDepthZero) {
    // A quiet queen check wins the loose rook on a8 (Qe4+ forks king h7 and rook a8).
    const char* fen = "r7/7k/8/8/8/8/8/4Q1K1 w - - 0 1";
    struct Case {
        int depth;
        bool searches_check;
    };
    for (const Case& c : {Case{0, true}, Case{-1, false}}) {
        set(fen);
        const int eval = evaluate(pos);
        int v = qsearch(pos, -INFINITE_SCORE, INFINITE_SCORE, c.depth, NODE_PV, frame(1));
        if (c.searches_check)
            EXPECT_GT(v, eval + TEMPO) << c.depth;
        else
            EXPECT_EQ(v, eval + TEMPO) << c.depth;
    }
}

TEST_F(SearchTest, LastFrameAndFullStackEndTheLineWithTheEvaluation) {
    // In check on the last frame: the node scores its static evaluation and goes no further.
    set("4k3/8/8/8/8/8/4q3/4K3 w - - 0 1");
    const int eval = evaluate(pos);
    EXPECT_EQ(qsearch(pos, -INFINITE_SCORE, INFINITE_SCORE, 0, NODE_PV, frame(SEARCH_FRAME_COUNT - 1)), eval + TEMPO);

    // A stack without room for one more record: both searches stop, and so does the driver.
    set("4k3/8/8/8/8/8/4P3/R3K3 w - - 0 1");
    while (pos.has_room()) pos.play(0);
    pos.root = pos.cur;
    const int f = evaluate(pos);
    EXPECT_EQ(qsearch(pos, -INFINITE_SCORE, INFINITE_SCORE, 0, NODE_PV, frame(1)), f + TEMPO);
    EXPECT_EQ(search(pos, -INFINITE_SCORE, INFINITE_SCORE, 4, NODE_PV, frame(1)), f + TEMPO);
    const PlyState* before = pos.cur;
    drive_depth(5);
    EXPECT_EQ(pos.cur, before);
}

TEST_F(SearchTest, DeepLinesStayInsideTheFrameArray) {
    // Checks all over the board, from frames close to the end of the main search's plies.
    const char* fen = "3k4/8/8/8/8/8/8/QQ2K3 w - - 0 1";
    for (int ply : {120, 127, 128, 136}) {
        set(fen);
        int v = search(pos, -INFINITE_SCORE, INFINITE_SCORE, 3, NODE_PV, frame(ply));
        EXPECT_GT(v, 0) << ply;
        EXPECT_EQ(pos.cur, pos.root);
    }
}

// ---------------------------------------------------------------- full-width node entry

TEST_F(SearchTest, ShallowOrDeepNodesAreQuiescenceCallsWithTheSameArguments) {
    struct Case {
        int ply, depth;
        NodeType node_type;
        int alpha, beta;
    };
    const Case cases[] = {
        {5, 0, NODE_PV, -INFINITE_SCORE, INFINITE_SCORE},
        {3, -2, NODE_CUT, -30, -29},
        {128, 3, NODE_PV, -INFINITE_SCORE, INFINITE_SCORE},
        {130, 1, NODE_ALL, 10, 11},
    };
    const char* fen = "r1bqkbnr/pppp1ppp/2n5/4p3/3PP3/5N2/PPP2PPP/RNBQKB1R b KQkq d3 0 3";
    for (const Case& c : cases) {
        set(fen);
        const int by_qsearch = qsearch(pos, c.alpha, c.beta, c.depth, c.node_type, frame(c.ply));
        const uint64_t qsearch_nodes = SEARCH.nodes;
        set(fen);
        const int by_search = search(pos, c.alpha, c.beta, c.depth, c.node_type, frame(c.ply));
        EXPECT_EQ(by_search, by_qsearch) << c.ply << " " << c.depth;
        EXPECT_EQ(SEARCH.nodes, qsearch_nodes) << c.ply << " " << c.depth;
    }
}

TEST_F(SearchTest, MateDistancePruningReturnsTheNarrowedAlpha) {
    set(START_FEN);
    plant(BOUND_LOWER, 50, 31990, 5);
    EXPECT_EQ(search(pos, 31995, 32000, 4, NODE_CUT, frame(5)), 31995);
    EXPECT_EQ(SEARCH.nodes, 1u);
    EXPECT_EQ(frame(5)->eval, 0) << "returned before the hash probe";
    set(START_FEN);
    EXPECT_EQ(search(pos, -32000, -31998, 4, NODE_PV, frame(2)), -31998);
}

TEST_F(SearchTest, MateAndStalemateInTheFullWidthSearch) {
    struct Case {
        const char* fen;
        int ply;
        int expect;
    };
    const Case cases[] = {{MATED, 3, -31997}, {MATED, 0, -32000}, {STALEMATE, 3, 0}, {STALEMATE, 0, 0}};
    for (const Case& c : cases) {
        set(c.fen);
        EXPECT_EQ(search(pos, -INFINITE_SCORE, INFINITE_SCORE, 2, NODE_PV, frame(c.ply)), c.expect) << c.fen;
        EXPECT_EQ(TT.probe(pos.full_key()), nullptr) << c.fen;
    }
}

TEST_F(SearchTest, HashCutOffByNodeType) {
    const HashCase cases[] = {
        {NODE_PV, 2, BOUND_EXACT, 3, 50, 3, true},
        {NODE_PV, 2, BOUND_EXACT, 2, 50, 3, false},
        {NODE_PV, 2, BOUND_LOWER, 9, 200, 3, false},
        {NODE_PV, 0, BOUND_EXACT, 9, 50, 3, false},  // the root never ends on an entry
        {NODE_CUT, 2, BOUND_EXACT, 3, 200, 3, false},
        {NODE_CUT, 2, BOUND_LOWER, 3, 100, 3, true},
        {NODE_CUT, 2, BOUND_LOWER, 2, 200, 3, false},
        {NODE_CUT, 2, BOUND_LOWER, 0, 31872, 3, true},
        {NODE_CUT, 2, BOUND_LOWER, 0, 31871, 3, false},
        {NODE_CUT, 2, BOUND_UPPER, 5, 100, 3, false},
        {NODE_ALL, 2, BOUND_UPPER, 3, 99, 3, true},
        {NODE_ALL, 2, BOUND_UPPER, 3, 100, 3, false},
        {NODE_ALL, 2, BOUND_UPPER, 0, -31872, 3, false},
        {NODE_ALL, 2, BOUND_UPPER, 0, -31873, 3, true},
        {NODE_ALL, 2, BOUND_LOWER, 4, 150, 3, true},
    };
    for (const HashCase& c : cases) check_hash_case(c, false);
}

TEST_F(SearchTest, EvalPruningAndRazoring) {
    // How the node ended: by eval pruning (no further node), by razoring (one quiescence node
    // on the next frame, no move played), or by going on to the null move or the move loop.
    enum Outcome { EVAL_PRUNED, RAZORED, GOES_ON };
    struct Case {
        const char* fen;
        int depth;
        int beta;
        int eval;  // planted static evaluation
        Outcome outcome;
        int expect;  // the node's value when pruned or razored
    };
    const char* two_hit = "4k3/8/8/3p4/2N1N3/8/8/4K3 w - - 0 1";  // a pawn attacks both knights
    const char* one_hit = "4k3/8/8/3p4/2N5/8/8/4K3 w - - 0 1";
    const char* pawns_only = "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1";
    const Case cases[] = {
        {START_FEN, 2, 50, 400, EVAL_PRUNED, 79},
        {START_FEN, 2, 50, 371, EVAL_PRUNED, 50},
        {START_FEN, 2, 50, 370, GOES_ON, 0},  // 374 < 375
        {START_FEN, 1, 50, 146, EVAL_PRUNED, 50},
        {START_FEN, 1, 50, 145, GOES_ON, 0},
        {START_FEN, 3, 0, 996, EVAL_PRUNED, 0},
        {one_hit, 2, 50, 400, EVAL_PRUNED, 79},
        {two_hit, 2, 50, 400, GOES_ON, 0},
        {pawns_only, 2, 50, 400, GOES_ON, 0},
        // Razoring: qsearch on (beta - margin - 1, beta - margin) with no move played; the start
        // position has no capture or check, so it returns the stand pat, planted eval + 4, and the
        // node adds 4 more.
        {START_FEN, 1, 0, -250, RAZORED, -242},
        {START_FEN, 2, 0, -300, RAZORED, -292},
        {START_FEN, 3, 0, -350, RAZORED, -342},
        {START_FEN, 1, 0, -200, GOES_ON, 0},  // not below beta - 200
    };
    for (const Case& c : cases) {
        set(c.fen);
        plant(BOUND_EXACT, 0, 0, 1, c.eval);
        const int v = search(pos, c.beta - 1, c.beta, c.depth, NODE_CUT, frame(1));
        const std::string what =
            std::string(c.fen) + " depth " + std::to_string(c.depth) + " eval " + std::to_string(c.eval);
        // The null move's child takes minus the planted evaluation; the move loop names its move.
        const bool went_on = frame(2)->eval == -c.eval || frame(1)->move != 0;
        switch (c.outcome) {
        case EVAL_PRUNED:
            EXPECT_EQ(v, c.expect) << what;
            EXPECT_EQ(SEARCH.nodes, 1u) << what;
            break;
        case RAZORED:
            EXPECT_EQ(v, c.expect) << what;
            EXPECT_EQ(SEARCH.nodes, 2u) << what;
            EXPECT_EQ(frame(2)->eval, c.eval) << what << ": the razoring node sees the same position";
            break;
        case GOES_ON: EXPECT_TRUE(went_on) << what; break;
        }
        if (c.outcome != GOES_ON) {
            EXPECT_FALSE(went_on) << what;
        }
    }
}

TEST_F(SearchTest, RazoringSearchesTheNextFrameWithoutAMove) {
    set(START_FEN);
    plant(BOUND_EXACT, 0, 0, 1, -250);
    const PlyState* before = pos.cur;
    EXPECT_EQ(search(pos, -1, 0, 1, NODE_CUT, frame(1)), -242);
    EXPECT_EQ(pos.cur, before);
    // The quiescence node at frame 2 stored the same position with the window (-201, -200).
    const TTEntry* e = TT.probe(pos.full_key());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->bound(), BOUND_UPPER);
    EXPECT_EQ(e->depth, 0);
    EXPECT_EQ(e->score, -246);
}

TEST_F(SearchTest, NullMoveReduction) {
    struct Case {
        int depth;
        int eval_over_beta;
        int child_depth;
    };
    // clang-format off
    const Case cases[] = {
        {1, 50, -2}, {3, 50, 0}, {3, 84, 0}, {3, 85, -1}, {4, 50, 0},
        {4, 85, -1}, {7, 50, 3}, {8, 50, 3}, {8, 85, 2}, {11, 50, 6},
    };
    // clang-format on
    for (const Case& c : cases) {
        set(QUEEN_UP);
        const int eval = evaluate(pos);
        const int beta = eval - c.eval_over_beta;
        int v = search(pos, beta - 1, beta, c.depth, NODE_CUT, frame(1));
        EXPECT_GE(v, beta) << "the null move fails high, depth " << c.depth;
        pos.play(0);
        const TTEntry* child = TT.probe(pos.full_key());
        pos.undo();
        ASSERT_NE(child, nullptr) << c.depth;
        EXPECT_EQ(child->depth, c.child_depth) << "depth " << c.depth << " eval - beta " << c.eval_over_beta;
        EXPECT_EQ(child->eval, -eval) << "the child takes minus the parent's evaluation";
    }
}

TEST_F(SearchTest, NoNullMoveWithoutPiecesOrInCheck) {
    for (const char* fen : {"4k3/pppp4/8/8/8/8/4PPPP/4K3 w - - 0 1", "4k3/8/8/8/8/8/3q4/R3K3 w - - 0 1"}) {
        set(fen);
        const int eval = evaluate(pos);
        search(pos, eval - 301, eval - 300, 5, NODE_CUT, frame(1));
        pos.play(0);
        EXPECT_EQ(TT.probe(pos.full_key()), nullptr) << fen;
        pos.undo();
    }
}

// ---------------------------------------------------------------- move loop and bookkeeping

TEST_F(SearchTest, BestQuietMoveGainsHistoryAndKillerOthersLose) {
    set(START_FEN);
    search(pos, -INFINITE_SCORE, INFINITE_SCORE, 2, NODE_PV, frame(1));
    const Move best = frame(1)->best;
    ASSERT_NE(best, 0);
    ASSERT_FALSE(pos.is_tactical(best));
    EXPECT_EQ(frame(1)->killer[0], best);
    EXPECT_EQ(frame(1)->killer[1], 0);
    Move list[MAX_MOVES];
    Move* end = gen_legal_moves(pos, list);
    for (const Move* it = list; it != end; ++it)
        EXPECT_EQ(HISTORY.get(pos, *it), *it == best ? 4 : -4) << move_to_string(*it);
}

TEST_F(SearchTest, BestCaptureLeavesKillersAndHistory) {
    set("4k3/8/8/3q4/4P3/8/8/4K3 w - - 0 1");
    const int v = search(pos, -INFINITE_SCORE, INFINITE_SCORE, 2, NODE_PV, frame(1));
    EXPECT_GT(v, 0) << "only the capture of the queen saves White";
    EXPECT_EQ(frame(1)->best, mv("e4d5"));
    EXPECT_EQ(frame(1)->killer[0], 0);
    Move list[MAX_MOVES];
    Move* end = gen_legal_moves(pos, list);
    for (const Move* it = list; it != end; ++it) EXPECT_EQ(HISTORY.get(pos, *it), 0) << move_to_string(*it);
    const TTEntry* e = TT.probe(pos.full_key());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->move, mv("e4d5"));
    EXPECT_EQ(e->bound(), BOUND_EXACT);
    EXPECT_EQ(e->depth, 2);
}

TEST_F(SearchTest, OnlyTheRootWithOneMoveReturnsItUnstored) {
    // The root with one legal move returns it as its best and keeps no entry, killer or history for
    // itself; the same position below the root, or a root with more moves, stores its result and
    // credits its best quiet move as any node does.
    struct Case {
        const char* fen;
        int ply;
        bool forced;
    };
    const Case cases[] = {{ONE_QUIET_REPLY, 0, true}, {ONE_QUIET_REPLY, 1, false}, {START_FEN, 0, false}};
    for (const Case& c : cases) {
        set(c.fen);
        const PlyState* before = pos.cur;
        search(pos, -INFINITE_SCORE, INFINITE_SCORE, 1, NODE_PV, frame(c.ply));
        const std::string what = std::string(c.fen) + " ply " + std::to_string(c.ply);
        const Move best = frame(c.ply)->best;
        EXPECT_EQ(SEARCH.root_forced, c.forced) << what;
        EXPECT_EQ(pos.cur, before) << what;
        ASSERT_NE(best, 0) << what;
        if (c.fen == ONE_QUIET_REPLY) {
            EXPECT_EQ(best, mv("a3a4")) << what;
        }
        EXPECT_EQ(TT.probe(pos.full_key()) != nullptr, !c.forced) << what;
        EXPECT_EQ(frame(c.ply)->killer[0], c.forced ? Move(0) : best) << what;
        EXPECT_EQ(HISTORY.get(pos, best), c.forced ? 0 : 1) << what;
    }
}

TEST_F(SearchTest, StoredBoundFollowsTheCalledWindow) {
    // A node fails low against the alpha it was called with (not the alpha its moves raised),
    // high against beta.
    set(START_FEN);
    const int exact = search(pos, -INFINITE_SCORE, INFINITE_SCORE, 2, NODE_PV, frame(1));
    struct Case {
        int alpha, beta;
        NodeType node_type;
        Bound bound;
    };
    const Case cases[] = {
        {exact, exact + 1, NODE_PV, BOUND_UPPER},
        {exact - 1, exact, NODE_PV, BOUND_LOWER},
        {exact - 20, exact + 20, NODE_PV, BOUND_EXACT},
    };
    for (const Case& c : cases) {
        set(START_FEN);
        int v = search(pos, c.alpha, c.beta, 2, c.node_type, frame(1));
        const TTEntry* e = TT.probe(pos.full_key());
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->bound(), c.bound) << c.alpha << " " << c.beta << " -> " << v;
    }
}

TEST_F(SearchTest, AnswersThreat) {
    struct Case {
        const char* fen;
        const char* threat;
        const char* move;
        bool answers;
    };
    const char* bishop_takes_knight = "4k3/5b2/8/7R/2N5/8/PP1P4/4K3 w - - 0 1";
    const char* pawn_hits_rook = "4k3/8/8/4p3/3R4/8/8/3QK3 w - - 0 1";
    const char* knight_hits_bishop = "4k3/8/5n2/8/4BP2/8/3P4/4K3 w - - 0 1";
    const char* rook_to_back_rank = "r5k1/8/8/8/8/8/5PPP/1R4K1 w - - 0 1";
    // clang-format off
    const Case cases[] = {
        {bishop_takes_knight, "f7c4", "d2d3", true},   // the pawn then guards the knight
        {bishop_takes_knight, "f7c4", "b2b3", true},
        {bishop_takes_knight, "f7c4", "a2a3", false},
        {bishop_takes_knight, "f7c4", "c4e5", true},   // the knight moves away
        {bishop_takes_knight, "f7c4", "h5d5", true},   // blocks the diagonal
        {bishop_takes_knight, "f7c4", "h5h4", true},   // the rook guards c4 along the rank
        {bishop_takes_knight, "f7c4", "h5h7", false},
        {bishop_takes_knight, "", "d2d3", false},      // no threat move
        {pawn_hits_rook, "e5d4", "d4d8", true},
        {pawn_hits_rook, "e5d4", "d1d2", false},       // guarding does not help the rook
        {knight_hits_bishop, "f6e4", "f4f5", false},   // nothing blocks a knight
        {knight_hits_bishop, "f6e4", "d2d3", true},
        {rook_to_back_rank, "a8a1", "b1a1", true},     // onto the empty target square
        {rook_to_back_rank, "a8a1", "b1b4", false},
        {rook_to_back_rank, "a8a1", "g2g3", false},
    };
    // clang-format on
    for (const Case& c : cases) {
        set(c.fen);
        const Move threat_move = c.threat[0] ? mv(c.threat) : 0;
        EXPECT_EQ(answers_threat(pos, mv(c.move), threat_move), c.answers) << c.fen << " " << c.threat << " " << c.move;
    }
}

// ---------------------------------------------------------------- driver

TEST(SearchBudget, TypicalClockValues) {
    struct Case {
        int time, inc, movestogo, movetime;
        int normal, max;
    };
    // clang-format off
    const Case cases[] = {
        {60000, 0, 0, 0, 2000, 3750},
        {60000, 1000, 0, 0, 3000, 4750},
        {3000, 0, 0, 0, 100, 187},
        {150, 0, 0, 0, 5, 9},
        {50, 0, 0, 0, 1, 1},
        {0, 2000, 0, 0, 1, 1},
        {60000, 0, 1, 0, 59900, 59900},
        {60000, 0, 2, 0, 30000, 30000},
        {60000, 500, -3, 0, 2500, 4250},    // movestogo below 1 means 30
        {60000, 0, 0, 1000, 1000, 1000},    // movetime overrides the clock
        {0, 0, 0, 0, 0, 0},                 // no time limit
        {-500, 0, 0, 0, 0, 0},
        {-500, 10, 0, 0, 1, 1},
        {INT_MAX, INT_MAX, 0, 0, INT_MAX - 100, INT_MAX - 100},
        {INT_MAX, 0, 1, 0, INT_MAX - 100, INT_MAX - 100},
        {INT_MIN, INT_MAX, 0, 0, 1, 1},
    };
    // clang-format on
    for (const Case& c : cases) {
        SearchLimits limits;
        limits.time = c.time;
        limits.inc = c.inc;
        limits.movestogo = c.movestogo;
        limits.movetime = c.movetime;
        SEARCH.start(limits);
        EXPECT_EQ(SEARCH.budget_normal, c.normal) << c.time << " " << c.inc << " " << c.movestogo;
        EXPECT_EQ(SEARCH.budget_max, c.max) << c.time << " " << c.inc << " " << c.movestogo;
    }
}

TEST(SearchBudget, AllowanceHalvedAfterAWinningBestMove) {
    struct Case {
        int budget;
        bool winning_best;
        int allowance;
    };
    // clang-format off
    const Case cases[] = {
        {2000, false, 2000}, {2000, true, 1000}, {3, true, 1},
        {1, true, 1},  // never 0, which would lift the time limit
        {0, true, 0},  // no time limit stays none
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(iteration_allowance(c.budget, c.winning_best), c.allowance) << c.budget << " " << c.winning_best;
}

TEST(SearchWindow, AspirationExample) {
    AspirationWindow w;
    EXPECT_EQ(widen_window(w, 30), WINDOW_INSIDE);
    recentre_window(w, 30, 3);
    EXPECT_EQ(w.alpha, -INFINITE_SCORE) << "the window stays through depth 3";
    recentre_window(w, 30, 4);
    EXPECT_EQ(w.alpha, 14);
    EXPECT_EQ(w.beta, 46);

    w.delta = ASPIRATION_DELTA;  // depth 5
    EXPECT_EQ(widen_window(w, 60), WINDOW_FAIL_HIGH);
    EXPECT_EQ(w.alpha, 14);
    EXPECT_EQ(w.beta, 62);
    EXPECT_EQ(w.delta, 32);
    EXPECT_EQ(widen_window(w, 55), WINDOW_INSIDE);
    recentre_window(w, 55, 5);
    EXPECT_EQ(w.alpha, 23);
    EXPECT_EQ(w.beta, 87);

    w.delta = ASPIRATION_DELTA;  // depth 6 fails low twice, then high
    EXPECT_EQ(widen_window(w, 23), WINDOW_FAIL_LOW);
    EXPECT_EQ(w.alpha, 7);
    EXPECT_EQ(widen_window(w, 0), WINDOW_FAIL_LOW);
    EXPECT_EQ(w.alpha, -25);
    EXPECT_EQ(widen_window(w, 87), WINDOW_FAIL_HIGH);
    EXPECT_EQ(w.beta, 87 + 64);
    EXPECT_EQ(w.delta, 128);

    // A mate score leaves the window in place.
    AspirationWindow held{100, 200, 16};
    recentre_window(held, 31990, 6);
    EXPECT_EQ(held.alpha, 100);
    EXPECT_EQ(held.beta, 200);
}

TEST_F(SearchTest, ProgressLinesAndPrincipalVariation) {
    struct Case {
        const char* fen;
        int depth;
    };
    // The second and third leave their window at some depth, upwards and downwards.
    const Case cases[] = {
        {START_FEN, 5},
        {"r1bqkbnr/pp1ppppp/2n5/2p5/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 0 1", 7},
        {"4rrk1/pp1n3p/3q2pQ/2p1pb2/2PP4/2P3N1/P2B2PP/4RRK1 b - - 7 19", 7},
    };
    int bound_lines[2] = {0, 0};  // upperbound, lowerbound
    for (const Case& c : cases) {
        set(c.fen);
        DriverRun r = drive_depth(c.depth);
        std::vector<std::string> lines = split_lines(r.out);
        ASSERT_GE(lines.size(), size_t(c.depth)) << c.fen;
        int depth = 0;
        int last_pv_score = 0;
        uint64_t last_nodes = 0;
        for (const std::string& line : lines) {
            ASSERT_TRUE(has_prefix(line, "info score cp ")) << line;
            std::istringstream in(line.substr(14));
            int v, d;
            uint64_t nodes;
            int64_t ms;
            std::string w_depth, w_nodes, w_time, tail;
            in >> v >> w_depth >> d >> w_nodes >> nodes >> w_time >> ms >> tail;
            EXPECT_EQ(w_depth, "depth");
            EXPECT_EQ(w_nodes, "nodes");
            EXPECT_EQ(w_time, "time");
            EXPECT_GE(nodes, last_nodes);
            last_nodes = nodes;
            // Every window holds the last score found inside a window, so a score that leaves
            // it lies on the side its bound names.
            if (tail == "pv") {
                EXPECT_EQ(d, ++depth) << line;
                last_pv_score = v;
            } else if (tail == "upperbound") {
                EXPECT_LT(v, last_pv_score) << line;
                ++bound_lines[0];
            } else if (tail == "lowerbound") {
                EXPECT_GT(v, last_pv_score) << line;
                ++bound_lines[1];
            } else {
                ADD_FAILURE() << line;
            }
            if (tail != "pv") {
                EXPECT_EQ(line.find(" pv"), std::string::npos) << line;
            }
        }
        EXPECT_EQ(depth, c.depth) << c.fen;
        EXPECT_EQ(last_nodes, r.nodes) << c.fen;
        // The last line's variation starts with the returned move; every move in it is legal in turn.
        std::istringstream pv(lines.back().substr(lines.back().find(" pv") + 3));
        std::string text;
        int pv_length = 0;
        while (pv >> text) {
            Move m = pos.parse_move(text);
            if (pv_length == 0) {
                EXPECT_EQ(m, r.best) << c.fen;
            }
            Move list[MAX_MOVES];
            Move* end = gen_legal_moves(pos, list);
            ASSERT_NE(std::find(list, end, m), end) << text;
            pos.play(m);
            ++pv_length;
        }
        EXPECT_GE(pv_length, 1) << c.fen;
        while (pv_length--) pos.undo();
        EXPECT_EQ(pos.get_fen(), c.fen);
    }
    EXPECT_GT(bound_lines[0], 0);
    EXPECT_GT(bound_lines[1], 0);
}

TEST_F(SearchTest, DriverEdgeCases) {
    struct Case {
        const char* fen;
        int depth;
        const char* best_text;   // "" for no move
        int line_count;          // progress lines written
        const char* first_line;  // prefix of the first line
        const char* last_line;   // prefix of the last line
    };
    const Case cases[] = {
        {ONE_REPLY, 5, "a1b2", 0, "", ""},
        {ONE_REPLY, 0, "a1b2", 0, "", ""},
        {ONE_QUIET_REPLY, 3, "a3a4", 0, "", ""},
        {START_FEN, -1, "", 0, "", ""},
        {MATED, 3, "", 3, "info score cp -32000 depth 1 nodes ", "info score cp -32000 depth 3 nodes "},
        {STALEMATE, 2, "", 2, "info score cp 0 depth 1 nodes ", "info score cp 0 depth 2 nodes "},
        {MATED, 200, "", 127, "info score cp -32000 depth 1 nodes ", "info score cp -32000 depth 127 nodes "},
        {MATED, INT_MAX, "", 127, "info score cp -32000 depth 1 nodes ", "info score cp -32000 depth 127 nodes "},
        {MATED, 0, "", 127, "info score cp -32000 depth 1 nodes ", "info score cp -32000 depth 127 nodes "},
        {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 1, "a1a8", 1, "info score cp 31999 depth 1 nodes ",
         "info score cp 31999 depth 1 nodes "},
    };
    for (const Case& c : cases) {
        set(c.fen);
        const PlyState* before = pos.cur;
        DriverRun r = drive_depth(c.depth);
        std::vector<std::string> lines = split_lines(r.out);
        std::string what = std::string(c.fen) + " depth " + std::to_string(c.depth);
        EXPECT_EQ(r.best, c.best_text[0] ? mv(c.best_text) : Move(0)) << what;
        ASSERT_EQ(int(lines.size()), c.line_count) << what << "\n" << r.out;
        if (c.line_count > 0) {
            EXPECT_TRUE(has_prefix(lines.front(), c.first_line)) << lines.front();
            EXPECT_TRUE(has_prefix(lines.back(), c.last_line)) << lines.back();
        }
        EXPECT_EQ(pos.cur, before) << what;
        EXPECT_EQ(pos.root, before) << what;
    }
}

TEST_F(SearchTest, RootDrawnByRepetitionStillNamesItsMove) {
    // The walk stops at the drawn root, but the root's move stands first and the walk goes on after it.
    set(START_FEN, {"g1f3", "g8f6", "f3g1", "f6g8"});
    DriverRun r = drive_depth(2);
    ASSERT_NE(r.best, 0);
    const std::vector<std::string> lines = split_lines(r.out);
    for (const std::string& line : lines) EXPECT_NE(variation_of(line), "") << line;
    EXPECT_TRUE(has_prefix(variation_of(lines.back()), move_to_string(r.best) + " ")) << lines.back();
}

TEST_F(SearchTest, VariationWalkPlaysOnlyLegalTableMoves) {
    // An exact entry at the mated root names a move that is not legal there.
    set(MATED);
    plant(BOUND_EXACT, 10, 0, 0, 0, mv("a2a3"));
    DriverRun r = drive_depth(2);
    for (const std::string& line : split_lines(r.out)) {
        ASSERT_GE(line.size(), 3u);
        EXPECT_EQ(line.substr(line.size() - 3), " pv") << line;
    }
    EXPECT_EQ(r.best, 0);
    EXPECT_EQ(pos.get_fen(), MATED);
}

TEST_F(SearchTest, SameSearchGivesSameNodesAndOutput) {
    const char* fens[] = {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "4rrk1/pp1n3p/3q2pQ/2p1pb2/2PP4/2P3N1/P2B2PP/4RRK1 b - - 7 19",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    };
    for (const char* fen : fens) {
        std::string out[2];
        uint64_t nodes[2];
        Move best[2];
        for (int run = 0; run < 2; ++run) {
            set(fen);
            DriverRun r = drive_depth(7);
            out[run] = without_times(r.out);
            nodes[run] = r.nodes;
            best[run] = r.best;
        }
        EXPECT_EQ(out[0], out[1]) << fen;
        EXPECT_EQ(nodes[0], nodes[1]) << fen;
        EXPECT_EQ(best[0], best[1]) << fen;
        EXPECT_NE(best[0], 0) << fen;
    }
}

TEST_F(SearchTest, FindsForcedMates) {
    struct Case {
        const char* fen;
        int moves;  // mate in this many moves of the side to move
        int depth;
    };
    // clang-format off
    const Case cases[] = {
        {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 1, 3},
        {"r5k1/5ppp/8/8/8/8/1R6/1R4K1 w - - 0 1", 2, 4},
        {"1q4k1/5ppp/8/8/8/8/5PPP/6K1 b - - 0 1", 1, 3},
        {"7k/8/8/8/8/8/R7/1R4K1 w - - 0 1", 2, 5},
        {"8/6k1/8/8/8/8/R7/1R4K1 w - - 0 1", 3, 7},
        {"8/8/8/8/7k/8/R7/1R4K1 w - - 0 1", 3, 7},
    };
    // clang-format on
    for (const Case& c : cases) {
        set(c.fen);
        ASSERT_TRUE(forces_mate(pos, c.moves)) << c.fen;
        ASSERT_FALSE(forces_mate(pos, c.moves - 1)) << c.fen;
        DriverRun r = drive_depth(c.depth);
        ASSERT_NE(r.best, 0) << c.fen;
        pos.play(r.best);
        EXPECT_TRUE(defender_lost(pos, c.moves - 1)) << c.fen << " " << move_to_string(r.best);
        pos.undo();
        const std::string mate_line = "info score cp " + std::to_string(MATE - (2 * c.moves - 1)) + " ";
        EXPECT_TRUE(has_prefix(split_lines(r.out).back(), mate_line)) << c.fen << "\n" << r.out;
    }
}

TEST_F(SearchTest, FreshSearchesClaimNoFalseMateAndNameTheirMove) {
    // Fresh-engine searches where pruning once made a node look mated, and where the root's move
    // stood in no exact table entry; every line's score must lie in the row's range, and the last
    // variation starts with the returned move.
    struct Case {
        const char* fen;
        int depth;
        int lowest, highest;    // bounds of every progress line's score
        const char* best_text;  // "" for any move
        const char* pv;         // start of the last line's variation
    };
    const Case cases[] = {
        // Every move is pruned at depths 1 and 2, yet a1b3 and a1c2 save White from mate.
        {"4k3/8/8/8/3n4/5n1p/7P/N6K w - - 0 1", 3, -1000, 0, "a1c2", "a1c2"},
        // After Kd2 Black's only moves, a8b6 and a8c7, are pruned, but Black is not in check.
        {"n6k/7p/5N1P/3N4/8/8/8/4K3 w - - 0 1", 3, 0, 2000, "e1d2", "e1d2"},
        // The shortest mate takes seven plies, beyond any of these depths.
        {"1K3b2/rR6/1k6/6b1/2p1P3/8/1P6/8 b - - 0 1", 4, 0, 2000, "a7b7", "a7b7 b8c8"},
        // The mate in one is stored as a lower bound.
        {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 2, 31999, 31999, "a1a8", "a1a8"},
        // The root is drawn by rule; any move keeps the draw.
        {"7k/8/8/8/8/8/8/KN6 w - - 0 1", 2, 0, 0, "", ""},
    };
    for (const Case& c : cases) {
        set(c.fen);
        const DriverRun r = drive_depth(c.depth);
        const std::vector<std::string> lines = split_lines(r.out);
        ASSERT_EQ(int(lines.size()), c.depth) << c.fen << "\n" << r.out;
        for (const std::string& line : lines) {
            const int v = std::stoi(line.substr(14));
            EXPECT_GE(v, c.lowest) << c.fen << "\n" << line;
            EXPECT_LE(v, c.highest) << c.fen << "\n" << line;
        }
        ASSERT_NE(r.best, 0) << c.fen;
        if (c.best_text[0]) {
            EXPECT_EQ(r.best, mv(c.best_text)) << c.fen;
        }
        const std::string pv = variation_of(lines.back());
        EXPECT_TRUE(has_prefix(pv, move_to_string(r.best))) << c.fen << "\n" << lines.back();
        EXPECT_TRUE(has_prefix(pv, c.pv)) << c.fen << "\n" << lines.back();
    }
}

TEST_F(SearchTest, ShortMateClaimsAreForcedMates) {
    // Every score of a mate within three plies, from fresh searches of random sparse set-ups, is
    // backed by the exhaustive mate search; a bound line claims only on the side it bounds.
    std::mt19937_64 rng(13);
    int claims = 0;
    for (int i = 0; i < 500; ++i) {
        const std::string fen = random_sparse_fen(rng, 2 + int(rng() % 5));
        set(fen.c_str());
        const DriverRun r = drive_depth(4);
        for (const std::string& line : split_lines(r.out)) {
            const int v = std::stoi(line.substr(14));
            bool backed;
            if (v >= MATE - 3 && line.find(" upperbound") == std::string::npos)
                backed = forces_mate(pos, (MATE - v + 1) / 2);
            else if (v <= 3 - MATE && line.find(" lowerbound") == std::string::npos)
                backed = defender_lost(pos, (MATE + v) / 2);
            else
                continue;
            ++claims;
            EXPECT_TRUE(backed) << fen << "\n" << line;
        }
    }
    EXPECT_GT(claims, 0) << "the set-ups hold no short mate to check";
}

}  // namespace
