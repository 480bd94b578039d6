// Legal move generation. Legality comes from the record's pins, attacked squares and checkers; no
// move is played to test it. The order of every list is fixed and decides ties in move ordering.
#include "board/movegen.h"

#include "board/bitboard.h"

namespace {

// Writes one normal move per target square, ascending.
inline Move* emit_targets(Move* out, Square from, Bitboard targets) {
    while (targets) *out++ = make_move(from, pop_lsb(targets));
    return out;
}

// Targets left to a piece on from: a pinned piece stays on the line from its king through it.
inline Bitboard pin_filter(const Position& pos, Square from, Bitboard targets) {
    if ((pos.cur->pinned >> from) & 1) targets &= DIRECTION_RAY[pos.king_sq[pos.turn]][from];
    return targets;
}

// Knight, rook-and-queen, bishop-and-queen and (with with_king) king moves onto targets. A piece
// type whose attack set in the record misses every target has no move there and is skipped.
Move* gen_piece_moves(const Position& pos, Move* out, Bitboard targets, bool with_king) {
    const Colour us = pos.turn;
    const Bitboard occupancy = pos.cur->occupancy;
    const Bitboard* attacks = pos.cur->attacks[us];
    if (attacks[KNIGHT] & targets) {
        for (Bitboard b = pos.bb[us][KNIGHT]; b;) {
            const Square from = pop_lsb(b);
            out = emit_targets(out, from, pin_filter(pos, from, KNIGHT_ATTACKS[from] & targets));
        }
    }
    if (attacks[ROOK] & targets) {
        for (Bitboard b = pos.bb[us][ROOK] | pos.bb[us][QUEEN]; b;) {
            const Square from = pop_lsb(b);
            out = emit_targets(out, from, pin_filter(pos, from, rook_attacks(from, occupancy) & targets));
        }
    }
    if (attacks[BISHOP] & targets) {
        for (Bitboard b = pos.bb[us][BISHOP] | pos.bb[us][QUEEN]; b;) {
            const Square from = pop_lsb(b);
            out = emit_targets(out, from, pin_filter(pos, from, bishop_attacks(from, occupancy) & targets));
        }
    }
    if (with_king) {
        const Square ksq = pos.king_sq[us];
        out = emit_targets(out, ksq, KING_ATTACKS[ksq] & targets & ~pos.cur->attacked);
    }
    return out;
}

// One pawn move, four for a promotion with under-promotions, none when it would expose the own king.
Move* emit_pawn_move(const Position& pos, Move* out, Square from, Square to, bool under_promotions) {
    const PlyState& st = *pos.cur;
    const Colour us = pos.turn, them = us ^ 1;
    const Square ksq = pos.king_sq[us];
    if (((st.pinned >> from) & 1) && !((DIRECTION_RAY[ksq][from] >> to) & 1)) return out;
    if (to == st.ep) {
        if (pos.en_passant_opens_line(from, to, them, ksq)) return out;
        *out++ = make_move(from, to, MOVE_EN_PASSANT);
        return out;
    }
    if ((PROMOTION_RANK[us] >> to) & 1) {
        *out++ = make_move(from, to, MOVE_PROMOTION, QUEEN);
        if (under_promotions) {
            *out++ = make_move(from, to, MOVE_PROMOTION, KNIGHT);
            *out++ = make_move(from, to, MOVE_PROMOTION, ROOK);
            *out++ = make_move(from, to, MOVE_PROMOTION, BISHOP);
        }
        return out;
    }
    *out++ = make_move(from, to);
    return out;
}

// Pawn moves onto targets by ascending to-square; on one square a push excludes captures, and the
// capture by the pawn on the higher file comes first.
Move* gen_pawn_moves(const Position& pos, Move* out, Bitboard targets, bool under_promotions) {
    const PlyState& st = *pos.cur;
    const Colour us = pos.turn;
    const Bitboard pawns = pos.bb[us][PAWN];
    const Bitboard empty = ~st.occupancy;
    Bitboard enemies = pos.occ[us ^ 1];
    if (st.ep != NO_SQUARE) enemies |= square_bb(st.ep);

    // c1: captures towards the a-file, c2: towards the h-file.
    const Bitboard c1 = pawn_attacks_west(us, pawns) & enemies;
    const Bitboard c2 = pawn_attacks_east(us, pawns) & enemies;
    const Bitboard single = pawn_step(us, pawns) & empty;
    const Bitboard twice = pawn_step(us, pawn_step(us, pawns & PAWN_START_RANK[us]) & empty) & empty;
    // To-square minus from-square of a push and of each capture.
    const int push = pawn_push(us);
    const int c1_step = us == WHITE ? 7 : -9, c2_step = us == WHITE ? 9 : -7;

    for (Bitboard b = (single | twice | c1 | c2) & targets; b;) {
        const Square to = pop_lsb(b);
        const Bitboard bit = square_bb(to);
        if (single & bit) {
            out = emit_pawn_move(pos, out, to - push, to, under_promotions);
        } else if (twice & bit) {
            out = emit_pawn_move(pos, out, to - 2 * push, to, under_promotions);
        } else {
            if (c1 & bit) out = emit_pawn_move(pos, out, to - c1_step, to, under_promotions);
            if (c2 & bit) out = emit_pawn_move(pos, out, to - c2_step, to, under_promotions);
        }
    }
    return out;
}

// King side, then queen side; the rights alone stand for king and rook on their home squares.
Move* gen_castling(const Position& pos, Move* out) {
    const PlyState& st = *pos.cur;
    const Colour us = pos.turn;
    const Square ksq = pos.king_sq[us];
    const Bitboard blocked = st.attacked | st.occupancy;
    if ((st.castling & KING_SIDE_RIGHT[us]) && !(blocked & (square_bb(ksq + 1) | square_bb(ksq + 2))))
        *out++ = make_move(ksq, ksq + 2, MOVE_CASTLING);
    if ((st.castling & QUEEN_SIDE_RIGHT[us]) && !(blocked & (square_bb(ksq - 1) | square_bb(ksq - 2))) &&
        !((st.occupancy >> (ksq - 3)) & 1))
        *out++ = make_move(ksq, ksq - 2, MOVE_CASTLING);
    return out;
}

Move* gen_non_evasions(const Position& pos, Move* out) {
    const Bitboard targets = ~pos.occ[pos.turn];
    out = gen_castling(pos, out);
    out = gen_piece_moves(pos, out, targets, true);
    return gen_pawn_moves(pos, out, targets, true);
}

// King moves first; in single check then the blocks and captures of the checker.
Move* gen_evasions(const Position& pos, Move* out) {
    const PlyState& st = *pos.cur;
    const Colour us = pos.turn;
    const Square ksq = pos.king_sq[us];
    const Bitboard sliders = pos.bb[us ^ 1][BISHOP] | pos.bb[us ^ 1][ROOK] | pos.bb[us ^ 1][QUEEN];

    // The king hides the squares behind it from a checking slider; those are not safe either.
    Bitboard king_targets = KING_ATTACKS[ksq] & ~pos.occ[us] & ~st.attacked;
    for (Bitboard b = st.checkers & sliders; b;) king_targets &= ~DIRECTION_RAY[pop_lsb(b)][ksq];
    out = emit_targets(out, ksq, king_targets);
    if (more_than_one(st.checkers)) return out;

    const Square checker = lsb(st.checkers);
    Bitboard targets, pawn_targets;
    switch (pos.piece_on[checker]) {
    case PAWN:
        targets = pawn_targets = st.checkers;
        // The checking pawn may be taken en passant when it is the pawn that just made its double push.
        if (st.ep != NO_SQUARE && checker == st.ep - pawn_push(us)) pawn_targets |= square_bb(st.ep);
        break;
    case KNIGHT: targets = pawn_targets = st.checkers; break;
    default: targets = pawn_targets = BETWEEN[ksq][checker]; break;
    }
    out = gen_piece_moves(pos, out, targets, false);
    return gen_pawn_moves(pos, out, pawn_targets, true);
}

// Non-capturing checks: pawn pushes (when a pawn stands on a gate square), then knights, bishops,
// rooks and queens with their direct and discovered checks.
Move* gen_quiet_checks(const Position& pos, Move* out) {
    const PlyState& st = *pos.cur;
    const Colour us = pos.turn, them = us ^ 1;
    const Square eksq = pos.king_sq[them];
    const Bitboard occupancy = st.occupancy;
    const Bitboard empty = ~occupancy;

    if (pos.bb[us][PAWN] & KNIGHT_ATTACKS[eksq] & ATTACK_SPAN[them][eksq]) {
        const Bitboard pawn_checks = SHIELD_ZONE[them][eksq] & ADJACENT_FILES[file_of(eksq)] & empty;
        if (pawn_checks) out = gen_pawn_moves(pos, out, pawn_checks, false);
    }

    static constexpr PieceType TYPES[4] = {KNIGHT, BISHOP, ROOK, QUEEN};
    const CheckSquares checks = pos.check_squares();
    for (const PieceType type : TYPES) {
        const Bitboard check_squares = checks.by_piece[type];
        for (Bitboard b = pos.bb[us][type]; b;) {
            const Square from = pop_lsb(b);
            const Bitboard attacks = attacks_from(type, from, occupancy);
            Bitboard targets = attacks & check_squares;
            if ((st.discoverers >> from) & 1) targets |= attacks & ~DIRECTION_RAY[eksq][from];
            out = emit_targets(out, from, pin_filter(pos, from, targets & empty));
        }
    }
    return out;
}

}  // namespace

Move* gen_legal_moves(const Position& pos, Move* out) {
    return pos.cur->checkers ? gen_evasions(pos, out) : gen_non_evasions(pos, out);
}

Move* gen_moves(const Position& pos, GenMode mode, Move* out) {
    if (mode == GEN_ALL) return gen_legal_moves(pos, out);
    const Colour us = pos.turn;
    const PlyState& st = *pos.cur;
    Bitboard pawn_targets = pos.occ[us ^ 1] | PROMOTION_RANK[us];
    if (st.ep != NO_SQUARE) pawn_targets |= square_bb(st.ep);
    out = gen_piece_moves(pos, out, pos.occ[us ^ 1], true);
    out = gen_pawn_moves(pos, out, pawn_targets, false);
    if (mode == GEN_CAPTURES_CHECKS) out = gen_quiet_checks(pos, out);
    return out;
}

bool is_legal(const Position& pos, Move m) {
    Move list[MAX_MOVES];
    const Move* end = gen_legal_moves(pos, list);
    for (const Move* p = list; p != end; ++p)
        if (*p == m) return true;
    return false;
}
