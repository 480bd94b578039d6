// Check questions about a move of the side to move before it is played: the check squares, and whether
// and how the move gives check.
#include "board/bitboard.h"
#include "board/position.h"

// An attack set seen from the enemy king's square is the set of squares from which the same piece type
// attacks the king.
CheckSquares Position::check_squares() const {
    const Square eksq = king_sq[turn ^ 1];
    const Bitboard o = cur->occupancy;
    CheckSquares cs;
    cs.by_piece[PAWN] = PAWN_ATTACKS[turn ^ 1][eksq];
    cs.by_piece[KNIGHT] = KNIGHT_ATTACKS[eksq];
    cs.by_piece[BISHOP] = bishop_attacks(eksq, o);
    cs.by_piece[ROOK] = rook_attacks(eksq, o);
    cs.by_piece[QUEEN] = cs.by_piece[BISHOP] | cs.by_piece[ROOK];
    cs.by_piece[KING] = KING_ATTACKS[eksq];
    cs.by_piece[NO_PIECE] = 0;
    return cs;
}

namespace {

// gives_check() for a promotion, an en-passant capture or castling that discovers no check, given
// whether the moving piece attacks the king from to; only en passant can discover a check here.
OUT_OF_LINE CheckKind special_move_check(const Position& pos, Move m, bool mover_checks) {
    const Square from = move_from(m), to = move_to(m);
    const int kind = move_kind(m);
    const Colour us = pos.turn;
    const Square eksq = pos.king_sq[us ^ 1];
    const Bitboard occupancy = pos.cur->occupancy;

    if (kind == MOVE_PROMOTION) {
        const Bitboard o = occupancy & ~square_bb(from);
        return (attacks_from(move_promotion(m), to, o) & square_bb(eksq)) ? DIRECT_CHECK : NO_CHECK;
    }

    if (mover_checks) return DIRECT_CHECK;

    if (kind == MOVE_EN_PASSANT) return pos.en_passant_opens_line(from, to, us, eksq) ? DISCOVERED_CHECK : NO_CHECK;

    // Castling: the rook checks from its square next to the king's.
    const Square rook_to = castling_rook(us, to > from).to;
    const Bitboard rooks = pos.bb[us][ROOK] | pos.bb[us][QUEEN];
    const Bitboard o = occupancy & ~square_bb(from);
    return (rook_attacks(eksq, o) & (square_bb(rook_to) | rooks)) ? DIRECT_CHECK : NO_CHECK;
}

}  // namespace

CheckKind Position::gives_check(Move m, const CheckSquares& checks) const {
    const Square from = move_from(m), to = move_to(m);
    const Square eksq = king_sq[turn ^ 1];
    if (((cur->discoverers >> from) & 1) && !((DIRECTION_RAY[eksq][from] >> to) & 1)) return DISCOVERED_CHECK;
    // The moving piece attacks the king from to exactly when the king attacks to as that piece.
    const bool mover_checks = (checks.by_piece[piece_on[from]] >> to) & 1;
    if (move_kind(m) != MOVE_NORMAL) return special_move_check(*this, m, mover_checks);
    return mover_checks ? DIRECT_CHECK : NO_CHECK;
}
