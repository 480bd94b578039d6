// Pawn terms: king shelter and pawn storm, pawn classes, passed pawns and their dynamic terms.
#include "board/bitboard.h"
#include "eval/eval.h"

namespace {

// [relative rank of the king-file pawn nearest the own first rank]; entry 0 also for a file without own pawn.
constexpr int SHELTER_PENALTY[8] = {55, 0, 15, 40, 50, 55, 55, 0};
// [rank of the nearest enemy pawn counted from the defender's first rank]; entry 0 also for a file without one.
constexpr int STORM_PENALTY[8] = {10, 0, 40, 20, 10, 0, 0, 0};

// Unstoppable passer's endgame bonus.
constexpr int UNSTOPPABLE_BONUS = 549;

// Rank of s counted from c's own first rank, 0..7.
inline int relative_rank(Colour c, Square s) { return c == WHITE ? rank_of(s) : 7 - rank_of(s); }

// The square one step ahead of s for c's pawns.
inline Square step_ahead(Colour c, Square s) { return s + pawn_push(c); }

// The pawn of the set nearest to c's first rank.
inline Square nearest_to_home(Colour c, Bitboard pawns) { return c == WHITE ? lsb(pawns) : msb(pawns); }

}  // namespace

// Adds shelter, storm, pawn classes and passed-pawn terms to both colours from their own view;
// returns the passed pawns of both colours.
Bitboard EvalContext::eval_pawn_structure() {
    const PlyState* st = pos.cur;
    Bitboard passers = 0;
    for (Colour us = WHITE; us <= BLACK; ++us) {
        const Colour them = us ^ 1;
        const Bitboard own = pos.bb[us][PAWN];
        const Bitboard theirs = pos.bb[them][PAWN];
        const Square king = pos.king_sq[us];
        const Square their_king = pos.king_sq[them];
        const int kf = file_of(king);
        ScorePair& score = side[us];

        // Shelter and storm on the king's file and its neighbours, opening only.
        for (int f = kf - 1; f <= kf + 1; ++f) {
            if (f < 0 || f > 7) continue;
            const Bitboard own_on_file = own & file_bb(f);
            int shelter = own_on_file ? SHELTER_PENALTY[relative_rank(us, nearest_to_home(us, own_on_file))]
                                      : SHELTER_PENALTY[0];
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

        for (Bitboard b = own; b;) {
            const Square s = pop_lsb(b);
            const Square stop = step_ahead(us, s);
            const int file = file_of(s);
            const Bitboard level_and_behind = rank_bb(rank_of(s)) | rank_bb(rank_of(step_ahead(them, s)));
            const bool supported = (own & ADJACENT_FILES[file] & level_and_behind) != 0;
            const bool open = ((own | theirs) & FILE_AHEAD[us][s]) == 0;
            const Bitboard span_enemies = theirs & ATTACK_SPAN[us][s];
            const bool passed = open && !span_enemies;

            if (supported) {
                score.op += 5;
                if (open && !passed && !more_than_one(span_enemies)) {
                    // Candidate passed pawn; a nearer enemy king takes rank off its bonus.
                    int r = relative_rank(us, s);
                    const int d_us = DISTANCE[s][king];
                    const int d_them = DISTANCE[s][their_king];
                    if (d_us > d_them) r -= d_us - d_them;
                    if (r > 0) score.eg += r * r;
                }
            } else if (!(own & ATTACK_SPAN[them][stop]) && (st->attacks[them][PAWN] & square_bb(stop))) {
                // Backward.
                score.eg -= 10;
                score.op -= open ? 16 : 8;
            } else if (!(own & ADJACENT_FILES[file])) {
                // Isolated.
                score.eg -= 20;
                score.op -= open ? 20 : 10;
            }

            if (!passed) continue;
            passers |= square_bb(s);
            const int rr = relative_rank(us, s) - 1;
            const int m = rr * (rr - 1);
            score.op += 8 * m;
            score.eg += 4 * (rr + m + 1);
            if (m > 0) {
                score.eg += 2 * m * DISTANCE[stop][their_king];
                score.eg -= m * DISTANCE[stop][king];
                if (relative_rank(us, stop) != 7) score.eg -= (m * DISTANCE[step_ahead(us, stop)][king]) / 2;
            }
            if (own & ATTACK_SPAN[them][stop]) {
                if (own & PAWN_ATTACKS[them][stop])
                    score.eg += 8 * rr;
                else if (own & PAWN_ATTACKS[them][s])
                    score.eg += 5 * rr;
                else if (!(theirs & ATTACK_SPAN[them][s]))
                    score.eg += 2 * rr;
            }
        }
    }
    return passers;
}

// Adds the dynamic terms of the passed pawn on s to its colour's endgame total, from that colour's view.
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

    const int m = (r - 1) * (r - 2);
    if (m == 0) return;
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
        eg += (defended == path ? 7 : 6) * m;
    else
        eg += ((attacked & defended) == attacked ? 5 : 3) * m;
}
