// Evaluation entry: material terms, the pawn cache, game phase and the opening/endgame blend.
#include "eval/eval.h"

#include <cassert>

#include "board/bitboard.h"
#include "board/psq.h"

PawnCacheEntry PAWN_CACHE[PAWN_CACHE_SIZE];

namespace {

// Bonus {op, eg} for two or more bishops.
constexpr ScorePair BISHOP_PAIR = {40, 50};
// Both colours' piece material (PSQ opening parts, knights to queens) at which the phase is PHASE_SCALE:
// the knights, bishops, rooks and queens of the starting set at their opening values.
constexpr int PHASE_TOTAL =
    2 * (2 * MATERIAL[KNIGHT].op + 2 * MATERIAL[BISHOP].op + 2 * MATERIAL[ROOK].op + MATERIAL[QUEEN].op);
// Phase of full opening weight; the blend divides by it.
constexpr int PHASE_SCALE = 1024;

// True when each colour's one king stands on its recorded square and no pawn stands on rank 1 or 8.
[[maybe_unused]] bool evaluable(const Position& pos) {
    const Bitboard pawns = pos.bb[WHITE][PAWN] | pos.bb[BLACK][PAWN];
    return pos.bb[WHITE][KING] == square_bb(pos.king_sq[WHITE]) &&
           pos.bb[BLACK][KING] == square_bb(pos.king_sq[BLACK]) &&
           (pawns & (PROMOTION_RANK[WHITE] | PROMOTION_RANK[BLACK])) == 0;
}

}  // namespace

void EvalContext::eval_material() {
    const PlyState* st = pos.cur;
    side[WHITE] = st->psq[WHITE];
    side[BLACK] = st->psq[BLACK];
    for (Colour c = WHITE; c <= BLACK; ++c) {
        if (more_than_one(pos.bb[c][BISHOP])) {
            side[c].op += BISHOP_PAIR.op;
            side[c].eg += BISHOP_PAIR.eg;
        }
    }
    // A leader without pawns keeps only half of its endgame lead; a tie makes White the leader.
    const Colour leader = side[BLACK].eg > side[WHITE].eg ? BLACK : WHITE;
    if (!pos.bb[leader][PAWN]) {
        const int lead = side[leader].eg - side[leader ^ 1].eg;
        side[leader].eg -= lead / 2;
    }
}

void EvalContext::eval_pawns() {
    const uint64_t key = pos.cur->pawn_key;
    PawnCacheEntry& slot = PAWN_CACHE[key & (PAWN_CACHE_SIZE - 1)];
    Bitboard passers;
    if (slot.pawn_key == key) {
        side[WHITE].op += slot.op;
        side[WHITE].eg += slot.eg;
        passers = slot.passers;
    } else {
        const int lead_op = side[WHITE].op - side[BLACK].op;
        const int lead_eg = side[WHITE].eg - side[BLACK].eg;
        passers = eval_pawn_structure();
        slot.pawn_key = key;
        slot.op = side[WHITE].op - side[BLACK].op - lead_op;
        slot.eg = side[WHITE].eg - side[BLACK].eg - lead_eg;
        slot.passers = passers;
    }
    while (passers) eval_passer(pop_lsb(passers));
}

int EvalContext::calc_phase() const {
    const PlyState* st = pos.cur;
    return (st->piece_material[WHITE] + st->piece_material[BLACK]) * PHASE_SCALE / PHASE_TOTAL;
}

int EvalContext::blend() const {
    const Colour us = pos.turn;
    const Colour them = us ^ 1;
    const int phase = calc_phase();
    return (phase * (side[us].op - side[them].op) + (PHASE_SCALE - phase) * (side[us].eg - side[them].eg)) /
           PHASE_SCALE;
}

int evaluate(const Position& pos) {
    assert(evaluable(pos));
#if defined(__GNUC__)
    // The pawn-cache slot is read after the mobility pass; start loading it now.
    __builtin_prefetch(&PAWN_CACHE[pos.cur->pawn_key & (PAWN_CACHE_SIZE - 1)]);
#endif
    EvalContext ctx(pos);
    ctx.eval_material();
    ctx.eval_mobility();
    ctx.eval_pawns();
    ctx.eval_king_safety();
    ctx.eval_pieces();
    return ctx.blend();
}
