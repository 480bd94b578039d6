// The search clock and budgets, node counting and the limit test, the quiescence and principal-variation searches.
#include "search/search_internal.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>

#include "board/bitboard.h"
#include "board/psq.h"
#include "eval/eval.h"
#include "search/tt.h"

SearchState SEARCH;

namespace {

constexpr int LAST_FRAME = SEARCH_FRAME_COUNT - 1;

// True when the node must end at once: it stands on the last frame of the array, or a
// further record would not fit on the position's stack.
inline bool out_of_room(const Position& pos, const SearchFrame* frame) {
    return frame->ply >= LAST_FRAME || !pos.has_room();
}

// True when a hash entry's score s may end the node: at a PV node an exact entry deep enough; at a
// CUT or ALL node an entry whose bound points the right way and that is deep enough or a mate score
// beyond the window.
inline bool bound_cuts(const TTEntry& e, int s, int depth, int beta, NodeType node_type) {
    if (node_type == NODE_PV) return e.depth >= depth && e.bound() == BOUND_EXACT;
    bool usable = e.depth >= depth || s >= std::max(beta, MATE_BOUND + 1) || s < std::min(beta, -(MATE_BOUND + 1));
    if (!usable) return false;
    Bound b = e.bound();
    return (b == BOUND_LOWER && s >= beta) || (b == BOUND_UPPER && s < beta);
}

// Bound of a node's result: fail low against the alpha it was called with, fail high against beta.
inline Bound result_bound(int best, int alpha, int beta) {
    if (best <= alpha) return BOUND_UPPER;
    if (best >= beta) return BOUND_LOWER;
    return BOUND_EXACT;
}

// The frame's static evaluation when no hash entry supplied one.
inline int static_eval(const Position& pos, const SearchFrame* frame, bool in_check) {
    if (in_check) return -INFINITE_SCORE;
    if (frame->after_null) return -(frame - 1)->eval;
    return evaluate(pos);
}

// Squares of the side to move's pieces that are attacked and undefended, and of its pieces
// (pawns excepted) that enemy pawns attack.
inline Bitboard threatened_pieces(const Position& pos) {
    Colour us = pos.turn, them = us ^ 1;
    const PlyState& st = *pos.cur;
    Bitboard own = pos.occ[us];
    Bitboard loose = own & st.attacks[them][ALL_ATTACKS] & ~st.attacks[us][ALL_ATTACKS];
    Bitboard pawn_hit = (own & ~pos.bb[us][PAWN]) & st.attacks[them][PAWN];
    return loose | pawn_hit;
}

// The orderer's next move with its exchange value where scoring computed it (else UNKNOWN_SEE),
// recorded as the frame's move; 0 (also recorded) once the list has run out.
inline Move pick(MoveOrderer& mo, SearchFrame* frame, int& known_see) {
    frame->move = mo.next(known_see);
    return frame->move;
}

// Exchange value of a picked move, computed on the first read unless the orderer knew it. The
// position stays the node's until the move is played, so every read gives the same value.
class ExchangeValue {
public:
    ExchangeValue(const Position& pos, Move m, int known) : pos_(pos), move_(m), value_(known) {}
    // The move's exchange value for the side to move.
    int operator()() {
        if (value_ == UNKNOWN_SEE) value_ = pos_.see(move_);
        return value_;
    }

private:
    const Position& pos_;
    Move move_;
    int value_;
};

// Futility value of a quiescence move: the base plus what the move wins in endgame material.
inline int futility_value(const Position& pos, Move m, int fut_base) {
    int fut = fut_base + MATERIAL[pos.piece_on[move_to(m)]].eg;
    if (move_kind(m) == MOVE_EN_PASSANT) fut += MATERIAL[PAWN].eg;
    if (move_kind(m) == MOVE_PROMOTION) fut += MATERIAL[move_promotion(m)].eg - MATERIAL[PAWN].op;
    return fut;
}

// True for a move the search reduces: a tactical move losing material, a quiet move with a
// negative history, or a quiet move without history that loses material; see() gives
// the move's exchange value.
inline bool bad_move(const Position& pos, Move m, bool tactical, ExchangeValue& see) {
    if (tactical) return see() < 0;
    const int h = HISTORY.get(pos, m);
    return h < 0 || (h == 0 && see() < 0);
}

// A budget in milliseconds: at least 1, at most the clock less the reserve, within the int range.
int clock_budget(int64_t time, int64_t share) {
    int64_t b = std::max<int64_t>(1, std::min(time - TIME_RESERVE, share));
    return int(std::min<int64_t>(b, INT_MAX));
}

}  // namespace

