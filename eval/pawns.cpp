// Pawn terms: king shelter and pawn storm, pawn classes, passed pawns and their dynamic terms.
#include "board/bitboard.h"
#include "eval/eval.h"

namespace {

// [relative rank of the king-file pawn nearest the own first rank]; entry 0 also for a file without own pawn.
constexpr int SHELTER_PENALTY[8] = {55, 0, 15, 40, 50, 55, 55, 0};
// [rank of the nearest enemy pawn counted from the defender's first rank]; entry 0 also for a file without one.
constexpr int STORM_PENALTY[8] = {10, 0, 40, 20, 10, 0, 0, 0};

// Opening bonus of a supported pawn.
constexpr int SUPPORTED_BONUS = 5;
// Backward pawn: opening penalty on an open file and on a closed one, endgame penalty.
constexpr int BACKWARD_OPEN_OP = 16;
constexpr int BACKWARD_CLOSED_OP = 8;
constexpr int BACKWARD_EG = 10;
// Isolated pawn: opening penalty on an open file and on a closed one, endgame penalty.
constexpr int ISOLATED_OPEN_OP = 20;
constexpr int ISOLATED_CLOSED_OP = 10;
constexpr int ISOLATED_EG = 20;

// Passed pawn on relative rank rr + 1, rank factor f = rr * (rr - 1): opening bonus per unit of f, endgame
// bonus per unit of rr + f + 1.
constexpr int PASSER_RANK_OP = 8;
constexpr int PASSER_RANK_EG = 4;
// Endgame bonus per unit of the rank factor and per step of the enemy king's distance to the stop square
// (the own king's distance costs one per unit and step, half that to the square beyond).
constexpr int PASSER_ENEMY_KING = 2;
// Endgame bonus per rank of a passer with an own pawn beside it, diagonally behind it, or only
// further behind where no enemy pawn is.
constexpr int PASSER_GUARD_BESIDE = 8;
constexpr int PASSER_GUARD_BEHIND = 5;
constexpr int PASSER_GUARD_BACK = 2;

// Unstoppable passer's endgame bonus; a weight of its own that only happens to equal a rook's value.
constexpr int UNSTOPPABLE_BONUS = 549;
// Endgame bonus per unit of the rank factor (r - 1) * (r - 2), r the relative rank, of a passer's path: free
// of the enemy and all defended, free, every attacked square defended, attacked and not held.
constexpr int PATH_FREE_DEFENDED = 7;
constexpr int PATH_FREE = 6;
constexpr int PATH_HELD = 5;
constexpr int PATH_CONTESTED = 3;

// Rank of s counted from c's own first rank, 0..7.
inline int relative_rank(Colour c, Square s) { return c == WHITE ? rank_of(s) : 7 - rank_of(s); }

// The square one step ahead of s for c's pawns.
inline Square step_ahead(Colour c, Square s) { return s + pawn_push(c); }

// The pawn of the set nearest to c's first rank.
inline Square nearest_to_home(Colour c, Bitboard pawns) { return c == WHITE ? lsb(pawns) : msb(pawns); }

// The set with every square ahead of its squares for c's pawns, on the same file, added.
inline Bitboard fill_forward(Colour c, Bitboard b) {
    if (c == WHITE) {
        b |= b << 8;
        b |= b << 16;
        b |= b << 32;
    } else {
        b |= b >> 8;
        b |= b >> 16;
        b |= b >> 32;
    }
    return b;
}

// The squares beside the set's squares on the same rank.
inline Bitboard beside(Bitboard b) { return ((b & ~FILE_A_BB) >> 1) | ((b & ~FILE_H_BB) << 1); }

// The totals score of colour us with its shelter, storm, pawn-class and passed-pawn terms added, from
// us's view; passers receives us's passed pawns.
template <Colour us>
ScorePair with_pawn_terms(const Position& pos, ScorePair score, Bitboard& passers) {
    constexpr Colour them = us ^ 1;
    const PlyState* st = pos.cur;
    const Bitboard own = pos.bb[us][PAWN];
    const Bitboard theirs = pos.bb[them][PAWN];
    const Square king = pos.king_sq[us];
    const Square their_king = pos.king_sq[them];
    const int kf = file_of(king);

    // Shelter and storm on the king's file and its neighbours, opening only.
    for (int f = kf - 1; f <= kf + 1; ++f) {
        if (f < 0 || f > 7) continue;
        const Bitboard own_on_file = own & file_bb(f);
        int shelter =
            own_on_file ? SHELTER_PENALTY[relative_rank(us, nearest_to_home(us, own_on_file))] : SHELTER_PENALTY[0];
        if (f != kf) shelter >>= 1;
        score.op -= shelter;

        const Bitboard theirs_on_file = theirs & file_bb(f);
        int storm = STORM_PENALTY[0];
        if (theirs_on_file) {
            const Square stormer = nearest_to_home(us, theirs_on_file);
            storm = STORM_PENALTY[relative_rank(us, stormer)];
            if (own & square_bb(step_ahead(them, stormer))) storm >>= 1;
        }
        score.op -= storm;
    }

    // Pawn classes as sets (moving toward them is moving back): a pawn ahead on its file closes it; an
    // enemy pawn ahead on a neighbouring file makes it no passer; a neighbour level or one rank behind
    // supports it; without one level or behind at all, an enemy pawn covering its stop square makes
    // it backward; without any neighbour it is isolated.
    const Bitboard neighbours = beside(own);
    const Bitboard open = own & ~fill_forward(them, pawn_step(them, own | theirs));
    const Bitboard passed = open & ~fill_forward(them, pawn_step(them, beside(theirs)));
    const Bitboard supported = own & (neighbours | pawn_step(us, neighbours));
    const Bitboard level_or_behind = fill_forward(us, neighbours);
    const Bitboard backward = own & ~supported & ~level_or_behind & pawn_step(them, st->attacks[them][PAWN]);
    const Bitboard isolated = own & ~supported & ~backward & ~(level_or_behind | fill_forward(them, neighbours));

    score.op += SUPPORTED_BONUS * popcount(supported);
    score.eg -= BACKWARD_EG * popcount(backward) + ISOLATED_EG * popcount(isolated);
    score.op -= BACKWARD_OPEN_OP * popcount(backward & open) + BACKWARD_CLOSED_OP * popcount(backward & ~open);
    score.op -= ISOLATED_OPEN_OP * popcount(isolated & open) + ISOLATED_CLOSED_OP * popcount(isolated & ~open);

    // Candidate passed pawns: supported, open, at most one enemy pawn ahead on the neighbouring files;
    // a nearer enemy king takes rank off the bonus.
    for (Bitboard b = supported & open & ~passed; b;) {
        const Square s = pop_lsb(b);
        if (more_than_one(theirs & ATTACK_SPAN[us][s])) continue;
        int r = relative_rank(us, s);
        const int d_us = DISTANCE[s][king];
        const int d_them = DISTANCE[s][their_king];
        if (d_us > d_them) r -= d_us - d_them;
        if (r > 0) score.eg += r * r;
    }

    // Passed pawns: rank, the kings' distances to the stop squares, own pawns guarding from behind.
    for (Bitboard b = passed; b;) {
        const Square s = pop_lsb(b);
        const Square stop = step_ahead(us, s);
        const int rr = relative_rank(us, s) - 1;
        const int rank_factor = rr * (rr - 1);
        score.op += PASSER_RANK_OP * rank_factor;
        score.eg += PASSER_RANK_EG * (rr + rank_factor + 1);
        if (rank_factor > 0) {
            score.eg += PASSER_ENEMY_KING * rank_factor * DISTANCE[stop][their_king];
            score.eg -= rank_factor * DISTANCE[stop][king];
            if (relative_rank(us, stop) != 7) score.eg -= (rank_factor * DISTANCE[step_ahead(us, stop)][king]) / 2;
        }
        if (own & ATTACK_SPAN[them][stop]) {
            if (own & PAWN_ATTACKS[them][stop])
                score.eg += PASSER_GUARD_BESIDE * rr;
            else if (own & PAWN_ATTACKS[them][s])
                score.eg += PASSER_GUARD_BEHIND * rr;
            else if (!(theirs & ATTACK_SPAN[them][s]))
                score.eg += PASSER_GUARD_BACK * rr;
        }
    }
    passers = passed;
    return score;
}

}  // namespace

