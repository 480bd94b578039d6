// The search driver: iterative deepening in aspiration windows, progress lines.
#include <algorithm>
#include <cstdlib>
#include <iostream>

#include "board/movegen.h"
#include "board/notation.h"
#include "search/search_internal.h"
#include "search/tt.h"

namespace {

// Writes the principal variation from the table: exact entries with a legal move, up to
// MAX_PV_MOVES, stopping at a drawn position; root_move (legal, or 0) stands first when the
// root gives none. Then takes the walk back to the root.
void write_pv(Position& pos, Move root_move) {
    for (int i = 0; i < MAX_PV_MOVES; ++i) {
        if (!pos.has_room()) break;
        const TTEntry* e = TT.probe(pos.full_key());
        Move m = e && e->bound() == BOUND_EXACT && !pos.is_draw() ? e->move : 0;
        if (m && !is_legal(pos, m)) m = 0;
        // A mate in one is stored as a lower bound and a drawn root ends the walk, yet the root has a move.
        if (!m && i == 0) m = root_move;
        if (!m) break;
        std::cout << ' ' << move_to_string(m);
        pos.play(m);
    }
    while (pos.cur > pos.root) pos.undo();
}

}  // namespace

void reset_frames(SearchFrame* frames) {
    for (int i = 0; i < SEARCH_FRAME_COUNT; ++i) {
        SearchFrame& f = frames[i];
        f.move = f.best = 0;
        f.killer[0] = f.killer[1] = 0;
        f.ply = i;
        f.reduction = 0;
        f.eval = 0;
        f.in_iid = f.after_null = false;
    }
}

int iteration_allowance(int budget_normal, bool winning_best) {
    if (!winning_best || budget_normal < 1) return budget_normal;
    return std::max(1, budget_normal / 2);
}

WindowResult widen_window(AspirationWindow& w, int v) {
    WindowResult result;
    if (v <= w.alpha) {
        w.alpha -= w.delta;
        result = WINDOW_FAIL_LOW;
    } else if (v >= w.beta) {
        w.beta += w.delta;
        result = WINDOW_FAIL_HIGH;
    } else {
        return WINDOW_INSIDE;
    }
    w.delta *= 2;
    return result;
}

void recentre_window(AspirationWindow& w, int v, int d) {
    if (d > FULL_WINDOW_DEPTH && std::abs(v) <= MATE_BOUND) {
        w.alpha = v - w.delta;
        w.beta = v + w.delta;
    }
}

SearchResult search_driver(Position& pos, const SearchLimits& limits) {
    SEARCH.start(limits);
    SearchFrame frames[SEARCH_FRAME_COUNT];
    reset_frames(frames);
    HISTORY.clear();
    TT.new_search();
    pos.root = pos.cur;

    const int deepest = limits.depth == 0 ? MAX_SEARCH_PLY : std::min(limits.depth, MAX_SEARCH_PLY);
    Move best = 0;
    AspirationWindow w;

    for (int d = 1; d <= deepest; ++d) {
        SEARCH.allowance = iteration_allowance(SEARCH.budget_normal, best && pos.see(best) > 0);
        w.delta = ASPIRATION_DELTA;

        int v;
        for (;;) {
            try {
                v = search(pos, w.alpha, w.beta, d, NODE_PV, frames);
            } catch (const AbortSearch&) {
                return {best, SEARCH.nodes};
            }
            if (SEARCH.root_forced) return {frames[0].best, SEARCH.nodes};
            std::cout << "info score cp " << v << " depth " << d << " nodes " << SEARCH.nodes << " time "
                      << SEARCH.elapsed_ms();
            WindowResult r = widen_window(w, v);
            if (r == WINDOW_INSIDE) break;
            std::cout << (r == WINDOW_FAIL_LOW ? " upperbound" : " lowerbound") << std::endl;
            SEARCH.allowance = SEARCH.budget_max;
        }

        recentre_window(w, v, d);
        // The root's move comes from the table when no searched move beat it; a key collision
        // could make it foreign to this position.
        const Move root_best = frames[0].best;
        const bool root_legal = root_best != 0 && is_legal(pos, root_best);
        if (root_best == 0 || root_legal) best = root_best;
        std::cout << " pv";
        write_pv(pos, root_legal ? root_best : 0);
        std::cout << std::endl;
    }
    return {best, SEARCH.nodes};
}
