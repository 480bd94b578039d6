// Piece terms: mobility, king safety, trapped rooks, knights and bishops, hanging pieces.
#include "board/bitboard.h"
#include "board/psq.h"
#include "eval/eval.h"

namespace {

// [squares reached, 0..8]
constexpr int MOBILITY_KNIGHT[9] = {-3, -2, -1, 0, 1, 2, 3, 4, 4};
// [squares reached, 0..13]
constexpr int MOBILITY_BISHOP[14] = {-4, -3, -2, -1, 0, 1, 2, 3, 4, 5, 5, 6, 6, 7};
// [squares reached, 0..14]
constexpr int MOBILITY_ROOK[15] = {-5, -4, -3, -2, -1, 0, 1, 2, 3, 4, 5, 6, 6, 7, 7};
// [piece type PAWN..KING]: factor of the mobility table value, opening and endgame.
constexpr int MOBILITY_WEIGHT_OP[6] = {0, 4, 5, 2, 1, 0};
constexpr int MOBILITY_WEIGHT_EG[6] = {0, 4, 5, 4, 2, 0};

// A mobility table scaled by one piece type's opening and endgame factors: [squares reached].
template <int N>
struct MobilityScores {
    ScorePair at[N];
};
template <int N>
constexpr MobilityScores<N> weighted(const int (&table)[N], PieceType p) {
    MobilityScores<N> w{};
    for (int i = 0; i < N; ++i) w.at[i] = {MOBILITY_WEIGHT_OP[p] * table[i], MOBILITY_WEIGHT_EG[p] * table[i]};
    return w;
}
// [squares reached]: {op, eg} bonus of a knight, of a bishop's diagonals, a rook's lines, a queen's lines
// and a queen's diagonals.
constexpr MobilityScores<9> KNIGHT_MOBILITY = weighted(MOBILITY_KNIGHT, KNIGHT);
constexpr MobilityScores<14> BISHOP_MOBILITY = weighted(MOBILITY_BISHOP, BISHOP);
constexpr MobilityScores<15> ROOK_MOBILITY = weighted(MOBILITY_ROOK, ROOK);
constexpr MobilityScores<15> QUEEN_LINE_MOBILITY = weighted(MOBILITY_ROOK, QUEEN);
constexpr MobilityScores<14> QUEEN_DIAGONAL_MOBILITY = weighted(MOBILITY_BISHOP, QUEEN);

inline void add(ScorePair& score, ScorePair v) {
    score.op += v.op;
    score.eg += v.eg;
}

// [colour of the piece]: corner squares where a knight or bishop gets caught.
// clang-format off
constexpr Bitboard KNIGHT_TRAP_SQUARES[2] = {
    (1ULL << 48) | (1ULL << 55) | (1ULL << 56) | (1ULL << 63),  // a7, h7, a8, h8
    (1ULL << 0) | (1ULL << 7) | (1ULL << 8) | (1ULL << 15)};    // a1, h1, a2, h2
// clang-format on
// clang-format off
constexpr Bitboard BISHOP_TRAP_SQUARES[2] = {
    (1ULL << 48) | (1ULL << 55),  // a7, h7
    (1ULL << 8) | (1ULL << 15)};  // a2, h2
// clang-format on

// Penalty {op, eg} of a knight or bishop caught in the enemy's corner; a weight of its own that only
// happens to equal a pawn's value.
constexpr ScorePair TRAPPED_MINOR = {85, 100};

// A hanging piece costs HANGING_BASE plus its MATERIAL value divided by HANGING_SHARE, {op, eg}.
constexpr ScorePair HANGING_BASE = {4, 8};
constexpr int HANGING_SHARE = 32;
// [piece type PAWN..NO_PIECE]: {op, eg} cost of a hanging piece of the type.
struct HangingTable {
    ScorePair at[7];
};
constexpr HangingTable make_hanging_table() {
    HangingTable table{};
    for (PieceType p = PAWN; p <= NO_PIECE; ++p)
        table.at[p] = {HANGING_BASE.op + MATERIAL[p].op / HANGING_SHARE,
                       HANGING_BASE.eg + MATERIAL[p].eg / HANGING_SHARE};
    return table;
}
constexpr HangingTable HANGING = make_hanging_table();

// Squares of c's first rank from which a rook is shut in by c's king on k: the king stands on the king's
// home square, or between the rook and it.
constexpr Bitboard shut_in_rooks(Colour c, Square k) {
    const Square home = KING_HOME[c];
    if (!(FIRST_RANK[c] & (Bitboard(1) << k))) return 0;
    const Bitboard below = FIRST_RANK[c] & ((Bitboard(1) << k) - 1);
    const Bitboard above = FIRST_RANK[c] & ~below & ~(Bitboard(1) << k);
    return k == home ? below | above : k < home ? below : above;
}
// [colour][king square]: shut_in_rooks of each.
struct ShutInTable {
    Bitboard at[2][64];
};
constexpr ShutInTable make_shut_in_table() {
    ShutInTable table{};
    for (Colour c = WHITE; c <= BLACK; ++c)
        for (Square k = 0; k < 64; ++k) table.at[c][k] = shut_in_rooks(c, k);
    return table;
}
constexpr ShutInTable SHUT_IN_ROOKS = make_shut_in_table();
// Opening penalty of a shut-in rook with an own pawn ahead of it in the own half, and without one
// (halved while a castling right is left).
constexpr int SHUT_IN_BLOCKED = 40;
constexpr int SHUT_IN_OPEN = 20;

// King-zone weight per attacker bearing on a target square: knights, rooks and queens on lines,
// bishops and queens on diagonals.
constexpr int ZONE_WEIGHT_KNIGHT = 3;
constexpr int ZONE_WEIGHT_LINE = 4;
constexpr int ZONE_WEIGHT_DIAGONAL = 3;

// True when every square of set lies in mask (so also for an empty set).
inline bool all_in(Bitboard set, Bitboard mask) { return (set & ~mask) == 0; }

// Adds to weight and count the pressure of one kind of attacker (p: KNIGHT, ROOK for rook lines, BISHOP for
// diagonals) on the target squares, which the kind attacks: each target costs weight_per_attacker per
// attacker bearing on it and counts one per attacker, less one when defended. A lone attacker bears on every
// target once; else each attacker's own reach is counted, sliders seeing through each other.
inline void zone_pressure(Bitboard targets, Bitboard attackers, PieceType p, Bitboard occupancy, Bitboard defended,
                          int weight_per_attacker, int& weight, int& count) {
    if (!targets) return;
    int hits = 0;
    if (!more_than_one(attackers)) {
        hits = popcount(targets);
    } else {
        const Bitboard see_through = occupancy & ~attackers;
        for (Bitboard b = attackers; b;) {
            const Square s = pop_lsb(b);
            const Bitboard reach = p == KNIGHT ? KNIGHT_ATTACKS[s]
                                   : p == ROOK ? rook_attacks(s, see_through)
                                               : bishop_attacks(s, see_through);
            hits += popcount(reach & targets);
        }
    }
    weight += weight_per_attacker * hits;
    count += hits - popcount(targets & defended);
}

// The totals score of colour c plus its mobility bonus (or penalty), opening and endgame, from c's view.
// Rooks see through their own rooks, bishops through their own bishops; queens count on both.
template <Colour c>
ScorePair with_mobility(const Position& pos, ScorePair score) {
    constexpr Colour t = c ^ 1;
    const PlyState* st = pos.cur;
    const Bitboard area = ~(pos.bb[c][PAWN] | pos.bb[c][KING] | st->attacks[t][PAWN]);
    const Bitboard rooks = pos.bb[c][ROOK];
    const Bitboard bishops = pos.bb[c][BISHOP];
    const Bitboard queens = pos.bb[c][QUEEN];
    const Bitboard line_view = st->occupancy & ~rooks;
    const Bitboard diagonal_view = st->occupancy & ~bishops;

    for (Bitboard b = pos.bb[c][KNIGHT]; b;)
        add(score, KNIGHT_MOBILITY.at[popcount(KNIGHT_ATTACKS[pop_lsb(b)] & area)]);
    for (Bitboard b = rooks; b;) add(score, ROOK_MOBILITY.at[popcount(rook_attacks(pop_lsb(b), line_view) & area)]);
    for (Bitboard b = bishops; b;)
        add(score, BISHOP_MOBILITY.at[popcount(bishop_attacks(pop_lsb(b), diagonal_view) & area)]);
    for (Bitboard b = queens; b;) {
        const Square s = pop_lsb(b);
        add(score, QUEEN_LINE_MOBILITY.at[popcount(rook_attacks(s, line_view) & area)]);
        add(score, QUEEN_DIAGONAL_MOBILITY.at[popcount(bishop_attacks(s, diagonal_view) & area)]);
    }
    return score;
}

// Opening penalty of colour c for the enemy pieces' pressure on its king's zone: the attack count,
// raised by the king's distance from home, times the attack weight.
template <Colour c>
int king_danger(const Position& pos) {
    constexpr Colour t = c ^ 1;
    const PlyState* st = pos.cur;
    const Square k = pos.king_sq[c];
    const Bitboard zone = KING_ATTACKS[k];
    const Bitboard safe = ~(st->attacks[c][PAWN] | pos.bb[t][PAWN]);
    const Bitboard knight_targets = (zone | KNIGHT_ATTACKS[k]) & st->attacks[t][KNIGHT] & safe;
    const Bitboard line_targets = zone & st->attacks[t][ROOK] & safe;
    const Bitboard diagonal_targets = zone & st->attacks[t][BISHOP] & safe;
    if (!(knight_targets | line_targets | diagonal_targets)) return 0;

    const Bitboard defended = st->attacks[c][KNIGHT] | st->attacks[c][BISHOP] | st->attacks[c][ROOK];
    const Bitboard queens = pos.bb[t][QUEEN];
    const Bitboard o = st->occupancy;
    int weight = 0;
    int count = 0;
    zone_pressure(knight_targets, pos.bb[t][KNIGHT], KNIGHT, o, defended, ZONE_WEIGHT_KNIGHT, weight, count);
    zone_pressure(line_targets, pos.bb[t][ROOK] | queens, ROOK, o, defended, ZONE_WEIGHT_LINE, weight, count);
    zone_pressure(diagonal_targets, pos.bb[t][BISHOP] | queens, BISHOP, o, defended, ZONE_WEIGHT_DIAGONAL, weight,
                  count);
    return (count + KING_HOME_DISTANCE[c][k]) * weight;
}

// The totals score of colour c less its penalties for a shut-in rook, cornered knights and bishops and
// hanging pieces, from c's view.
template <Colour c>
ScorePair with_piece_penalties(const Position& pos, ScorePair score) {
    constexpr Colour t = c ^ 1;
    const PlyState* st = pos.cur;
    const Bitboard own_pawn_cover = st->attacks[c][PAWN];
    const Bitboard their_pawn_cover = st->attacks[t][PAWN];

    // Rook shut in by its own king on the first rank: only the lowest such square pays.
    if (const Bitboard shut_in = pos.bb[c][ROOK] & SHUT_IN_ROOKS.at[c][pos.king_sq[c]]) {
        const Square r = lsb(shut_in);
        int penalty = (FILE_AHEAD[c][r] & pos.bb[c][PAWN] & OWN_HALF[c]) ? SHUT_IN_BLOCKED : SHUT_IN_OPEN;
        if (st->castling & CASTLING_RIGHTS[c]) penalty >>= 1;
        score.op -= penalty;
    }

    // Knights in the enemy's corner whose every escape is covered by the enemy.
    for (Bitboard b = pos.bb[c][KNIGHT] & KNIGHT_TRAP_SQUARES[c]; b;) {
        const Bitboard escapes = KNIGHT_ATTACKS[pop_lsb(b)] & ~their_pawn_cover;
        if (all_in(escapes, st->attacks[t][ALL_ATTACKS] & ~own_pawn_cover)) score.op -= TRAPPED_MINOR.op;
        if (all_in(escapes, st->attacks[t][KING] & ~own_pawn_cover)) score.eg -= TRAPPED_MINOR.eg;
    }

    // Bishops in the enemy's corner behind a defended enemy pawn.
    for (Bitboard b = pos.bb[c][BISHOP] & BISHOP_TRAP_SQUARES[c]; b;) {
        const Square s = pop_lsb(b);
        if (!(PAWN_ATTACKS[t][s] & pos.bb[t][PAWN] & st->attacks[t][ALL_ATTACKS])) continue;
        score.op -= TRAPPED_MINOR.op;
        if (st->attacks[t][KING] & PAWN_ATTACKS[c][s]) score.eg -= TRAPPED_MINOR.eg;
    }

    // Hanging: attacked pieces without pawn cover (or attacked by a pawn), and attacked pawns without any cover.
    const Bitboard pieces = pos.occ[c] & ~pos.bb[c][PAWN] & (~own_pawn_cover | their_pawn_cover);
    const Bitboard pawns = pos.bb[c][PAWN] & ~st->attacks[c][ALL_ATTACKS];
    for (Bitboard b = st->attacks[t][ALL_ATTACKS] & (pieces | pawns); b;) {
        const ScorePair cost = HANGING.at[pos.piece_on[pop_lsb(b)]];
        score.op -= cost.op;
        score.eg -= cost.eg;
    }
    return score;
}

}  // namespace

void EvalContext::eval_mobility() {
    side[WHITE] = with_mobility<WHITE>(pos, side[WHITE]);
    side[BLACK] = with_mobility<BLACK>(pos, side[BLACK]);
}

void EvalContext::eval_king_safety() {
    side[WHITE].op -= king_danger<WHITE>(pos);
    side[BLACK].op -= king_danger<BLACK>(pos);
}

void EvalContext::eval_pieces() {
    side[WHITE] = with_piece_penalties<WHITE>(pos, side[WHITE]);
    side[BLACK] = with_piece_penalties<BLACK>(pos, side[BLACK]);
}
