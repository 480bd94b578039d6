// The board's hot paths allocate nothing: make and unmake, every generation mode, the exchange and
// check tests, the draw test and the table key. This program counts every allocation it makes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "frontend/perft.h"
#include "tests/board_util.h"

namespace {
long allocations = 0;
}  // namespace

void* operator new(std::size_t size) {
    ++allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

// Every board operation the search runs per node, over the whole tree below pos to depth.
uint64_t walk(Position& pos, int depth) {
    Move list[MAX_MOVES];
    Move* end = gen_legal_moves(pos, list);
    uint64_t sum = uint64_t(end - list);
    if (!pos.cur->checkers) {
        Move more[MAX_MOVES];
        sum += uint64_t(gen_moves(pos, GEN_CAPTURES, more) - more);
        sum += uint64_t(gen_moves(pos, GEN_CAPTURES_CHECKS, more) - more);
    }
    sum += pos.is_draw() + (pos.full_key() & 1);
    for (Move* m = list; m != end; ++m) {
        sum += uint64_t(pos.see(*m) > 0) + uint64_t(pos.gives_check(*m)) + pos.is_tactical(*m) + pos.is_passer_push(*m);
        if (depth > 1) {
            pos.play(*m);
            sum += walk(pos, depth - 1);
            pos.undo();
        }
    }
    return sum;
}

TEST(HotPaths, AllocateNothing) {
    const auto pos = position_from("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    const auto endgame = position_from("8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1");
    const long before = allocations;
    const uint64_t a = walk(*pos, 3), b = walk(*endgame, 4), c = perft(*pos, 3, 1);
    pos->play(0);
    pos->undo();
    const long made = allocations - before;
    EXPECT_EQ(made, 0);
    EXPECT_GT(a + b + c, 0u);
    // The counter sees allocations at all.
    const auto probe = std::make_unique<int>(1);
    EXPECT_GT(allocations, before + made);
}

}  // namespace
