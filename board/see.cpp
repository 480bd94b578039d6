// Questions about a move before it is played: passed-pawn push, check, exchange value.
#include "board/bitboard.h"
#include "board/position.h"
#include "board/psq.h"

namespace {

// Extra value of a pawn that becomes a queen during an exchange.
constexpr int PROMOTION_GAIN = SEE_VALUE[QUEEN] - SEE_VALUE[PAWN];
// Room for every step of an exchange: each capture removes one of at most 63 other pieces, and one
// closing entry for a king that may not recapture.
constexpr int GAIN_ENTRIES = 66;

}  // namespace

// True for a pawn move of the side to move whose pawn stands passed in the opponent's half on arrival.
bool Position::is_passer_push(Move m) const {
    const Square from = move_from(m), to = move_to(m);
    const Colour us = turn, them = us ^ 1;
    if (piece_on[from] != PAWN) return false;
    if (!((OWN_HALF[them] >> to) & 1)) return false;
    if (bb[them][PAWN] & ATTACK_SPAN[us][to]) return false;
    return !((bb[WHITE][PAWN] | bb[BLACK][PAWN]) & FILE_AHEAD[us][to]);
}

// Check squares of the side to move: an attack set seen from the enemy king's square is the
// set of squares from which the same piece type attacks the king.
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

// Keeps a helper out of its caller, so that the caller's quick path saves no registers.
#if defined(__GNUC__)
#define OUT_OF_LINE __attribute__((noinline))
#else
#define OUT_OF_LINE
#endif

// gives_check() for a promotion, an en-passant capture or castling that discovers no check, given
// whether the moving piece attacks the king from to: 1 direct check, 2 discovered check (en passant
// only), 0 none.
OUT_OF_LINE int special_move_check(const Position& pos, Move m, bool mover_checks) {
    const Square from = move_from(m), to = move_to(m);
    const int kind = move_kind(m);
    const Colour us = pos.turn;
    const Square eksq = pos.king_sq[us ^ 1];
    const Bitboard occupancy = pos.cur->occupancy;

    if (kind == MOVE_PROMOTION) {
        const Bitboard o = occupancy & ~square_bb(from);
        return (attacks_from(move_promotion(m), to, o) & square_bb(eksq)) ? 1 : 0;
    }

    if (mover_checks) return 1;

    if (kind == MOVE_EN_PASSANT) return pos.en_passant_opens_line(from, to, us, eksq) ? 2 : 0;

    // Castling: the rook checks from its square next to the king's.
    const Square rook_to = castling_rook(us, to > from).to;
    const Bitboard rooks = pos.bb[us][ROOK] | pos.bb[us][QUEEN];
    const Bitboard o = occupancy & ~square_bb(from);
    return (rook_attacks(eksq, o) & (square_bb(rook_to) | rooks)) ? 1 : 0;
}

}  // namespace

// 0 when the move of the side to move gives no check, 1 for a direct check, 2 for a discovered one.
int Position::gives_check(Move m, const CheckSquares& checks) const {
    const Square from = move_from(m), to = move_to(m);
    const Square eksq = king_sq[turn ^ 1];
    if (((cur->discoverers >> from) & 1) && !((DIRECTION_RAY[eksq][from] >> to) & 1)) return 2;
    // The moving piece attacks the king from to exactly when the king attacks to as that piece.
    const bool mover_checks = (checks.by_piece[piece_on[from]] >> to) & 1;
    return move_kind(m) == MOVE_NORMAL ? mover_checks : special_move_check(*this, m, mover_checks);
}