int64_t clock_micros() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

void SearchState::start(const SearchLimits& limits) {
    start_time = clock_micros();
    nodes = 0;
    node_limit = limits.nodes;
    allowance = 0;
    root_forced = false;
    if (limits.movetime > 0) {
        budget_normal = budget_max = limits.movetime;
    } else if (limits.time > 0 || limits.inc > 0) {
        const int64_t mtg = limits.movestogo > 0 ? limits.movestogo : DEFAULT_MOVESTOGO;
        const int64_t time = limits.time, inc = limits.inc;
        budget_normal = clock_budget(time, time / mtg + inc);
        budget_max = clock_budget(time, time / (mtg / 2 + 1) + inc);
    } else {
        budget_normal = budget_max = 0;
    }
}

int64_t SearchState::elapsed_ms() const { return (clock_micros() - start_time) / 1000; }

void poll_limits(Position& pos) {
    ++SEARCH.nodes;
    if (SEARCH.nodes % POLL_INTERVAL != 0) return;
    if (SEARCH.node_limit != 0 && SEARCH.nodes >= SEARCH.node_limit) throw_abort_search(pos);
    if (SEARCH.allowance != 0 && SEARCH.elapsed_ms() > SEARCH.allowance) throw_abort_search(pos);
}

void throw_abort_search(Position& pos) {
    while (pos.cur > pos.root) pos.undo();
    throw AbortSearch();
}

int qsearch(Position& pos, int alpha, int beta, int depth, NodeType node_type, SearchFrame* frame) {
    poll_limits(pos);
    if (out_of_room(pos, frame)) return evaluate(pos) + TEMPO;

    const bool in_check = pos.cur->checkers != 0;
    frame->best = 0;
    if (pos.is_draw()) return 0;

    const uint64_t key = pos.full_key();
    if (TTEntry* e = TT.probe(key)) {
        int s = score_from_tt(e->score, frame->ply);
        if (bound_cuts(*e, s, depth, beta, node_type)) {
            e->generation = TT.generation;
            return s;
        }
        frame->eval = e->eval;
        frame->best = e->move;
    } else {
        frame->eval = static_eval(pos, frame, in_check);
    }

    int best, a;
    if (in_check) {
        best = -INFINITE_SCORE;
        a = alpha;
    } else {
        best = frame->eval + TEMPO;
        a = std::max(alpha, best);
        if (a >= beta) return a;
    }

    MoveOrderer mo;
    mo.init(pos, depth >= 0 ? GEN_CAPTURES_CHECKS : GEN_CAPTURES, nullptr, frame->best, node_type);
    const int fut_base = frame->eval + QSEARCH_FUTILITY_MARGIN;
    const bool see_only = depth < QSEARCH_SEE_ONLY_DEPTH && !in_check;
    const CheckSquares checks = pos.check_squares();

    while (a < beta) {
        int known_see;
        const Move m = pick(mo, frame, known_see);
        if (!m) break;
        if (!see_only) TT.prefetch(pos.key_after(m));  // the child's cluster loads while the tests run
        ExchangeValue see(pos, m, known_see);

        // Out of check: futility pruning of non-checking moves, and no losing move but a discovered check.
        if (!in_check) {
            const CheckKind gc = pos.gives_check(m, checks);
            if (gc == NO_CHECK && node_type != NODE_PV) {
                int fut = futility_value(pos, m, fut_base);
                if (fut <= a) {
                    best = std::max(best, fut);
                    continue;
                }
                if (fut_base <= a && depth < 0 && see() <= 0) {
                    best = std::max(best, fut_base);
                    continue;
                }
            }
            if (gc != DISCOVERED_CHECK && see() < 0) continue;
        }

        int v;
        if (see_only) {
            v = frame->eval + see();
        } else {
            pos.play(m);
            v = -qsearch(pos, -beta, -a, depth - 1, swap_cut_all(node_type), frame + 1);
            pos.undo();
        }
        if (v > best) {
            best = v;
            a = std::max(a, v);
            frame->best = m;
        }
    }

    if (in_check && mo.count == 0) return frame->ply - MATE;

    TT.store(key, result_bound(best, alpha, beta), depth, score_to_tt(best, frame->ply), frame->eval, frame->best);
    return best;
}

