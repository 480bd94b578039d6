// The position record: set-up primitives, make and unmake, attack sets, draw test and diagnostics.
#include "board/position.h"

#include <cassert>
#include <cstddef>
#include <cstring>

#include "board/bitboard.h"
#include "board/psq.h"

namespace {

// Asks the compiler to inline a helper into play() even where it would judge it too large.
#if defined(__GNUC__)
#define PLAY_INLINE inline __attribute__((always_inline))
#else
#define PLAY_INLINE inline
#endif

// The square at which a piece of colour c on s reads its PSQ entry.
inline Square psq_square(Colour c, Square s) { return c == WHITE ? s : s ^ 56; }

// Puts piece p of colour c on the empty square s: bitboards and square contents only.
inline void put_piece(Position& pos, Colour c, PieceType p, Square s) {
    const Bitboard b = square_bb(s);
    pos.occ[c] |= b;
    pos.bb[c][p] |= b;
    pos.piece_on[s] = p;
}

// Takes piece p of colour c off s: bitboards and square contents only.
inline void lift_piece(Position& pos, Colour c, PieceType p, Square s) {
    const Bitboard b = ~square_bb(s);
    pos.occ[c] &= b;
    pos.bb[c][p] &= b;
    pos.piece_on[s] = NO_PIECE;
}

// Adds (sign 1) or removes (sign -1) piece p of colour c on s in the record's occupancy, PSQ sums,
// material and keys.
inline void record_toggle(PlyState& st, Colour c, PieceType p, Square s, int sign) {
    const ScorePair& v = PSQ[p][psq_square(c, s)];
    const uint64_t z = ZOBRIST_PIECE[c][p][s];
    if (sign > 0)
        st.occupancy |= square_bb(s);
    else
        st.occupancy &= ~square_bb(s);
    st.psq[c].op += sign * v.op;
    st.psq[c].eg += sign * v.eg;
    if (p >= KNIGHT && p <= QUEEN)
        st.piece_material[c] += sign * v.op;
    else
        st.pawn_key ^= z;
    st.key ^= z;
}

// put_piece with the record's update: the way play() places a piece.
inline void add_piece(Position& pos, Colour c, PieceType p, Square s) {
    put_piece(pos, c, p, s);
    record_toggle(*pos.cur, c, p, s, 1);
}

// lift_piece with the record's update: the way play() removes a piece.
inline void remove_piece(Position& pos, Colour c, PieceType p, Square s) {
    lift_piece(pos, c, p, s);
    record_toggle(*pos.cur, c, p, s, -1);
}

// Moves piece p of colour c from from to the empty square to: bitboards and square contents only.
inline void shift_piece(Position& pos, Colour c, PieceType p, Square from, Square to) {
    const Bitboard from_to = square_bb(from) | square_bb(to);
    pos.occ[c] ^= from_to;
    pos.bb[c][p] ^= from_to;
    pos.piece_on[from] = NO_PIECE;
    pos.piece_on[to] = p;
}

// remove_piece on from, then add_piece on to, in one pass over the record.
inline void move_piece(Position& pos, Colour c, PieceType p, Square from, Square to) {
    shift_piece(pos, c, p, from, to);
    PlyState& st = *pos.cur;
    const ScorePair& v_from = PSQ[p][psq_square(c, from)];
    const ScorePair& v_to = PSQ[p][psq_square(c, to)];
    const uint64_t z = ZOBRIST_PIECE[c][p][from] ^ ZOBRIST_PIECE[c][p][to];
    st.occupancy ^= square_bb(from) | square_bb(to);
    st.psq[c].op += v_to.op - v_from.op;
    st.psq[c].eg += v_to.eg - v_from.eg;
    if (p >= KNIGHT && p <= QUEEN)
        st.piece_material[c] += v_to.op - v_from.op;
    else
        st.pawn_key ^= z;
    st.key ^= z;
}

// [square]: the castling rights that a move leaving or reaching the square keeps. Only the kings' and
// rooks' home squares drop any: a right stands for its king and rook still at home, so a move from one
// moves that piece, and a move to one captures the rook there.
struct CastlingMask {
    int kept[64];
};
constexpr CastlingMask make_castling_mask() {
    CastlingMask t{};
    for (Square s = 0; s < 64; ++s) t.kept[s] = CASTLING_RIGHTS[WHITE] | CASTLING_RIGHTS[BLACK];
    for (Colour c = WHITE; c <= BLACK; ++c) {
        t.kept[KING_HOME[c]] &= ~CASTLING_RIGHTS[c];
        t.kept[KING_SIDE_CORNER[c]] &= ~KING_SIDE_RIGHT[c];
        t.kept[QUEEN_SIDE_CORNER[c]] &= ~QUEEN_SIDE_RIGHT[c];
    }
    return t;
}
constexpr CastlingMask CASTLING_KEPT = make_castling_mask();

// Bit of a piece type in the sets of types whose attack sets refresh_attacks() looks up again.
constexpr int type_bit(PieceType p) { return 1 << p; }
constexpr int EVERY_TYPE = 0x3f;

// Union of the attack sets of the sliders, moving as the line type (BISHOP or ROOK), for occupancy o.
PLAY_INLINE Bitboard slider_union(PieceType line, Bitboard sliders, Bitboard o) {
    Bitboard set = 0;
    for (Bitboard b = sliders; b;) set |= attacks_from(line, pop_lsb(b), o);
    return set;
}

// Refills cur->attacks[c] and returns its union. The sets of the types in redo are looked up again,
// and so is a slider set that reached a square of changed, the squares whose occupancy the move
// changed; every other set is the same as in before, c's sets in the record the move was made from,
// and is copied (a slider that saw none of those squares still finds the same first blocker on each
// ray). The king's set is always looked up.
PLAY_INLINE Bitboard refresh_attacks(Position& pos, Colour c, const Bitboard* before, int redo, Bitboard changed) {
    Bitboard* a = pos.cur->attacks[c];
    const Bitboard o = pos.cur->occupancy;
    const Bitboard* own = pos.bb[c];

    if (redo & type_bit(PAWN))
        a[PAWN] = pawn_attacks_west(c, own[PAWN]) | pawn_attacks_east(c, own[PAWN]);
    else
        a[PAWN] = before[PAWN];

    if (redo & type_bit(KNIGHT)) {
        Bitboard knight = 0;
        for (Bitboard b = own[KNIGHT]; b;) knight |= KNIGHT_ATTACKS[pop_lsb(b)];
        a[KNIGHT] = knight;
    } else {
        a[KNIGHT] = before[KNIGHT];
    }

    const bool diagonals = (redo & (type_bit(BISHOP) | type_bit(QUEEN))) || (before[BISHOP] & changed);
    a[BISHOP] = diagonals ? slider_union(BISHOP, own[BISHOP] | own[QUEEN], o) : before[BISHOP];
    const bool lines = (redo & (type_bit(ROOK) | type_bit(QUEEN))) || (before[ROOK] & changed);
    a[ROOK] = lines ? slider_union(ROOK, own[ROOK] | own[QUEEN], o) : before[ROOK];

    a[QUEEN] = 0;  // unused: queens count in the bishop and rook entries
    a[KING] = KING_ATTACKS[pos.king_sq[c]];
    return a[ALL_ATTACKS] = a[PAWN] | a[KNIGHT] | a[BISHOP] | a[ROOK] | a[KING];
}

// The pieces of colour c that stand alone between a bishop, rook or queen of colour slider_side and the king
// of the other colour: c's pins when slider_side is c's opponent, c's discovered-check candidates when it is
// c. Written here so that play() inlines it.
PLAY_INLINE Bitboard lone_blockers(const Position& pos, Colour slider_side, Colour c) {
    const Square k = pos.king_sq[slider_side ^ 1];
    const Bitboard o = pos.cur->occupancy;
    const Bitboard* snipers_of = pos.bb[slider_side];
    Bitboard snipers = ((snipers_of[ROOK] | snipers_of[QUEEN]) & ROOK_RAYS[k]) |
                       ((snipers_of[BISHOP] | snipers_of[QUEEN]) & BISHOP_RAYS[k]);
    Bitboard result = 0;
    while (snipers) {
        const Square q = pop_lsb(snipers);
        const Bitboard b = BETWEEN[k][q] & o & ~square_bb(q);
        if (b && !more_than_one(b) && (b & pos.occ[c])) result |= b;
    }
    return result;
}

// The first half of Position::finish_record: the pins and discovered-check candidates of the side to move.
PLAY_INLINE void finish_pins(Position& pos) {
    PlyState& st = *pos.cur;
    const Colour us = pos.turn;
    st.pinned = lone_blockers(pos, us ^ 1, us);
    st.discoverers = lone_blockers(pos, us, us);
}

// The second half: both colours' attack sets, the squares the side not to move attacks, the checkers. The
// sets are refilled by refresh_attacks() from prev, the record the move was made from (the current one
// for a full refill), looking up again the types of redo_waiting for the side not to move and of
// redo_to_move for the side to move. play() works out its refill sets between the halves (the faster order).
PLAY_INLINE void finish_attacks(Position& pos, const PlyState& prev, int redo_waiting, int redo_to_move,
                                Bitboard changed) {
    PlyState& st = *pos.cur;
    const Colour us = pos.turn, them = us ^ 1;
    st.attacked = refresh_attacks(pos, them, prev.attacks[them], redo_waiting, changed);
    refresh_attacks(pos, us, prev.attacks[us], redo_to_move, changed);
    st.checkers = (st.attacked & square_bb(pos.king_sq[us])) ? pos.king_attackers(us) : 0;
}

}  // namespace

