// The search's hot paths allocate nothing: make and unmake, every generation mode, the exchange and
// check tests, the draw test, the table key, the evaluation, table probes and stores, the move
// orderer and a whole fixed-depth search. This program counts every allocation it makes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "eval/eval.h"
#include "frontend/perft.h"
#include "frontend/uci.h"
#include "search/order.h"
#include "search/search_internal.h"
#include "search/tt.h"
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

// Every board operation, the evaluation, a table probe and store and the orderer of each generation
// mode that the search runs per node, over the whole tree below pos to depth.
int64_t walk(Position& pos, int depth) {
    Move list[MAX_MOVES];
    Move* end = gen_legal_moves(pos, list);
    const int n = int(end - list);
    int64_t sum = n;
    if (!pos.cur->checkers) {
        Move more[MAX_MOVES];
        sum += gen_moves(pos, GEN_CAPTURES, more) - more;
        sum += gen_moves(pos, GEN_CAPTURES_CHECKS, more) - more;
    }
    sum += pos.is_draw() + (pos.full_key() & 1) + evaluate(pos);

    const uint64_t key = pos.full_key();
    const TTEntry* e = TT.probe(key);
    const Move hash_move = e ? Move(e->move) : n > 0 ? list[0] : 0;
    TT.store(key, BOUND_LOWER, depth, 0, 0, hash_move);
    const Move killers[2] = {n > 1 ? list[1] : Move(0), n > 2 ? list[2] : Move(0)};
    for (const GenMode mode : {GEN_ALL, GEN_CAPTURES_CHECKS, GEN_CAPTURES}) {  // in check init takes GEN_ALL
        MoveOrderer mo;
        mo.init(pos, mode, killers, hash_move, NODE_CUT);
        int see;
        while (mo.next(see)) sum += see > 0;
        while (mo.previous()) ++sum;
    }

    for (Move* m = list; m != end; ++m) {
        sum += int64_t(pos.see(*m) > 0) + int64_t(pos.gives_check(*m)) + pos.is_tactical(*m) + pos.is_passer_push(*m);
        if (depth > 1) {
            pos.play(*m);
            sum += walk(pos, depth - 1);
            pos.undo();
        }
    }
    return sum;
}

// Nodes of a principal-variation search of pos to depth, without limits, from an empty table and
// history; the frames are static, as the driver's would be on its stack.
uint64_t search_nodes(Position& pos, int depth) {
    static SearchFrame frames[SEARCH_FRAME_COUNT];
    reset_frames(frames);
    TT.clear();
    HISTORY.clear();
    SEARCH.start(SearchLimits());
    pos.root = pos.cur;
    search(pos, -INFINITE_SCORE, INFINITE_SCORE, depth, NODE_PV, frames);
    return SEARCH.nodes;
}

const char* const KIWIPETE = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
const char* const ENDGAME = "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1";

TEST(HotPaths, AllocateNothing) {
    TT.resize(BYTES_PER_MB);
    const auto pos = position_from(KIWIPETE);
    const auto endgame = position_from(ENDGAME);
    const long before = allocations;
    const int64_t a = walk(*pos, 3), b = walk(*endgame, 4);
    const uint64_t leaves = perft(*pos, 3, 1);
    pos->play(0);
    pos->undo();
    const long made = allocations - before;
    EXPECT_EQ(made, 0);
    EXPECT_NE(a + b, 0);
    EXPECT_GT(leaves, 0u);
    // The counter sees allocations at all.
    const auto probe = std::make_unique<int>(1);
    EXPECT_GT(allocations, before + made);
}

// Whole searches (quiescence, pruning, the table, ordering, history) allocate nothing, and the same
// search from the same empty state counts the same nodes.
TEST(HotPaths, FixedDepthSearchAllocatesNothing) {
    TT.resize(BYTES_PER_MB);
    const struct {
        const char* fen;
        int depth;
    } cases[] = {{START_FEN, 3}, {KIWIPETE, 3}, {ENDGAME, 5}};
    for (const auto& c : cases) {
        const auto pos = position_from(c.fen);
        const std::string fen = pos->get_fen();
        const long before = allocations;
        const uint64_t first = search_nodes(*pos, c.depth);
        const uint64_t second = search_nodes(*pos, c.depth);
        EXPECT_EQ(allocations - before, 0) << c.fen;
        EXPECT_GT(first, 0u) << c.fen;
        EXPECT_EQ(first, second) << c.fen;
        EXPECT_EQ(pos->get_fen(), fen) << c.fen;
    }
}

}  // namespace
