// The static exchange: what the exchange that a move starts on its to-square wins or loses.
#include "board/bitboard.h"
#include "board/position.h"
#include "board/psq.h"

namespace {

// Extra value of a pawn that becomes a queen during an exchange.
constexpr int PROMOTION_GAIN = SEE_VALUE[QUEEN] - SEE_VALUE[PAWN];
// Room for every step of an exchange: each capture removes one of at most 63 other pieces, and one
// closing entry for a king that may not recapture.
constexpr int GAIN_ENTRIES = 66;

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

// A normal move to a square the opponent does not attack, the most frequent question, wins what stands there.
int Position::see(Move m) const {
    const Square to = move_to(m);
    if (move_kind(m) == MOVE_NORMAL && !((cur->attacked >> to) & 1)) return SEE_VALUE[piece_on[to]];
    return full_see(*this, m);
}
