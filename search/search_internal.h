// The search's internals, shared by its own files and the tests: constants, the per-ply frames,
// the running search's state, the limit test, the quiescence and principal-variation searches and
// the driver's window and time rules.
//
// Contract: search and qsearch leave the position as they found it, unless AbortSearch
// (node or time limit; every move is taken back to the root record before it is thrown) leaves
// them; only search_driver catches it. A node at ply p works on frame p of the driver's array and
// hands frame p + 1 to its children; no frame outside the array and no record beyond the
// position's stack is ever touched.
#pragma once

#include <iterator>

#include "board/position.h"
#include "search/order.h"
#include "search/search.h"

// Side-to-move bonus added where the search uses a static evaluation as a score.
constexpr int TEMPO = 4;
// Frames of a search's array before the spare ones below.
constexpr int SEARCH_STACK_SIZE = 137;
// Frames beyond SEARCH_STACK_SIZE for the deepest quiescence and check lines; a node on
// the last frame returns its static evaluation instead of searching further.
constexpr int SEARCH_STACK_SPARE = 64;
// Nodes between two tests of the node and time limits.
constexpr int POLL_INTERVAL = 1024;
// Margin added to the static evaluation and the victim's value for quiescence futility pruning.
constexpr int QSEARCH_FUTILITY_MARGIN = 50;
// Quiescence depth below which a move, out of check, scores the evaluation plus its exchange value unplayed.
constexpr int QSEARCH_SEE_ONLY_DEPTH = -7;
// Moves left to the time control when "go" names none.
constexpr int DEFAULT_MOVESTOGO = 30;
// Milliseconds every clock budget keeps back (a budget is never below 1).
constexpr int TIME_RESERVE = 100;
// Most moves of a printed principal variation.
constexpr int MAX_PV_MOVES = 128;
// Frames in the array of one search: plies 0 to SEARCH_FRAME_COUNT - 1.
constexpr int SEARCH_FRAME_COUNT = SEARCH_STACK_SIZE + SEARCH_STACK_SPARE;
// The search's rules: the depths that gate them, their steps and their margins.
// Deepest remaining depth at which eval pruning and razoring are tried; their margins run from depth 0 to it.
constexpr int EVAL_PRUNE_DEPTH = 3;
// [depth 0..EVAL_PRUNE_DEPTH]: how far the static evaluation must clear beta for eval pruning.
inline constexpr int EVAL_PRUNE_MARGIN[] = {0, 100, 325, 1000};
// [depth 0..EVAL_PRUNE_DEPTH]: how far below beta the static evaluation must lie for razoring.
inline constexpr int RAZOR_MARGIN[] = {0, 200, 250, 300};
static_assert(std::size(EVAL_PRUNE_MARGIN) == EVAL_PRUNE_DEPTH + 1 && std::size(RAZOR_MARGIN) == EVAL_PRUNE_DEPTH + 1,
              "a margin for every depth that eval pruning and razoring try");
// Plies the null-move search is reduced by at any depth.
constexpr int NULL_MOVE_BASE_REDUCTION = 3;
// Remaining depth per further ply of null-move reduction.
constexpr int NULL_MOVE_REDUCTION_STEP = 4;
// How far the static evaluation must clear beta for one more ply of null-move reduction; a margin of
// its own that only happens to equal a pawn's opening value.
constexpr int NULL_MOVE_DEEPER_MARGIN = 85;
// PV nodes deeper than this run internal iterative deepening when they have no move to try first.
constexpr int IID_PV_DEPTH = 3;
// Plies a PV node's internal iterative deepening searches less than the node.
constexpr int IID_PV_REDUCTION = 2;
// CUT and ALL nodes deeper than this run internal iterative deepening when they have no move to try first.
constexpr int IID_DEPTH = 6;
// A CUT or ALL node's internal iterative deepening searches its depth divided by this.
constexpr int IID_DEPTH_DIVISOR = 2;
// How near beta the static evaluation of an ALL node must come for internal iterative deepening; a
// margin of its own, like the one above.
constexpr int IID_ALL_MARGIN = 85;
// Deepest remaining depth at which CUT and ALL nodes prune late quiet moves.
constexpr int LATE_MOVE_PRUNE_DEPTH = 8;
// Bad quiet moves, beyond depth squared, that a node searches before it prunes late quiet moves.
constexpr int LATE_MOVE_PRUNE_BASE = 2;
// Bad quiet moves a node reduces by one ply at any depth before it reduces the later ones by two.
constexpr int DOUBLE_REDUCTION_BASE = 2;
// Further bad quiet moves reduced by one ply: DOUBLE_REDUCTION_SCALE / depth, more near the leaves.
constexpr int DOUBLE_REDUCTION_SCALE = 8;
// Iterations up to this depth keep the aspiration window; a deeper one's score centres the next window.
constexpr int FULL_WINDOW_DEPTH = 3;
// First half-width of the aspiration window, in centipawns.
constexpr int ASPIRATION_DELTA = 16;