bool answers_threat(const Position& pos, Move m, Move threat) {
    if (!threat) return false;
    const Square tfrom = move_from(threat), tto = move_to(threat);
    const Square from = move_from(m), to = move_to(m);
    if (from == tto) return true;
    if (BETWEEN[tfrom][tto] & square_bb(to)) return true;
    if (MATERIAL[pos.piece_on[tto]].op > MATERIAL[pos.piece_on[tfrom]].op) return false;
    PieceType p = move_kind(m) == MOVE_PROMOTION ? move_promotion(m) : pos.piece_on[from];
    if (p == PAWN) return (PAWN_ATTACKS[pos.turn][to] & square_bb(tto)) != 0;
    return (attacks_from(p, to, pos.cur->occupancy) & square_bb(tto)) != 0;
}

int search(Position& pos, int alpha, int beta, int depth, NodeType node_type, SearchFrame* frame) {
    // Node entry: quiescence hand-over, counting, draw, mate distance, hash table.
    if (depth <= 0 || frame->ply > MAX_SEARCH_PLY) return qsearch(pos, alpha, beta, depth, node_type, frame);
    poll_limits(pos);
    if (!pos.has_room()) return evaluate(pos) + TEMPO;

    const int ply = frame->ply;
    const bool root = ply == 0;
    const bool in_check = pos.cur->checkers != 0;
    frame->best = 0;
    if (!root && pos.is_draw()) return 0;

    const int alpha_called = alpha;
    alpha = std::max(alpha, ply - MATE);
    beta = std::min(beta, MATE - 1 - ply);
    if (beta <= alpha) return alpha;

    const uint64_t key = pos.full_key();
    if (TTEntry* e = TT.probe(key)) {
        int v = score_from_tt(e->score, ply);
        if (!root && bound_cuts(*e, v, depth, beta, node_type)) {
            e->generation = TT.generation;
            return v;
        }
        frame->eval = e->eval;
        if (e->depth >= 0) frame->best = e->move;
    } else {
        frame->eval = static_eval(pos, frame, in_check);
    }

    const Colour us = pos.turn;
    const bool has_pieces = pos.cur->piece_material[us] != 0;
    const bool quiet_beta = std::abs(beta) <= MATE_BOUND;

    // Eval pruning and razoring near the leaves.
    if (node_type != NODE_PV && depth <= EVAL_PRUNE_DEPTH && !in_check && quiet_beta) {
        const int eval = frame->eval;
        const int margin = EVAL_PRUNE_MARGIN[depth];
        if (eval + TEMPO >= beta + margin && has_pieces && !more_than_one(threatened_pieces(pos)))
            return eval + TEMPO - margin;
        const int razor_beta = beta - RAZOR_MARGIN[depth];
        if (eval < razor_beta) {
            int v = qsearch(pos, razor_beta - 1, razor_beta, 0, NODE_ALL, frame + 1);
            if (v < razor_beta) return v + TEMPO;
        }
    }

    // Null move, its threat move and the mate-threat extension.
    Move threat = 0;
    if (node_type != NODE_PV && !frame->in_iid && !in_check && quiet_beta && frame->eval >= beta && has_pieces) {
        const int r = NULL_MOVE_BASE_REDUCTION + depth / NULL_MOVE_REDUCTION_STEP +
                      (frame->eval - NULL_MOVE_DEEPER_MARGIN >= beta ? 1 : 0);
        TT.prefetch(pos.key_after(0));
        pos.play(0);
        (frame + 1)->after_null = true;
        int v = -search(pos, -beta, -alpha, depth - r, NODE_ALL, frame + 1);
        (frame + 1)->after_null = false;
        pos.undo();
        if (v >= beta) return v > MATE_BOUND ? beta : v;
        threat = (frame + 1)->best;
        if (v < -MATE_BOUND && ply > 0 && (frame - 1)->reduction != 0) depth += 1;
    }

    // Internal iterative deepening on the same frame when there is no move to try first.
    if (frame->best == 0) {
        int iid_depth = 0;
        if (node_type == NODE_PV) {
            if (depth > IID_PV_DEPTH) iid_depth = depth - IID_PV_REDUCTION;
        } else if (depth > IID_DEPTH && (node_type == NODE_CUT || frame->eval + IID_ALL_MARGIN >= beta)) {
            iid_depth = depth / IID_DEPTH_DIVISOR;
        }
        if (iid_depth > 0) {
            frame->in_iid = true;
            search(pos, alpha, beta, iid_depth, node_type, frame);
            frame->in_iid = false;
        }
    }

    // Move loop.
    MoveOrderer mo;
    mo.init(pos, GEN_ALL, frame->killer, frame->best, node_type);
    const bool single_reply = mo.count == 1;
    const int move_count_limit = depth * depth + LATE_MOVE_PRUNE_BASE;
    int best_score = -INFINITE_SCORE;
    int pruned_best = -INFINITE_SCORE;  // best estimate of a pruned move; -INFINITE_SCORE while none is
    int picks = 0;
    int bad_quiets = 0;
    const CheckSquares checks = pos.check_squares();

    while (alpha < beta) {
        int known_see;
        const Move m = pick(mo, frame, known_see);
        if (!m) break;
        ++picks;
        TT.prefetch(pos.key_after(m));  // the child's cluster loads while the tests run
        ExchangeValue see(pos, m, known_see);

        const bool check = pos.gives_check(m, checks) != NO_CHECK;
        const int new_depth = (check && see() >= 0) || single_reply ? depth : depth - 1;
        const bool tactical = pos.is_tactical(m);
        const bool special = check || single_reply || m == frame->killer[0] || m == frame->killer[1] ||
                             move_kind(m) == MOVE_CASTLING || (pos.is_passer_push(m) && see() >= 0);

        if (!tactical && !special && !in_check) {
            bool prune;
            if (node_type != NODE_PV && depth <= LATE_MOVE_PRUNE_DEPTH && bad_quiets > move_count_limit &&
                alpha >= -MATE_BOUND)
                prune = see() < 0 || !answers_threat(pos, m, threat);
            else
                prune = new_depth <= 1 && see() < 0;
            if (prune) {
                const int estimate = frame->eval + see();
                pruned_best = std::max(pruned_best, estimate);
                best_score = std::max(best_score, std::min(alpha, estimate));
                continue;
            }
        }

        int v;
        if (picks == 1) {
            frame->reduction = 0;
            pos.play(m);
            v = -search(pos, -beta, -alpha, new_depth, swap_cut_all(node_type), frame + 1);
        } else {
            int r = 0;
            if (!special && bad_move(pos, m, tactical, see)) {
                if (!tactical) {
                    ++bad_quiets;
                    r = bad_quiets > DOUBLE_REDUCTION_SCALE / depth + DOUBLE_REDUCTION_BASE ? 2 : 1;
                } else {
                    r = 1;
                }
            }
            frame->reduction = r;
            pos.play(m);
            v = -search(pos, -alpha - 1, -alpha, new_depth - r, NODE_CUT, frame + 1);
            if (v > alpha && r != 0) v = -search(pos, -alpha - 1, -alpha, new_depth, NODE_ALL, frame + 1);
            if (node_type == NODE_PV && v > alpha) v = -search(pos, -beta, -alpha, new_depth, NODE_PV, frame + 1);
        }
        pos.undo();

        if (v > best_score) {
            best_score = v;
            frame->best = m;
            alpha = std::max(alpha, v);
        }
    }

    // End of the node: mate and stalemate, a forced root move, the store, killers and history.
    if (mo.count == 0) return in_check ? ply - MATE : 0;
    if (root && single_reply) {
        SEARCH.root_forced = true;
        return best_score;
    }
    // A mate-loss score capped by alpha says nothing of the moves never played: one of them may
    // escape, so the node takes their best estimate instead of claiming the mate.
    if (best_score <= -MATE_BOUND && pruned_best != -INFINITE_SCORE) best_score = pruned_best;

    TT.store(key, result_bound(best_score, alpha_called, beta), depth, score_to_tt(best_score, ply), frame->eval,
             frame->best);

    const Move best_move = frame->best;
    if (best_move && !pos.is_tactical(best_move)) {
        if (best_move != frame->killer[0]) {
            frame->killer[1] = frame->killer[0];
            frame->killer[0] = best_move;
        }
        const int bonus = depth * depth;
        for (Move m = mo.previous(); m; m = mo.previous()) {
            if (!pos.is_tactical(m)) HISTORY.add(pos, m, m == best_move ? bonus : -bonus);
        }
    }
    return best_score;
}