Bitboard EvalContext::eval_pawn_structure() {
    Bitboard white_passers, black_passers;
    side[WHITE] = with_pawn_terms<WHITE>(pos, side[WHITE], white_passers);
    side[BLACK] = with_pawn_terms<BLACK>(pos, side[BLACK], black_passers);
    return white_passers | black_passers;
}

void EvalContext::eval_passer(Square s) {
    const PlyState* st = pos.cur;
    const Colour us = (pos.occ[WHITE] & square_bb(s)) ? WHITE : BLACK;
    const Colour them = us ^ 1;
    const int r = relative_rank(us, s);
    int& eg = side[us].eg;

    // Against bare pieces: the enemy king cannot catch the pawn (single steps, path ignored).
    if (st->piece_material[them] == 0) {
        const Square promo = us == WHITE ? 56 + file_of(s) : file_of(s);
        if (DISTANCE[pos.king_sq[them]][promo] - (pos.turn == them ? 1 : 0) > DISTANCE[s][promo]) {
            eg += UNSTOPPABLE_BONUS;
            return;
        }
    }

    const int rank_factor = (r - 1) * (r - 2);
    if (rank_factor == 0) return;
    const Square stop = step_ahead(us, s);
    if (st->occupancy & square_bb(stop)) return;

    const Bitboard path = FILE_AHEAD[us][s];
    const Bitboard line = rook_attacks(s, st->occupancy) & file_bb(file_of(s));
    Bitboard attacked, defended;
    if (line & (pos.bb[them][ROOK] | pos.bb[them][QUEEN])) {
        attacked = path;
        defended = path & st->attacks[us][ALL_ATTACKS];
    } else {
        attacked = path & (pos.occ[them] | st->attacks[them][ALL_ATTACKS]);
        defended = (line & (pos.bb[us][ROOK] | pos.bb[us][QUEEN])) ? path : path & st->attacks[us][ALL_ATTACKS];
    }

    if (!attacked)
        eg += (defended == path ? PATH_FREE_DEFENDED : PATH_FREE) * rank_factor;
    else
        eg += ((attacked & defended) == attacked ? PATH_HELD : PATH_CONTESTED) * rank_factor;
}
