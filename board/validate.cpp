// The safety test of a position set up from outside text.
#include "board/bitboard.h"
#include "board/position.h"

namespace {

// Pieces beyond the starting set that only promotions can have made, for one colour.
int promoted_pieces(const Position& pos, Colour c) {
    static constexpr int START_COUNT[5] = {8, 2, 2, 2, 1};  // [PAWN..QUEEN]
    int extra = 0;
    for (PieceType p = KNIGHT; p <= QUEEN; ++p) {
        const int n = popcount(pos.bb[c][p]);
        // A shortage in one type offsets nothing: three queens and one rook still count as 2
        // extra.
        if (n > START_COUNT[p]) extra += n - START_COUNT[p];
    }
    return extra;
}

}  // namespace

std::string Position::validate() const {
    // This comes first because the lsb calls below need a king in each set.
    for (Colour c = WHITE; c <= BLACK; ++c)
        if (popcount(bb[c][KING]) != 1)
            return c == WHITE ? "White needs exactly one king" : "Black needs exactly one king";
    const Square white_king = lsb(bb[WHITE][KING]), black_king = lsb(bb[BLACK][KING]);
    if (white_king != king_sq[WHITE] || black_king != king_sq[BLACK]) return "king squares disagree with the board";
    if (KING_ATTACKS[white_king] & bb[BLACK][KING]) return "kings stand next to each other";
    // The passed-pawn terms index DISTANCE by the square ahead of a pawn, which from its last rank
    // would lie off the board.
    if ((bb[WHITE][PAWN] | bb[BLACK][PAWN]) & (FIRST_RANK[WHITE] | FIRST_RANK[BLACK]))
        return "pawn on the first or last rank";
    for (Colour c = WHITE; c <= BLACK; ++c) {
        if (popcount(occ[c]) > 16) return "more than 16 pieces of one colour";
        if (popcount(bb[c][PAWN]) > 8) return "more than 8 pawns of one colour";
        // Each promotion uses up a pawn: with 6 pawns left, three queens pass (2 extra) and four
        // fail. The pawn count checked above keeps the right side from going negative.
        if (promoted_pieces(*this, c) > 8 - popcount(bb[c][PAWN])) return "more promoted pieces than missing pawns";
    }
    // Otherwise the side to move could capture the king.
    if (king_attackers(turn ^ 1)) return "the side not to move is in check";
    // An empty string means that every test passed.
    return "";
}
