// The transposition table: sizing, clearing, probing and the replacement rule of stores.
#include "search/tt.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "board/bitboard.h"

TranspositionTable TT;

namespace {

constexpr uint64_t CLUSTER_BYTES = sizeof(TTCluster);
static_assert(CLUSTER_BYTES == 64, "a cluster fills one 64-byte line");

#if defined(__linux__)
// A transparent huge page on x86-64 and on most 64-bit ARM kernels.
constexpr uint64_t HUGE_PAGE_BYTES = uint64_t(2) << 20;
// Bytes allocated beyond the clusters so that the first can start on its boundary: a huge page here
// (a table smaller than one needs none, a mapping starts on a page), a cache line elsewhere.
constexpr uint64_t ALIGNMENT_SLACK = HUGE_PAGE_BYTES;
#else
constexpr uint64_t ALIGNMENT_SLACK = CLUSTER_BYTES;
#endif

// Most clusters whose byte count, plus the alignment slack, fits size_t on this target.
constexpr uint64_t MAX_ADDRESSABLE_CLUSTERS = (uint64_t(SIZE_MAX) - ALIGNMENT_SLACK) / CLUSTER_BYTES;

// Storage for count clusters: the block, its length, its first cluster (which starts on a cache
// line so that a probe reads one line) and the count; all null when it cannot be reserved. A block is reserved
// first and backed later, so that the table it replaces can be released in between: the two are
// never resident at once.
struct ClusterBlock {
    void* storage;
    uint64_t bytes;
    TTCluster* clusters;
    uint64_t count;  // clusters the block holds
};

#if defined(__linux__)
// An anonymous mapping, zeroed by the kernel, whose pages are not yet backed. A table of a huge page
// or more starts on a huge-page boundary and is advised as such, so that the kernel can grant huge
// pages when it is backed: the random probes then miss the TLB far less often. The kernel may refuse
// the advice or have no huge pages; the table is the same either way.
ClusterBlock reserve_block(uint64_t count) {
    const uint64_t bytes = count * CLUSTER_BYTES;
    const uint64_t slack = bytes >= HUGE_PAGE_BYTES ? ALIGNMENT_SLACK : 0;
    void* storage = mmap(nullptr, size_t(bytes + slack), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (storage == MAP_FAILED) return {};
    char* start = static_cast<char*>(storage);
    if (slack) {
        start += (HUGE_PAGE_BYTES - reinterpret_cast<std::uintptr_t>(start) % HUGE_PAGE_BYTES) % HUGE_PAGE_BYTES;
#if defined(MADV_HUGEPAGE)
        madvise(start, size_t(bytes), MADV_HUGEPAGE);
#endif
    }
    return {storage, bytes + slack, reinterpret_cast<TTCluster*>(start), count};
}

// Backs every page of the block's clusters: a page first touched during a search would take its
// fault (and, for a huge page, the kernel's compaction) on the search's clock. The time moves to
// start-up and to the Hash option, where a GUI waits for readyok. False when the memory cannot be had.
bool back_block(const ClusterBlock& block) {
    char* start = reinterpret_cast<char*>(block.clusters);
    const uint64_t bytes = block.count * CLUSTER_BYTES;
#if defined(MADV_POPULATE_WRITE)
    if (madvise(start, size_t(bytes), MADV_POPULATE_WRITE) == 0) return true;
    if (errno != EINVAL) return false;  // out of memory; EINVAL is a kernel without the advice
#endif
    constexpr uint64_t SMALLEST_PAGE_BYTES = 4096;  // a write per page of any Linux target
    for (uint64_t offset = 0; offset < bytes; offset += SMALLEST_PAGE_BYTES)
        static_cast<volatile char*>(start)[offset] = 0;
    return true;
}

void release_block(const ClusterBlock& block) {
    if (block.storage) munmap(block.storage, size_t(block.bytes));
}
#else
ClusterBlock reserve_block(uint64_t count) {
    const uint64_t bytes = count * CLUSTER_BYTES;
    size_t space = size_t(bytes + ALIGNMENT_SLACK);
    void* storage = std::malloc(space);
    if (!storage) return {};
    void* start = storage;
    std::align(CLUSTER_BYTES, size_t(bytes), start, space);  // cannot fail: a cluster's bytes of slack were added
    return {storage, bytes + ALIGNMENT_SLACK, static_cast<TTCluster*>(start), count};
}

// Zeroes the clusters, which also backs every page before any search runs.
bool back_block(const ClusterBlock& block) {
    std::memset(static_cast<void*>(block.clusters), 0, size_t(block.count * CLUSTER_BYTES));
    return true;
}

void release_block(const ClusterBlock& block) { std::free(block.storage); }
#endif

// Unbacked storage for count clusters, or the null block when none or more than this target can
// address are asked.
ClusterBlock reserve_clusters(uint64_t count) {
    if (count == 0 || count > MAX_ADDRESSABLE_CLUSTERS) return {};
    return reserve_block(count);
}

// Makes the block the table's storage; whatever storage the table had is released.
void adopt(TranspositionTable& t, const ClusterBlock& block) {
    release_block({t.storage, t.storage_bytes, t.clusters, t.cluster_count});
    t.storage = block.storage;
    t.storage_bytes = block.bytes;
    t.clusters = block.clusters;
    t.cluster_count = block.count;
}

// Backs the reserved block and makes it the table's storage, whose old storage must already be
// released; false, the block released and the table left without storage, when its pages cannot be had.
bool install(TranspositionTable& t, const ClusterBlock& block) {
    if (!block.storage) return false;
    if (!back_block(block)) {
        release_block(block);
        return false;
    }
    adopt(t, block);  // backed storage is zeroed: the table is clear
    return true;
}

// True when the key agrees with the entry in bits 2 to 63.
bool key_matches(const TTEntry& e, uint64_t key) { return ((key ^ e.key_bound) & ~uint64_t(3)) == 0; }

}  // namespace

uint64_t tt_cluster_count_for(uint64_t bytes) {
    uint64_t n = bytes / CLUSTER_BYTES;
    if (n == 0) return 1;
    return uint64_t(1) << msb(n);
}

TranspositionTable::~TranspositionTable() {
    adopt(*this, ClusterBlock{});  // releases the storage and leaves no clusters
    generation = 0;
}

bool TranspositionTable::resize(uint64_t bytes) {
    const uint64_t wanted = tt_cluster_count_for(bytes);
    generation = 0;
    if (clusters && wanted == cluster_count) {  // the same size: the pages stay, emptied
        clear();
        return true;
    }
    const ClusterBlock fresh = reserve_clusters(wanted);
    if (!fresh.storage && clusters) {  // no room for the new size: the old table stays, emptied
        clear();
        return false;
    }
    adopt(*this, ClusterBlock{});  // the old table's pages go before the new one's are backed
    if (install(*this, fresh)) return true;
    for (uint64_t count = wanted / 2; count >= 1 && !clusters; count /= 2) install(*this, reserve_clusters(count));
    return false;
}

void TranspositionTable::clear() {
    if (clusters) std::memset(static_cast<void*>(clusters), 0, size_t(cluster_count * CLUSTER_BYTES));
    generation = 0;
}

void TranspositionTable::new_search() { generation = uint8_t(generation + 1); }

TTEntry* TranspositionTable::probe(uint64_t key) const {
    if (cluster_count == 0) return nullptr;
    TTEntry* slot = clusters[key & (cluster_count - 1)].entry;
    for (int i = 0; i < 4; ++i)
        if (key_matches(slot[i], key)) return &slot[i];
    return nullptr;
}

void TranspositionTable::store(uint64_t key, Bound bound, int depth, int score, int eval, Move move) {
    if (cluster_count == 0) return;
    TTEntry* slot = clusters[key & (cluster_count - 1)].entry;

    TTEntry* chosen = nullptr;
    for (int i = 0; i < 4; ++i) {
        if (slot[i].key_bound == 0 || key_matches(slot[i], key)) {
            chosen = &slot[i];
            if (move == 0) move = chosen->move;
            break;
        }
    }
    if (!chosen) {
        // The candidate's own bound is never examined, only its generation and depth.
        chosen = &slot[0];
        for (int i = 1; i < 4; ++i) {
            const TTEntry& e = slot[i];
            int s = (chosen->generation == generation ? 2 : 0) -
                    (e.generation == generation || e.bound() == BOUND_EXACT ? 2 : 0) +
                    (e.depth < chosen->depth ? 1 : 0);
            if (s > 0) chosen = &slot[i];
        }
    }

    chosen->generation = generation;
    chosen->depth = int8_t(std::clamp<int>(depth, INT8_MIN, INT8_MAX));
    chosen->score = int16_t(std::clamp<int>(score, INT16_MIN, INT16_MAX));
    chosen->eval = int16_t(std::clamp<int>(eval, INT16_MIN, INT16_MAX));
    chosen->key_bound = (key & ~uint64_t(3)) | uint64_t(bound);
    chosen->move = move;
}

int score_to_tt(int score, int ply) {
    if (score > MATE_BOUND) return score + ply;
    if (score < -MATE_BOUND) return score - ply;
    return score;
}

int score_from_tt(int stored, int ply) {
    if (stored > MATE_BOUND) return stored - ply;
    if (stored < -MATE_BOUND) return stored + ply;
    return stored;
}