Position::Position() { clear(); }

void Position::clear() {
    turn = WHITE;
    std::memset(bb, 0, sizeof(bb));
    occ[WHITE] = occ[BLACK] = 0;
    king_sq[WHITE] = king_sq[BLACK] = 0;
    for (int& p : piece_on) p = NO_PIECE;
    root = cur = states;
    *cur = PlyState{};
    cur->ep = NO_SQUARE;
    fullmove = 1;
}

void Position::set_square(Colour c, PieceType p, Square s, bool update_state) {
    put_piece(*this, c, p, s);
    if (update_state) record_toggle(*cur, c, p, s, 1);
}

void Position::clear_square(Colour c, PieceType p, Square s, bool update_state) {
    lift_piece(*this, c, p, s);
    if (update_state) record_toggle(*cur, c, p, s, -1);
}

void Position::finish_record() {
    finish_pins(*this);
    finish_attacks(*this, *cur, EVERY_TYPE, EVERY_TYPE, 0);
}

Bitboard Position::pinned_pieces(Colour c) const { return lone_blockers(*this, c ^ 1, c); }

Bitboard Position::discovered_check_candidates(Colour c) const { return lone_blockers(*this, c, c); }

Bitboard Position::king_attackers(Colour c) const {
    const Square k = king_sq[c];
    const Colour e = c ^ 1;
    const Bitboard o = cur->occupancy;
    return (PAWN_ATTACKS[c][k] & bb[e][PAWN]) | (KNIGHT_ATTACKS[k] & bb[e][KNIGHT]) |
           (rook_attacks(k, o) & (bb[e][ROOK] | bb[e][QUEEN])) |
           (bishop_attacks(k, o) & (bb[e][BISHOP] | bb[e][QUEEN]));
}

