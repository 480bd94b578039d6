// Static evaluation: single terms on known positions, phase and blend, colour symmetry, pawn cache.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "board/movegen.h"
#include "eval/eval.h"
#include "frontend/bench.h"
#include "frontend/uci.h"
#include "tests/board_util.h"

namespace {

// The colour-flipped position: ranks reversed, piece colours, side to move, rights and en-passant rank swapped.
std::string mirror_fen(const std::string& fen) {
    // The first four fields are taken word by word, so the input needs all four of them for a full
    // mirror; the counters are optional and are copied as they stand.
    std::istringstream in(fen);
    std::string board, turn, rights, ep, counters;
    in >> board >> turn >> rights >> ep;
    // The rest of the line keeps its leading space, which is why the return statement joins ep and
    // counters without a separator. With no counters in the text this is an empty string.
    std::getline(in, counters);

    std::vector<std::string> ranks;
    std::stringstream rows(board);
    // Inserting each rank at the front reverses their order: the text lists rank 8 first, and
    // after the loop rank 1 comes first. Files keep their order, so e4 goes to e5 and not to d5.
    for (std::string row; std::getline(rows, row, '/');) ranks.insert(ranks.begin(), row);
    std::string flipped;
    for (const std::string& row : ranks) {
        if (!flipped.empty()) flipped += '/';
        // Swapping the case swaps the piece's colour. Digits are not upper case and toupper
        // returns them unchanged, so the counts of empty squares survive.
        for (char ch : row)
            flipped += std::isupper(static_cast<unsigned char>(ch)) ? char(std::tolower(ch)) : char(std::toupper(ch));
    }

    std::string new_rights;
    // Walking the wanted letters in the order KQkq, rather than the letters found, keeps the
    // result in standard order. For "Kq" the letter Q is added because q was there, then k because
    // K was there, which gives "Qk".
    for (char want : std::string("KQkq")) {
        const char had =
            std::isupper(static_cast<unsigned char>(want)) ? char(std::tolower(want)) : char(std::toupper(want));
        if (rights.find(had) != std::string::npos) new_rights += want;
    }
    // A field without any of the four letters, such as "-", leaves nothing to add, and an empty
    // word here would shift the fields after it.
    if (new_rights.empty()) new_rights = "-";
    // A real square has two characters, so "-" passes through untouched. The file stays and the
    // rank swaps: e3 becomes e6, d6 becomes d3.
    if (ep.size() == 2) ep[1] = ep[1] == '3' ? '6' : '3';
    return flipped + " " + (turn == "w" ? "b" : "w") + " " + new_rights + " " + ep + counters;
}

// Names the term that a table row runs on its own; run_term turns the value into the matching
// EvalContext call.
enum class Term { MATERIAL, MOBILITY, PAWN_STRUCTURE, PASSER, KING_SAFETY, PIECES };

// Runs one term on a fresh context; square is used by PASSER only.
void run_term(EvalContext& ctx, Term term, Square square) {
    // Every enumerator has its own case, so a new Term needs a case here too; without one its rows
    // would run nothing and be compared with untouched totals.
    switch (term) {
    case Term::MATERIAL: ctx.eval_material(); break;
    case Term::MOBILITY: ctx.eval_mobility(); break;
    // The returned set of passed pawns is dropped here because the rows compare amounts;
    // PassedPawnSetOfBothColours checks that set.
    case Term::PAWN_STRUCTURE: ctx.eval_pawn_structure(); break;
    case Term::PASSER: ctx.eval_passer(square); break;
    case Term::KING_SAFETY: ctx.eval_king_safety(); break;
    case Term::PIECES: ctx.eval_pieces(); break;
    }
}

// One row of the table: a position, the term to run on it and the amount one colour must end up
// with. The other colour's total is not looked at, so a term that should leave it alone, or change
// it too, needs a second row with the same FEN.
struct TermCase {
    // Printed with the FEN when a row fails, so it should tell apart rows that share a position.
    const char* what;
    const char* fen;
    Term term;
    Colour colour;       // whose total is checked
    // Many rows spell the amount as a sum so that each contribution stays visible. In the pawnless
    // leader row White's endgame 525 leads Black's 76 by 449; half of that, truncated to 224, is
    // taken off and leaves 301, while the opening value 550 is not cut.
    ScorePair expected;  // that colour's {op, eg} after the term alone
    // Squares count from a1 = 0 along the ranks, so file + 8 x rank gives e6 = 4 + 8 x 5 = 44, and
    // likewise a4 = 24, d5 = 35 and d3 = 19. Rows for other terms leave the default.
    Square square = 0;   // PASSER: the pawn
};

// Each row is also checked on the mirrored position, where the other colour must receive the same amount.
// clang-format off
const TermCase TERM_CASES[] = {
    // Material: piece-square sums, bishop pair, pawnless leader.
    {"start: sums {3943, 4108} plus the pair", START_FEN, Term::MATERIAL, WHITE, {3983, 4158}},
    {"pawnless leader: eg 525 cut by 449 / 2", "4k3/p7/8/8/8/8/8/R3K3 w - - 0 1", Term::MATERIAL, WHITE, {550, 301}},
    {"the trailing side keeps its totals", "4k3/p7/8/8/8/8/8/R3K3 w - - 0 1", Term::MATERIAL, BLACK, {80, 76}},
    {"pair on one square colour counts", "4k3/8/8/8/8/8/P7/B1B1K3 w - - 0 1", Term::MATERIAL, WHITE, {736, 749}},
    {"the pair decides who leads", "r3k3/7p/8/8/8/8/8/2B1KB2 w - - 0 1", Term::MATERIAL, WHITE, {668, 642}},
    {"pawned loser is not cut", "r3k3/7p/8/8/8/8/8/2B1KB2 w - - 0 1", Term::MATERIAL, BLACK, {620, 625}},

    // Mobility.
    {"start position", START_FEN, Term::MOBILITY, WHITE, {-72, -96}},
    {"knight 8, queen 1 + 1 (op), 2 + 2 (eg)", "6k1/8/8/8/6nq/8/5PPP/6K1 w - - 0 1", Term::MOBILITY, BLACK, {10, 12}},
    {"doubled rooks see through each other", "4k3/8/8/8/8/8/8/R1R1K3 w - - 0 1", Term::MOBILITY, WHITE, {20, 40}},
    {"a bishop does not see through a queen", "4k3/8/8/8/8/8/1Q6/B3K3 w - - 0 1", Term::MOBILITY, WHITE, {-3, 9}},

    // King safety.
    {"start position", START_FEN, Term::KING_SAFETY, WHITE, {0, 0}},
    {"knight and queen against g1", "6k1/8/8/8/6nq/8/5PPP/6K1 w - - 0 1", Term::KING_SAFETY, WHITE, {-78, 0}},
    {"rook on e2 from e4", "4k3/8/8/8/4r3/8/8/4K3 w - - 0 1", Term::KING_SAFETY, WHITE, {-4, 0}},
    {"queen behind rook both count", "4k3/4q3/4r3/8/8/8/8/4K3 w - - 0 1", Term::KING_SAFETY, WHITE, {-16, 0}},
    {"rook on e1 and e2, king f1 off home", "4k3/8/8/8/4r3/8/8/5K2 w - - 0 1", Term::KING_SAFETY, WHITE, {-24, 0}},
    {"defended zone square counts one less", "4k3/8/8/8/4r3/8/R7/5K2 w - - 0 1", Term::KING_SAFETY, WHITE, {-16, 0}},
    {"rook bears on e3, king e2", "4k3/8/4r3/8/8/8/4K3/8 w - - 0 1", Term::KING_SAFETY, WHITE, {-8, 0}},
    {"pawn-covered zone square is not counted", "4k3/8/4r3/8/8/8/3PK3/8 w - - 0 1", Term::KING_SAFETY, WHITE, {0, 0}},
    {"enemy pawn on a zone square is not counted",
     "4r2k/8/8/8/8/8/4p3/4K3 w - - 0 1", Term::KING_SAFETY, WHITE, {0, 0}},
    {"knight checks from d3 and f3, outside the zone", "4k3/8/8/4n3/8/8/8/4K3 w - - 0 1", Term::KING_SAFETY, WHITE,
     {-12, 0}},
    {"bishop guards d3: one less", "4k3/8/8/4n3/8/8/8/1B2K3 w - - 0 1", Term::KING_SAFETY, WHITE, {-6, 0}},

    // Trapped and hanging pieces.
    {"start: a-rook shut in, halved", START_FEN, Term::PIECES, WHITE, {-20, 0}},
    {"hanging king in check", "4k3/8/8/8/4r3/8/8/4K3 w - - 0 1", Term::PIECES, WHITE, {-629, -633}},
    {"rook g1, king e1", "4k3/8/8/8/8/8/8/4K1R1 w - - 0 1", Term::PIECES, WHITE, {-20, 0}},
    {"rook h1 with pawn, castling right", "4k3/8/8/8/8/8/7P/4K2R w K - 0 1", Term::PIECES, WHITE, {-20, 0}},
    {"rook h1, pawn h3, king f1", "4k3/8/8/8/8/7P/8/5K1R w - - 0 1", Term::PIECES, WHITE, {-40, 0}},
    {"pawn beyond the own half does not count", "4k3/8/8/7P/8/8/8/5K1R w - - 0 1", Term::PIECES, WHITE, {-20, 0}},
    {"rook f1, king g1 is free", "4k3/8/8/8/8/8/8/5RK1 w - - 0 1", Term::PIECES, WHITE, {0, 0}},
    {"rook a1, king c1", "4k3/8/8/8/8/8/8/R1K5 w - - 0 1", Term::PIECES, WHITE, {-20, 0}},
    {"rook d1, king c1 is free", "4k3/8/8/8/8/8/8/2KR4 w - - 0 1", Term::PIECES, WHITE, {0, 0}},
    {"only the first shut-in rook pays", "4k3/8/8/8/8/8/7P/R3K2R w - - 0 1", Term::PIECES, WHITE, {-20, 0}},
    {"own queen-side right halves", "4k2r/7p/8/8/8/8/8/R3K3 w Q - 0 1", Term::PIECES, WHITE, {-10, 0}},
    {"other side's right does not", "4k2r/7p/8/8/8/8/8/R3K3 w Q - 0 1", Term::PIECES, BLACK, {-40, 0}},
    {"knight h8 caught, and hanging", "7N/6k1/8/8/8/8/8/K7 w - - 0 1", Term::PIECES, WHITE, {-99, -118}},
    {"pawn-attacked escape is no escape", "4k2N/7p/8/8/8/8/8/K7 w - - 0 1", Term::PIECES, WHITE, {-85, -100}},
    {"own pawn covers an escape", "7N/6k1/8/7P/8/8/8/K7 w - - 0 1", Term::PIECES, WHITE, {-14, -18}},
    {"escapes held by a rook: op only", "k6N/8/5r2/8/8/8/8/K7 w - - 0 1", Term::PIECES, WHITE, {-85, 0}},
    {"bishop a7 behind defended b6", "2k5/B1p5/1p6/8/8/8/8/K7 w - - 0 1", Term::PIECES, WHITE, {-85, -100}},
    {"king away from b8: op only", "4k3/B1p5/1p6/8/8/8/8/K7 w - - 0 1", Term::PIECES, WHITE, {-85, 0}},
    {"a rook on b8 is not the king", "3r3k/B1p5/1p6/8/8/8/8/K7 w - - 0 1", Term::PIECES, WHITE, {-85, 0}},
    {"undefended b6: bishop free", "3k4/B7/1p6/8/8/8/8/K7 w - - 0 1", Term::PIECES, WHITE, {0, 0}},
    {"pawn without cover hangs", "3k4/B7/1p6/8/8/8/8/K7 w - - 0 1", Term::PIECES, BLACK, {-6, -11}},
    {"pawn covered by a knight is safe", "3k4/B2n4/1p6/8/8/8/8/K7 w - - 0 1", Term::PIECES, BLACK, {0, 0}},
    {"pawn-covered piece hit by a pawn hangs", "4k3/8/8/3p4/4N3/5P2/8/4K3 w - - 0 1", Term::PIECES, WHITE, {-14, -18}},
    {"pawn-covered piece hit by a piece is safe", "4k3/8/8/8/r3N3/5P2/8/4K3 w - - 0 1", Term::PIECES, WHITE, {0, 0}},

    // Pawn structure (shelter and storm included: king h1 on bare g/h files costs op 102, e1 with a lone e6 139).
    {"start: eight supported pawns", START_FEN, Term::PAWN_STRUCTURE, WHITE, {40, 0}},
    {"isolated d4", "k7/2p5/8/8/3P4/8/8/7K w - - 0 1", Term::PAWN_STRUCTURE, WHITE, {-102 - 20, -20}},
    {"backward d4, open", "k7/2p5/4p3/8/3P4/8/8/7K w - - 0 1", Term::PAWN_STRUCTURE, WHITE, {-102 - 16, -10}},
    {"backward d4, closed", "k7/2p5/3pp3/8/3P4/8/8/7K w - - 0 1", Term::PAWN_STRUCTURE, WHITE, {-102 - 8, -10}},
    // d4 has e2 on a neighbouring file behind it: neither backward nor isolated; e2 is passed (eg 4).
    {"pawn behind on a neighbouring file: not backward", "k7/8/2p5/8/3P4/8/4P3/7K w - - 0 1", Term::PAWN_STRUCTURE,
     WHITE, {-102, 4}},
    {"isolated d4, closed", "k7/8/3p4/8/3P4/8/8/7K w - - 0 1", Term::PAWN_STRUCTURE, WHITE, {-102 - 10, -20}},
    {"isolated and backward black pawns", "k7/2p5/4p3/8/3P4/8/8/7K w - - 0 1", Term::PAWN_STRUCTURE, BLACK,
     {-102 - 20 - 16, -20 - 10}},
    {"supported pawns and a candidate", "k7/2p5/3pp3/8/3P4/8/8/7K w - - 0 1", Term::PAWN_STRUCTURE, BLACK,
     {-102 + 5 + 5, 4}},
    // c4 passed (op 5 + 16, eg 20 + 12 - 8 - 5 + 16), d4 candidate (op 5, eg 9), shelter/storm 122.
    {"candidate d4 beside passed c4", "4k3/8/4p3/8/2PP4/8/8/4K3 w - - 0 1", Term::PAWN_STRUCTURE, WHITE,
     {-122 + 21 + 5, 35 + 9}},
    {"two enemy pawns in the span: no candidate", "4k3/4p3/4p3/8/2PP4/8/8/4K3 w - - 0 1", Term::PAWN_STRUCTURE,
     WHITE, {-122 + 21 + 5, 35}},
    // c3 and d3 support each other; c3's candidate rank 2 less 5 - 2 for the kings is below zero: no bonus.
    {"candidate outrun by the kings", "7K/3p4/8/1k6/8/2PP4/8/8 w - - 0 1", Term::PAWN_STRUCTURE, WHITE,
     {-102 + 10, 0}},
    // e5 passed and supported by d4 (op 5 + 48, eg 40 + 48 - 30 - 18 + 5 x 3); d4 passed (op 16, eg 20 + 12 - 8 - 5).
    {"passer guarded from behind: 5 x rr", "k7/8/8/4P3/3P4/8/8/7K w - - 0 1", Term::PAWN_STRUCTURE, WHITE,
     {-102 + 53 + 16, 55 + 19}},
    // e5 passed (op 48, eg 40 + 2 x 3 with d2 behind on a neighbouring file); d2 passed (eg 4).
    {"passer with a pawn far behind: 2 x rr", "k7/8/8/4P3/8/8/3P4/7K w - - 0 1", Term::PAWN_STRUCTURE, WHITE,
     {-102 + 48, 46 + 4}},
    {"enemy pawn behind on f4: no guard term", "k7/8/8/4P3/5p2/8/3P4/7K w - - 0 1", Term::PAWN_STRUCTURE, WHITE,
     {-102 + 48, 40 + 4}},
    {"lone passer e6, isolated",
     "k7/8/4P3/8/8/8/8/4K3 w - - 0 1", Term::PAWN_STRUCTURE, WHITE, {-139 + 96 - 20, 50 - 20}},
    {"shelter g3 costs 15", "6k1/5ppp/8/8/8/6P1/5P1P/6K1 w - - 0 1", Term::PAWN_STRUCTURE, WHITE, {-15 + 5, 0}},
    {"no h-pawn: 27 more", "6k1/5ppp/8/8/8/6P1/5P2/6K1 w - - 0 1", Term::PAWN_STRUCTURE, WHITE, {-42 + 5, 0}},
    {"no h-pawns: storm 10 more", "6k1/5pp1/8/8/8/6P1/5P2/6K1 w - - 0 1", Term::PAWN_STRUCTURE, WHITE, {-52 + 5, 0}},
    // Storm from g4 (20) with f2 and h2 backward; halved to 10 by a pawn on g3 (shelter 15, g3 supported).
    {"storm pawn g4", "6k1/8/8/8/6p1/8/5P1P/6K1 w - - 0 1", Term::PAWN_STRUCTURE, WHITE, {-95 - 32, -20}},
    {"storm counts the enemy pawn nearest the king's side", "6k1/6p1/8/8/6p1/8/5P1P/6K1 w - - 0 1",
     Term::PAWN_STRUCTURE, WHITE, {-95 - 32, -20}},
    {"storm pawn g4 blocked by g3", "6k1/8/8/8/6p1/6P1/5P1P/6K1 w - - 0 1", Term::PAWN_STRUCTURE, WHITE,
     {-45 - 32 + 5, -20}},
    // Storm from g3 (40) with f2 and h2 isolated; halved to 20 by g2 (f2 and h2 candidates, eg 1 each).
    {"storm pawn g3", "6k1/8/8/8/8/6p1/5P1P/6K1 w - - 0 1", Term::PAWN_STRUCTURE, WHITE, {-115 - 40, -40}},
    {"storm pawn g3 blocked by g2", "6k1/8/8/8/8/6p1/5PPP/6K1 w - - 0 1", Term::PAWN_STRUCTURE, WHITE,
     {-40 + 15, 2}},
    {"king on the a-file: two files", "k7/7p/8/8/8/8/PP6/K7 w - - 0 1", Term::PAWN_STRUCTURE, WHITE, {-20 + 10, 8}},
    {"king on the h-file: two files", "7k/p7/8/8/8/8/6PP/7K w - - 0 1", Term::PAWN_STRUCTURE, WHITE, {-20 + 10, 8}},

    // Dynamic passed-pawn terms (endgame only).
    {"unstoppable e6", "k7/8/4P3/8/8/8/8/4K3 w - - 0 1", Term::PASSER, WHITE, {0, 549}, 44},
    {"unstoppable a4, White to move", "8/8/8/5k2/P7/8/8/7K w - - 0 1", Term::PASSER, WHITE, {0, 549}, 24},
    {"a4 caught, Black to move: free path", "8/8/8/5k2/P7/8/8/7K b - - 0 1", Term::PASSER, WHITE, {0, 12}, 24},
    {"blocked stop square", "8/8/8/N4k2/P7/8/8/7K b - - 0 1", Term::PASSER, WHITE, {0, 0}, 24},
    {"second relative rank: nothing", "7k/n7/8/8/8/3P4/8/6K1 w - - 0 1", Term::PASSER, WHITE, {0, 0}, 19},
    {"own rook behind, path free", "n6k/8/8/3P4/8/8/8/3R2K1 w - - 0 1", Term::PASSER, WHITE, {0, 42}, 35},
    {"enemy rook on the pawn's rank is not on its file", "7k/8/8/r2P4/8/8/8/3R2K1 w - - 0 1", Term::PASSER, WHITE,
     {0, 42}, 35},
    {"enemy piece on the path counts as attacked",
     "3n3k/8/8/3P4/8/8/8/6K1 w - - 0 1", Term::PASSER, WHITE, {0, 18}, 35},
    {"every attacked path square defended", "7r/8/2N5/3P4/8/8/8/k5K1 w - - 0 1", Term::PASSER, WHITE, {0, 30}, 35},
    {"own rook behind, d7 attacked", "1n5k/8/8/3P4/8/8/8/3R2K1 w - - 0 1", Term::PASSER, WHITE, {0, 30}, 35},
    {"enemy rook behind", "7k/8/8/3P4/8/8/8/3r2K1 w - - 0 1", Term::PASSER, WHITE, {0, 18}, 35},
    {"enemy rook behind, queen guards path", "7k/4Q3/8/3P4/8/8/8/3r2K1 w - - 0 1", Term::PASSER, WHITE, {0, 30}, 35},
    {"enemy rook ahead", "3r3k/8/8/3P4/8/8/8/6K1 w - - 0 1", Term::PASSER, WHITE, {0, 18}, 35},
    {"enemy rook screened by own knight", "7k/8/8/3P4/3N4/8/8/3r2K1 w - - 0 1", Term::PASSER, WHITE, {0, 36}, 35},
};
// clang-format on

TEST(EvalTerms, SingleTermOnKnownPositions) {
    // Each row runs twice, as written and mirrored. A term that treats the colours differently,
    // for instance by using the wrong pawn direction for Black, fails in one of the two runs even
    // if the table has no Black row for it.
    for (const TermCase& tc : TERM_CASES) {
        for (bool mirrored : {false, true}) {
            const std::string fen = mirrored ? mirror_fen(tc.fen) : tc.fen;
            const auto pos = position_from(fen);
            // A new context for each run keeps the amounts of an earlier row or term out of the
            // totals.
            EvalContext ctx(*pos);
            // XOR with 56 flips the three rank bits and leaves the file bits: e6 = 44 becomes 20 =
            // e3, the square where mirror_fen puts that pawn.
            run_term(ctx, tc.term, mirrored ? tc.square ^ 56 : tc.square);
            // The mirrored position has the colours exchanged, so the amount expected for
            // tc.colour must now stand in the other colour's slot.
            const ScorePair got = ctx.side[mirrored ? tc.colour ^ 1 : tc.colour];
            EXPECT_EQ(got.op, tc.expected.op) << tc.what << " | " << fen;
            // Both halves are checked without stopping, so one run reports every row that a
            // changed weight affects. The FEN in the message shows whether the plain or the
            // mirrored run failed.
            EXPECT_EQ(got.eg, tc.expected.eg) << tc.what << " | " << fen;
        }
    }
}

// Checks the return value of eval_pawn_structure, one bitboard that holds the passed pawns of
// White and Black together. In the last case that is g2, h2 and Black's a7; in the third, d4 and
// e6 stop each other on neighbouring files and c4 alone remains.
TEST(EvalTerms, PassedPawnSetOfBothColours) {
    const struct {
        const char* fen;
        Bitboard passers;
    } cases[] = {
        {START_FEN, 0},
        {"k7/8/4P3/8/8/8/8/4K3 w - - 0 1", square_bb(44)},
        {"4k3/8/4p3/8/2PP4/8/8/4K3 w - - 0 1", square_bb(26)},
        {"k7/p7/8/8/8/8/6PP/7K w - - 0 1", square_bb(14) | square_bb(15) | square_bb(48)},
    };
    for (const auto& c : cases) {
        const auto pos = position_from(c.fen);
        EvalContext ctx(*pos);
        EXPECT_EQ(ctx.eval_pawn_structure(), c.passers) << c.fen;
    }
}

// The phase is the piece material scaled so that 1024 is full opening weight. It is not capped
// there: extra queens push it to 2194, and blend must cope with such a value.
TEST(EvalPhase, FromPieceMaterialUnclamped) {
    // clang-format off
    const struct {
        const char* fen;
        int phase;
    } cases[] = {
        {START_FEN, 989},                                                // 6566 * 1024 / 6796, truncated
        {"k7/8/4P3/8/8/8/8/4K3 w - - 0 1", 0},                          // kings and pawns only
        {"rnbqkbnr/pppppppp/8/8/8/8/QQQQQQQQ/RNBQKBNR w - - 0 1", 2194}, // above full opening weight
    };
    // clang-format on
    for (const auto& c : cases) {
        const auto pos = position_from(c.fen);
        // No term has to run first: the phase depends on the position alone, so a newly built
        // context is enough.
        EXPECT_EQ(EvalContext(*pos).calc_phase(), c.phase) << c.fen;
    }
}

// The blend is (op x phase + eg x (1024 - phase)) / 1024 on White's lead, seen from the side to
// move. With phase 989 and a lead of {10, -3} that is 9890 - 105 = 9785, and 9785 / 1024 truncates
// to 9. The negated lead must give -9; rounding down would give -10. In the queens case the
// endgame weight is 1024 - 2194 = -1170, so 100 x -1170 / 1024 truncates to -114.
TEST(EvalPhase, BlendTruncatesTowardZeroFromSideToMove) {
    const char* const QUEENS = "rnbqkbnr/pppppppp/8/8/8/8/QQQQQQQQ/RNBQKBNR w - - 0 1";
    const struct {
        const char* fen;
        ScorePair white, black;
        // Positive means good for the side to move, so the same White lead gives 9 with White to
        // move and -9 with Black to move.
        int score;
    } cases[] = {
        {START_FEN, {10, -3}, {0, 0}, 9},
        {START_FEN, {-10, 3}, {0, 0}, -9},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1", {10, -3}, {0, 0}, -9},
        {START_FEN, {0, 0}, {10, -3}, -9},
        {QUEENS, {0, 100}, {0, 0}, -114},  // phase 2194: negative endgame weight
    };
    for (const auto& c : cases) {
        const auto pos = position_from(c.fen);
        EvalContext ctx(*pos);
        // The totals are set by hand and no term is run, which leaves the position to supply just
        // the phase and the side to move.
        ctx.side[WHITE] = c.white;
        ctx.side[BLACK] = c.black;
        EXPECT_EQ(ctx.blend(), c.score) << c.fen;
    }
}

// Both colours hold the same set-up, so their terms cancel. Testing both sides to move also shows
// that no flat bonus for having the move is added, since that would make both scores non-zero.
TEST(Evaluate, StartPositionIsLevelForEitherSide) {
    for (const char* fen : {START_FEN, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1"})
        EXPECT_EQ(evaluate(*position_from(fen)), 0) << fen;
}

// FENs of the bench table and of every test-data suite.
std::vector<std::string> sample_fens() {
    // The bench table is an array with a separate count, so the two pointers copy exactly that
    // many entries.
    std::vector<std::string> fens(BENCH_POSITIONS, BENCH_POSITIONS + BENCH_POSITION_COUNT);
    for (const char* file :
         {"bratko_kopec.epd", "perft_cpw.epd", "perft_tricky.epd", "perftsuite.epd", "wac.epd", "wac_alt_bm.epd"}) {
        std::ifstream in(std::string(MARROWVANE_TEST_DATA) + "/" + file);
        // This reports a missing file and carries on: the loop below then reads no lines. An
        // ASSERT cannot stand here, because googletest allows it only in functions that return
        // void.
        EXPECT_TRUE(in.good()) << file;
        for (std::string line; std::getline(in, line);) {
            std::istringstream words(line);
            std::string fen, word;
            for (int i = 0; i < 6 && words >> word; ++i) {
                // Words five and six belong to the FEN only when they consist of digits. A line
                // that goes on with "bm" after the en-passant field therefore ends as a four-field
                // FEN, while one with "0 1" there keeps its counters.
                if (i >= 4 && word.find_first_not_of("0123456789") != std::string::npos) break;
                fen += (i ? " " : "") + word;
            }
            // Blank lines yield no words and are skipped.
            if (!fen.empty()) fens.push_back(fen);
        }
    }
    return fens;
}

// Positions reached by seeded random legal play from the start and from each bench position.
std::vector<std::string> random_play_fens() {
    std::vector<std::string> fens;
    // The fixed seed, and the plain remainder used below instead of a library distribution, keep
    // the choice of moves repeatable: the standard fixes the output of mt19937 but not that of its
    // distributions. A change in move generation order still leads to other positions.
    std::mt19937 rng(20240611);
    auto pos = std::make_unique<Position>();
    std::vector<std::string> starts(BENCH_POSITIONS, BENCH_POSITIONS + BENCH_POSITION_COUNT);
    starts.push_back(START_FEN);
    for (const std::string& start : starts) {
        for (int game = 0; game < 4; ++game) {
            // Setting up the FEN replaces the whole position, so the moves of the previous game
            // need not be undone.
            pos->set_fen(start);
            // A game lasts at most 120 plies and ends sooner when has_room() says no; that test
            // must come before play().
            for (int ply = 0; ply < 120 && pos->has_room(); ++ply) {
                Move list[MAX_MOVES];
                // The generator returns the end of the list it filled, so the difference is the
                // number of moves.
                const int n = int(gen_legal_moves(*pos, list) - list);
                // Mate and stalemate end the game here, which also keeps the remainder below from
                // dividing by zero.
                if (n == 0) break;
                pos->play(list[rng() % n]);
                // Recorded after the move, so the starting FEN itself is not in the list. It comes
                // back only if play returns to it with the same counters.
                fens.push_back(pos->get_fen());
            }
        }
    }
    return fens;
}

// Scores are relative to the side to move, and mirror_fen swaps both the colours and the turn. The
// two scores must therefore be equal, not opposite. The games add positions that the suites may
// not hold, such as unusual king placements and scattered pawns.
TEST(EvalSymmetry, MirroredPositionScoresTheSame) {
    std::vector<std::string> fens = sample_fens();
    const std::vector<std::string> played = random_play_fens();
    fens.insert(fens.end(), played.begin(), played.end());
    auto pos = std::make_unique<Position>();
    auto mirror = std::make_unique<Position>();
    for (const std::string& fen : fens) {
        pos->set_fen(fen);
        // evaluate() has preconditions on kings and pawns, so a FEN that fails the validity check
        // stops the test here with its text instead of reaching an assertion inside the
        // evaluation.
        ASSERT_EQ(pos->validate(), "") << fen;
        mirror->set_fen(mirror_fen(fen));
        EXPECT_EQ(evaluate(*mirror), evaluate(*pos)) << fen;
    }
}

// Scores each position three times: with the cache as it was left, again with the entry just
// stored, and once more after clearing. A field that is stored or restored wrongly makes the
// scores differ.
TEST(PawnCache, HitAndMissGiveTheSameScore) {
    std::vector<std::string> fens = sample_fens();
    const std::vector<std::string> played = random_play_fens();
    fens.insert(fens.end(), played.begin(), played.end());
    auto pos = std::make_unique<Position>();
    for (const std::string& fen : fens) {
        pos->set_fen(fen);
        // This call is usually a miss, but it can hit when the position before it had the same
        // pawn key, because the last evaluation of each round fills a slot again.
        const int first = evaluate(*pos);
        const int hit = evaluate(*pos);
        // Clearing forces the next call to work the pawn terms out again. sizeof covers the whole
        // table because PAWN_CACHE is an array; with a pointer it would clear just a few bytes.
        std::memset(PAWN_CACHE, 0, sizeof PAWN_CACHE);
        const int miss = evaluate(*pos);
        EXPECT_EQ(hit, first) << fen;
        EXPECT_EQ(miss, first) << fen;
    }
}

// Fixes what a slot holds: White's structure amounts minus Black's, not seen from the side to
// move, plus the passed-pawn set. The 549 that the unstoppable e6 pawn earns from eval_passer must
// not be in it, as it depends on more than the pawn key.
TEST(PawnCache, MissStoresWhitesNetLeadAndPassers) {
    std::memset(PAWN_CACHE, 0, sizeof PAWN_CACHE);
    const auto pos = position_from("k7/8/4P3/8/8/8/8/4K3 w - - 0 1");
    evaluate(*pos);
    const uint64_t key = pos->cur->pawn_key;
    // The low 16 bits of the key choose the slot, so different keys can share one; the full key
    // stored inside tells them apart.
    const PawnCacheEntry& slot = PAWN_CACHE[key & 0xffff];
    EXPECT_EQ(slot.pawn_key, key);
    // White's -63 is -139 for shelter and storm, +96 for the passer and -20 for its isolation;
    // subtracting Black's -102 leaves 39.
    EXPECT_EQ(slot.op, -63 - -102);  // White's structure op -63, Black's (king a8 on bare files) -102
    // White has 50 for the passer less 20 for the isolated pawn, and Black's endgame amount is 0.
    EXPECT_EQ(slot.eg, 30);
    EXPECT_EQ(slot.passers, square_bb(44));
}

// Plants a slot whose key differs in bit 40, above the 16 index bits, so it lies exactly where
// this position looks. A lookup that trusted the index without comparing the full key would take
// the planted 5000 and -5000.
TEST(PawnCache, SlotOfAnotherKeyIsAMiss) {
    const auto pos = position_from("4k3/8/4p3/8/2PP4/8/8/4K3 w - - 0 1");
    std::memset(PAWN_CACHE, 0, sizeof PAWN_CACHE);
    // The reference score comes from an emptied cache, so no older entry can have shaped it.
    const int clean = evaluate(*pos);
    const uint64_t key = pos->cur->pawn_key;
    // Same low 16 bits, different high bits, nonsense amounts.
    PAWN_CACHE[key & 0xffff] = {key ^ (1ULL << 40), 5000, -5000, ~Bitboard(0)};
    EXPECT_EQ(evaluate(*pos), clean);
    // The miss must also replace the foreign entry, so that the next lookup of this key finds its
    // own.
    EXPECT_EQ(PAWN_CACHE[key & 0xffff].pawn_key, key);
}

// A slot may be shared by positions that differ in their other pieces, so it can hold the set of
// passed pawns but not their dynamic value. That part has to be worked out for each position, on a
// hit as well as on a miss.
TEST(PawnCache, SharedSlotKeepsPassedPawnTermsPerPosition) {
    // Same pawns, kings and side to move; the knight makes the e6 pawn stoppable.
    const auto bare = position_from("k7/8/4P3/8/8/8/8/4K3 w - - 0 1");
    const auto with_knight = position_from("kn6/8/4P3/8/8/8/8/4K3 w - - 0 1");
    // Without equal keys the last evaluation would be a miss, and the test would pass without
    // showing anything.
    ASSERT_EQ(bare->cur->pawn_key, with_knight->cur->pawn_key);
    std::memset(PAWN_CACHE, 0, sizeof PAWN_CACHE);
    const int cold = evaluate(*with_knight);
    // The second clearing removes the entry that the knight position has just stored, so that the
    // slot is filled by the bare position.
    std::memset(PAWN_CACHE, 0, sizeof PAWN_CACHE);
    evaluate(*bare);
    // This hit reads the slot written for the bare position. If the 549 for the unstoppable pawn
    // had been stored with it, the score would differ from the cold one.
    EXPECT_EQ(evaluate(*with_knight), cold);
}

#ifndef NDEBUG
// The four FENs lack a black king, have two white kings, have a white pawn on d8 and a black pawn
// on d1. The checks are assertions, which vanish when NDEBUG is defined, so the test is compiled
// only without it.
TEST(EvaluateDeathTest, AssertsOneKingEachAndNoPawnOnBackRank) {
    for (const char* fen : {"8/8/8/8/8/8/8/4K3 w - - 0 1", "4k3/8/8/8/8/8/8/K3K3 w - - 0 1",
                            "3Pk3/8/8/8/8/8/8/4K3 w - - 0 1", "4k3/8/8/8/8/8/8/3pK3 b - - 0 1"}) {
        // Set-up stays outside the death statement: the position must be built without complaint,
        // and just the evaluation may end the process.
        const auto pos = position_from(fen);
        // The statement runs in a child process, and "evaluable" must appear in its error output.
        // The word thus has to stay in the text of the assertion.
        EXPECT_DEATH(evaluate(*pos), "evaluable") << fen;
    }
}
#endif

}  // namespace
