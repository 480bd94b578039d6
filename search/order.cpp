// Move ordering: the history table, the cheap capture score and the per-node move orderer.
#include "search/order.h"

#include <algorithm>
#include <cassert>
#include <climits>

#include "board/movegen.h"

// Indexed by piece type; the 0 for NO_PIECE lets a promotion onto an empty square score as having
// no victim.
const int VICTIM_VALUE[7] = {1, 2, 2, 3, 4, 0, 0};
const int ATTACKER_BONUS[6] = {4, 3, 3, 2, 1, 5};

HistoryTable HISTORY;

int HistoryTable::get(const Position& pos, Move m) const {
    assert(pos.piece_on[move_from(m)] != NO_PIECE);
    return table[pos.turn][pos.piece_on[move_from(m)]][move_to(m)];
}

void HistoryTable::add(const Position& pos, Move m, int bonus) {
    assert(pos.piece_on[move_from(m)] != NO_PIECE);
    int& entry = table[pos.turn][pos.piece_on[move_from(m)]][move_to(m)];
    entry += bonus;
    if (entry >= HISTORY_LIMIT || entry <= -HISTORY_LIMIT) {
        // Halving everything keeps the entries comparable with one another. Division truncates
        // toward zero, so 1 and -1 become 0, which bad_move treats as no history.
        for (auto& by_piece : table)
            for (auto& by_square : by_piece)
                for (int& v : by_square) v /= 2;
    }
}

void HistoryTable::clear() {
    for (auto& by_piece : table)
        for (auto& by_square : by_piece)
            for (int& v : by_square) v = 0;
}

int capture_order_score(const Position& pos, Move m) {
    const int kind = move_kind(m);
    // An en-passant capture's to-square is empty, so the table lookup would find no victim there.
    const int victim = kind == MOVE_EN_PASSANT ? VICTIM_VALUE[PAWN] : VICTIM_VALUE[pos.piece_on[move_to(m)]];
    // The 1 taken off is the value of the pawn that disappears. A pawn taking a rook and becoming
    // a queen scores 8 * (3 + 3) + 4 = 52.
    const int promotion = kind == MOVE_PROMOTION ? VICTIM_VALUE[move_promotion(m)] - 1 : 0;
    return 8 * (victim + promotion) + ATTACKER_BONUS[pos.piece_on[move_from(m)]];
}

void MoveOrderer::init(const Position& p, GenMode mode, const Move* killer_moves, Move hash_move, NodeType type) {
    pos = &p;
    gen_mode = mode;
    killers = killer_moves;
    tt_move = hash_move;
    node_type = type;
    index = 0;
    // Quiet evasions must be in the list too, because qsearch reports mate when count is 0 in
    // check.
    if (p.cur->checkers) gen_mode = GEN_ALL;

    count = int(gen_moves(p, gen_mode, moves) - moves);
    // Entries from count on are left as they are: next and previous read only below count.
    score_all();
}

void MoveOrderer::score_all() {
    for (int i = 0; i < count; ++i) score(i);
}

void MoveOrderer::score(int i) {
    const Move m = moves[i];
    sees[i] = UNKNOWN_SEE;
    // A hash move that was not generated matches no entry, so it is never handed out.
    if (m == tt_move) {
        scores[i] = ORDER_TT_MOVE;
        return;
    }
    if (pos->is_tactical(m)) {  // castling is quiet: its to-square is empty
        if (gen_mode != GEN_ALL) {
            scores[i] = capture_order_score(*pos, m);
        } else if (node_type == NODE_ALL) {
            // No exchange is computed here, so even losing captures rank ahead of the killers.
            scores[i] = ORDER_CAPTURE_BASE + capture_order_score(*pos, m);
        } else {
            const int s = pos->see(m);
            sees[i] = s;
            // An even exchange gives 2000, just above the first killer; a loss of 100 gives -2100.
            scores[i] = s >= 0 ? s + ORDER_CAPTURE_BASE : s - ORDER_CAPTURE_BASE;
        }
        return;
    }
    if (killers && m == killers[0])
        scores[i] = ORDER_KILLER_1;
    else if (killers && m == killers[1])
        scores[i] = ORDER_KILLER_2;
    else
        scores[i] = HISTORY.get(*pos, m);
}

static_assert((MAX_MOVES & (MAX_MOVES - 1)) == 0 && ORDER_TT_MOVE <= INT_MAX / MAX_MOVES,
              "picking's keys need a power-of-two move count and scores that fit when scaled by it");

Move MoveOrderer::next(int& see) {
    if (index >= count) return 0;
    // One reduction the compiler can vectorise: score * MAX_MOVES - entry number is highest for
    // the highest score and, among equal scores, the first entry, whose number the low bits
    // give back.
    int best_key = scores[index] * MAX_MOVES - index;
    for (int i = index + 1; i < count; ++i) best_key = std::max(best_key, scores[i] * MAX_MOVES - i);
    // With scores 5, 7, 7 from entry 0, the highest key is 7 * MAX_MOVES - 1; negated and masked
    // it yields entry 1. Negative scores work too, since multiples of MAX_MOVES leave the low bits
    // clear.
    const int best = -best_key & (MAX_MOVES - 1);
    const int best_score = scores[best];

    const Move chosen = moves[best];
    see = sees[best];
    // Swapping keeps the moves already handed out in picking order below index, which is what
    // previous walks back over.
    moves[best] = moves[index];
    scores[best] = scores[index];
    sees[best] = sees[index];
    moves[index] = chosen;
    scores[index] = best_score;
    sees[index] = see;
    ++index;
    return chosen;
}

// After its move loop, search uses this to update history for every quiet move picked, pruned ones
// included.
Move MoveOrderer::previous() {
    if (index <= 0) return 0;
    --index;
    return moves[index];
}