void Position::play(Move m) {
    assert(has_room());
    const PlyState* prev = cur;
    PlyState* st = ++cur;
    // Everything but the attack sets, which are refilled below.
    std::memcpy(static_cast<void*>(st), prev, offsetof(PlyState, attacks));

    st->last_move = m;
    st->rule50 += 1;
    const Colour us = turn, them = us ^ 1;
    const Square from = move_from(m), to = move_to(m);
    const PieceType moving = piece_on[from];
    const PieceType victim = piece_on[to];

    if (m == 0) {
        st->ep = NO_SQUARE;
    } else {
        assert(moving != NO_PIECE);
        if (victim != NO_PIECE) {
            st->rule50 = 0;
            remove_piece(*this, them, victim, to);
        }
        if (move_kind(m) == MOVE_PROMOTION) {
            remove_piece(*this, us, moving, from);
            add_piece(*this, us, move_promotion(m), to);
        } else {
            move_piece(*this, us, moving, from, to);
        }

        if (moving == PAWN) {
            st->rule50 = 0;
            if (to == from + 16 || to == from - 16)
                st->ep = from + pawn_push(us);
            else
                st->ep = NO_SQUARE;
            if (move_kind(m) == MOVE_EN_PASSANT) remove_piece(*this, them, PAWN, to - pawn_push(us));
        } else {
            st->ep = NO_SQUARE;
            if (moving == KING) {
                king_sq[us] = to;
                if (move_kind(m) == MOVE_CASTLING) {
                    const CastlingRook rook = castling_rook(us, to > from);
                    move_piece(*this, us, ROOK, rook.from, rook.to);
                }
            }
        }
        st->castling &= CASTLING_KEPT.kept[from] & CASTLING_KEPT.kept[to];
    }

    turn = them;
    if (them == WHITE) fullmove += 1;
    st->key ^= ZOBRIST_TURN;
    st->pawn_key ^= ZOBRIST_TURN;
    st->captured = victim;
    finish_pins(*this);

    // A normal move or promotion changes the occupancy on from and to only (on from only when it
    // captures), and the piece sets of the moving type, the promotion type and the captured type;
    // castling and en passant look everything up, the null move nothing.
    int redo_us = EVERY_TYPE, redo_them = EVERY_TYPE;
    Bitboard changed = 0;
    if (m == 0) {
        redo_us = redo_them = 0;
    } else if (move_kind(m) == MOVE_NORMAL || move_kind(m) == MOVE_PROMOTION) {
        redo_us = type_bit(moving) | (move_kind(m) == MOVE_PROMOTION ? type_bit(move_promotion(m)) : 0);
        redo_them = victim != NO_PIECE ? type_bit(victim) : 0;
        changed = victim != NO_PIECE ? square_bb(from) : square_bb(from) | square_bb(to);
    }
    finish_attacks(*this, *prev, redo_us, redo_them, changed);
}

