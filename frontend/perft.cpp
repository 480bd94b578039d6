// Perft and the self-tests of the board core: leaf counts and exchange values of built-in positions.
#include "frontend/perft.h"

#include <climits>
#include <cstdint>
#include <iostream>
#include <memory>

#include "board/movegen.h"
#include "board/notation.h"
#include "search/search.h"

// Checks move generation by counting leaves of the legal-move tree, and exchange values by direct
// comparison, each against a table that ends at a null FEN. Both test runners reload one board for
// each row and stop at the first mismatch. The recursive count pairs every play with an undo, so
// the board comes back as it was.
const PerftTest PERFT_TESTS[] = {
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", 6, 119060324},
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -", 5, 193690690},
    {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -", 7, 178633661},
    {"r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ -", 6, 706045033},
    {nullptr, 0, 0},
};

// clang-format off
const SeeTest SEE_TESTS[] = {
    {"k6K/8/4b3/8/3N4/8/8/8 w - -", "d4e6", 325},
    {"k6K/3p4/4b3/8/3N4/8/8/8 w - -", "d4e6", 0},
    {"k6K/3p4/4b3/8/3N4/8/8/4R3 w - -", "d4e6", 85},
    {"k3r2K/3p4/4b3/8/3N4/8/4R3/4R3 w - -", "d4e6", 85},
    {"k6K/3P4/8/8/8/8/8/8 w - -", "d7d8q", 915},
    {"k6K/3P4/2n5/8/8/8/8/8 w - -", "d7d8q", -85},
    {"k6K/3P4/2n1N3/8/8/8/8/8 w - -", "d7d8q", 240},
    {"k6K/3PP3/2n5/b7/7B/8/8/3R4 w - -", "d7d8q", 480},
    {"3R3K/k3P3/8/b7/8/8/8/8 b - -", "a5d8", -691},
    {nullptr, nullptr, 0},
};
// clang-format on

uint64_t perft(Position& pos, int depth, int ply) {
    if (depth < 1) return 1;
    Move list[MAX_MOVES];
    Move* const end = gen_legal_moves(pos, list);
    // Each legal move is one leaf here, so the length of the list is the count and the last ply
    // needs no play or undo.
    if (depth == 1) {
        if (ply == 0)
            for (const Move* m = list; m != end; ++m) std::cout << move_to_string(*m) << std::endl;
        return uint64_t(end - list);
    }
    uint64_t sum = 0;
    for (const Move* m = list; m != end; ++m) {
        pos.play(*m);
        const uint64_t count = perft(pos, depth - 1, ply + 1);
        sum += count;
        // The remaining moves in list were generated for this position, so it must be restored
        // before the next one is played.
        pos.undo();
        if (ply == 0) std::cout << move_to_string(*m) << '\t' << count << std::endl;
    }
    return sum;
}

bool test_perft(const PerftTest* tests) {
    const auto pos = std::make_unique<Position>();
    const int64_t start = clock_micros();
    uint64_t leaves = 0;
    for (const PerftTest* t = tests; t->fen; ++t) {
        std::cout << t->fen << std::endl;
        pos->set_fen(t->fen);
        const uint64_t count = perft(*pos, t->depth, 0);
        if (count != t->leaves) {
            std::cerr << "Incorrect perft" << std::endl;
            return false;
        }
        leaves += count;
    }
    int64_t elapsed = clock_micros() - start;
    // A run too short for the clock would otherwise divide by zero.
    if (elapsed < 1) elapsed = 1;
    // Keeps the narrowing to int in range; a run beyond about 35 minutes counts as that long.
    if (elapsed > INT_MAX) elapsed = INT_MAX;
    const double speed = double(float(leaves) / float(int(elapsed))) * 1e6;
    // Converting a double beyond the int range is undefined, so the limit is tested before the
    // cast.
    const int shown = speed >= double(INT_MAX) ? INT_MAX : int(speed);
    std::cout << "speed: " << shown << " leaf/sec" << std::endl;
    return true;
}

bool test_see(const SeeTest* tests) {
    const auto pos = std::make_unique<Position>();
    for (const SeeTest* t = tests; t->fen; ++t) {
        pos->set_fen(t->fen);
        std::cout << t->fen << '\t' << t->move << std::endl;
        // The value is from the moving side's view. In the third row the knight takes a bishop
        // (+325), a pawn retakes (-325) and the rook takes that pawn (+85), which gives 85.
        const int value = pos->see(pos->parse_move(t->move));
        if (value != t->value) {
            print_position(std::cout, *pos);
            std::cout << "SEE = " << value << std::endl;
            std::cout << "should be " << t->value << std::endl;
            return false;
        }
    }
    return true;
}