// Per-ply record of the running search; frame i belongs to ply i.
struct SearchFrame {
    Move move;        // move being searched from this ply
    Move best;        // best move of the node so far
    Move killer[2];   // killer moves of this ply, killer[0] the more recent
    int ply;          // distance from the root, the frame's index
    int reduction;    // reduction of the move being searched; the child reads it
    int eval;         // static evaluation without TEMPO (-32767 in check)
    bool in_iid;      // set while the node runs internal iterative deepening
    bool after_null;  // set by the parent around its null-move search
};

// The running search's node count, clock, limits and time budgets; a limit, budget or allowance of
// 0 is no limit.
struct SearchState {
    uint64_t nodes = 0;  // nodes counted since the start
    uint64_t node_limit = 0;
    int64_t start_time = 0;    // monotonic clock, microseconds
    int budget_normal = 0;     // ms an iteration may use normally
    int budget_max = 0;        // ms an iteration may use after a failed aspiration window
    int allowance = 0;         // ms the running iteration may use
    bool root_forced = false;  // set by the root search when the root has one legal move

    // Starts a search under the limits: the clock now, no node counted, the limits' node limit, no
    // allowance yet, the root not forced. Both budgets are movetime when it is given; else, with a
    // clock or an increment, time / mtg + inc (normal) and time / (mtg / 2 + 1) + inc (max), where
    // mtg is movestogo or DEFAULT_MOVESTOGO when that is below 1, each cut to time - TIME_RESERVE
    // and raised to 1; else none.
    void start(const SearchLimits& limits);
    // Milliseconds since start_time.
    int64_t elapsed_ms() const;
};
extern SearchState SEARCH;

struct AbortSearch {};

// Sets every frame of a search's array (SEARCH_FRAME_COUNT frames) to its start state.
void reset_frames(SearchFrame* frames);

// Aspiration window of the root search and its current half-width.
struct AspirationWindow {
    int alpha = -INFINITE_SCORE;
    int beta = INFINITE_SCORE;
    int delta = ASPIRATION_DELTA;
};
enum WindowResult : int { WINDOW_INSIDE, WINDOW_FAIL_LOW, WINDOW_FAIL_HIGH };
// Where the root score v falls; after a failure the failing side is widened by delta and
// delta doubled.
WindowResult widen_window(AspirationWindow& w, int v);
// Sets the window for the next depth after the score v inside the window at depth d: delta
// either side of v when d is deeper than FULL_WINDOW_DEPTH and v is not a mate score; else the window stays.
void recentre_window(AspirationWindow& w, int v, int d);

// Counts a node; every POLL_INTERVAL nodes tests the node and time limits.
void poll_limits(Position& pos);
// Takes every move back to the root record, then throws AbortSearch.
[[noreturn]] void throw_abort_search(Position& pos);

// Quiescence search; score from the side to move's view, fail-soft.
int qsearch(Position& pos, int alpha, int beta, int depth, NodeType node_type, SearchFrame* frame);
// Principal-variation search; score from the side to move's view, fail-soft. A root with one legal
// move, once that move is searched, sets SEARCH.root_forced and returns with it as frame->best,
// storing no entry for the root and leaving the root's killers and the history as they were.
int search(Position& pos, int alpha, int beta, int depth, NodeType node_type, SearchFrame* frame);
// True when the move meets the threat move found by the null-move search.
bool answers_threat(const Position& pos, Move m, Move threat);

// Milliseconds an iteration may use: the normal budget, halved after a previous best move that
// wins material, but never down to 0 (no limit) from a budget of at least 1.
int iteration_allowance(int budget_normal, bool winning_best);