void Position::undo() {
    if (cur == states) return;
    const Colour us = turn ^ 1, them = turn;
    const Move m = cur->last_move;
    if (m != 0) {
        const Square from = move_from(m), to = move_to(m);
        const int kind = move_kind(m);
        const PieceType arrived = piece_on[to];
        const PieceType returning = kind == MOVE_PROMOTION ? PAWN : arrived;
        if (kind == MOVE_PROMOTION) {
            lift_piece(*this, us, arrived, to);
            put_piece(*this, us, PAWN, from);
        } else {
            shift_piece(*this, us, arrived, to, from);
        }
        if (cur->captured != NO_PIECE) put_piece(*this, them, cur->captured, to);
        if (returning == KING) {
            king_sq[us] = from;
            if (kind == MOVE_CASTLING) {
                const CastlingRook rook = castling_rook(us, to > from);
                shift_piece(*this, us, ROOK, rook.to, rook.from);
            }
        } else if (kind == MOVE_EN_PASSANT) {
            put_piece(*this, them, PAWN, to - pawn_push(us));
        }
    }
    turn = us;
    if (us == BLACK) fullmove -= 1;
    --cur;
}

bool Position::is_draw() const {
    const PlyState* st = cur;
    const int reach = st->rule50 < ply_count() ? st->rule50 : ply_count();
    for (int i = 4; i <= reach; i += 2)
        if ((st - i)->key == st->key) return true;

    if (st->rule50 >= 100) return true;

    for (Colour c = WHITE; c <= BLACK; ++c) {
        const Bitboard minors = bb[c][KNIGHT] | bb[c][BISHOP];
        if (occ[c] != (minors | bb[c][KING]) || more_than_one(minors)) return false;
    }
    return true;
}

uint64_t Position::full_key() const {
    uint64_t key = cur->key ^ ZOBRIST_CASTLE[cur->castling];
    if (cur->ep != NO_SQUARE) key ^= ZOBRIST_EP[cur->ep];
    return key;
}

uint64_t Position::key_after(Move m) const {
    uint64_t key = cur->key ^ ZOBRIST_TURN ^ ZOBRIST_CASTLE[cur->castling];
    if (m == 0) return key;
    const Colour us = turn;
    const Square from = move_from(m), to = move_to(m);
    const PieceType moving = piece_on[from], victim = piece_on[to];
    key ^= ZOBRIST_PIECE[us][moving][from] ^ ZOBRIST_PIECE[us][moving][to];
    if (victim != NO_PIECE) key ^= ZOBRIST_PIECE[us ^ 1][victim][to];
    return key;
}

bool Position::key_ok() const {
    uint64_t key = turn == BLACK ? ZOBRIST_TURN : 0;
    uint64_t pawn_key = key;
    for (Colour c = WHITE; c <= BLACK; ++c)
        for (PieceType p = PAWN; p <= KING; ++p)
            for (Bitboard b = bb[c][p]; b;) {
                const uint64_t z = ZOBRIST_PIECE[c][p][pop_lsb(b)];
                key ^= z;
                if (p == PAWN || p == KING) pawn_key ^= z;
            }
    return key == cur->key && pawn_key == cur->pawn_key;
}

bool Position::psq_ok() const {
    for (Colour c = WHITE; c <= BLACK; ++c) {
        ScorePair sum = {0, 0};
        int material = 0;
        for (PieceType p = PAWN; p <= KING; ++p)
            for (Bitboard b = bb[c][p]; b;) {
                const ScorePair& v = PSQ[p][psq_square(c, pop_lsb(b))];
                sum.op += v.op;
                sum.eg += v.eg;
                if (p >= KNIGHT && p <= QUEEN) material += v.op;
            }
        if (sum.op != cur->psq[c].op || sum.eg != cur->psq[c].eg || material != cur->piece_material[c]) return false;
    }
    return true;
}

void Position::compact_history() {
    if (ply_count() <= GAME_PLIES_LIMIT) return;
    const PlyState* first_kept = cur - (GAME_PLIES_KEPT - 1);
    std::memmove(static_cast<void*>(states), first_kept, GAME_PLIES_KEPT * sizeof(PlyState));
    cur = states + (GAME_PLIES_KEPT - 1);
    root = states;
}