namespace {

// Position::see worked out in full, for any move.
OUT_OF_LINE int full_see(const Position& pos, Move m) {
    const auto& bb = pos.bb;
    const auto& occ = pos.occ;
    const auto& piece_on = pos.piece_on;
    const PlyState* cur = pos.cur;
    const Square from = move_from(m), to = move_to(m);
    const int kind = move_kind(m);
    Colour side = (occ[WHITE] >> from) & 1 ? BLACK : WHITE;
    Bitboard o = cur->occupancy & ~square_bb(from);

    int gain[GAIN_ENTRIES];
    int occupant;
    if (kind == MOVE_EN_PASSANT) {
        o &= ~square_bb(to - pawn_push(side ^ 1));
        gain[0] = SEE_VALUE[PAWN];
        occupant = PAWN;
    } else if (kind == MOVE_PROMOTION) {
        gain[0] = SEE_VALUE[piece_on[to]] + SEE_VALUE[move_promotion(m)] - SEE_VALUE[PAWN];
        occupant = QUEEN;
    } else {
        gain[0] = SEE_VALUE[piece_on[to]];
        occupant = piece_on[from];
    }
    if (!((cur->attacked >> to) & 1)) return gain[0];

    const Bitboard rooks = bb[WHITE][ROOK] | bb[BLACK][ROOK] | bb[WHITE][QUEEN] | bb[BLACK][QUEEN];
    const Bitboard bishops = bb[WHITE][BISHOP] | bb[BLACK][BISHOP] | bb[WHITE][QUEEN] | bb[BLACK][QUEEN];
    // The sliders on the lines through to: no other slider can ever join the exchange, and a line
    // without one needs no lookup.
    const Bitboard straight_sliders = rooks & ROOK_RAYS[to];
    const Bitboard diagonal_sliders = bishops & BISHOP_RAYS[to];
    Bitboard attackers = (KING_ATTACKS[to] & (bb[WHITE][KING] | bb[BLACK][KING])) |
                         (KNIGHT_ATTACKS[to] & (bb[WHITE][KNIGHT] | bb[BLACK][KNIGHT])) |
                         (PAWN_ATTACKS[WHITE][to] & bb[BLACK][PAWN]) | (PAWN_ATTACKS[BLACK][to] & bb[WHITE][PAWN]);
    if (straight_sliders & o) attackers |= rook_attacks(to, o) & rooks;
    if (diagonal_sliders & o) attackers |= bishop_attacks(to, o) & bishops;
    if (!(attackers & occ[side])) return gain[0];

    int n = 0;
    for (int k = 0;; ++k) {
        // The least valuable attacker of the side to capture, the lowest square among equals.
        const Bitboard own = attackers & occ[side];
        PieceType capturer = PAWN;
        while (capturer < KING && !(own & bb[side][capturer])) ++capturer;
        const Square square = lsb(own & bb[side][capturer]);

        gain[k + 1] = SEE_VALUE[occupant] - gain[k];
        // The capturer's square opens only the line it stands on (a knight's none), so only
        // that line's lookup can add an x-ray attacker, and only a slider of that line that is
        // not attacking yet.
        const Bitboard gone = square_bb(square);
        o &= ~gone;
        if (gone & BISHOP_RAYS[to]) {
            if (diagonal_sliders & o & ~attackers) attackers |= bishop_attacks(to, o) & bishops;
        } else if (gone & ROOK_RAYS[to]) {
            if (straight_sliders & o & ~attackers) attackers |= rook_attacks(to, o) & rooks;
        }
        attackers &= o;

        occupant = capturer;
        if (capturer == PAWN && ((PROMOTION_RANK[side] >> to) & 1)) {
            gain[k + 1] += PROMOTION_GAIN;
            occupant = QUEEN;
        }
        side ^= 1;
        if (capturer == KING && (attackers & occ[side])) {
            gain[k + 2] = SEE_VALUE[KING];
            n = k + 3;
            break;
        }
        if (!(attackers & occ[side])) {
            n = k + 2;
            break;
        }
    }

    // Either side may stop the exchange when going on would lose.
    for (int j = n - 2; j >= 0; --j)
        if (-gain[j + 1] < gain[j]) gain[j] = -gain[j + 1];
    return gain[0];
}

}  // namespace

// Exchange value on the move's to-square for the side making the move, in SEE_VALUE units. A normal
// move to a square the opponent does not attack, the most frequent question, wins what stands there.
int Position::see(Move m) const {
    const Square to = move_to(m);
    if (move_kind(m) == MOVE_NORMAL && !((cur->attacked >> to) & 1)) return SEE_VALUE[piece_on[to]];
    return full_see(*this, m);
}
