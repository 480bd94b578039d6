// The transposition table: clusters of four 16-byte entries, one process-wide instance TT.
#pragma once

#include "board/types.h"

enum Bound : int { BOUND_EXACT = 0, BOUND_UPPER = 1, BOUND_LOWER = 2 };

struct TTEntry {
    uint64_t key_bound;  // (key & ~3) | bound; 0 marks an empty slot
    uint8_t generation;
    int8_t depth;
    int16_t score;  // relative to the storing node (score_to_tt)
    int16_t eval;
    uint16_t move;

    Bound bound() const { return Bound(key_bound & 3); }
};
static_assert(sizeof(TTEntry) == 16, "a cluster of four entries must fill 64 bytes");

struct TTCluster {
    TTEntry entry[4];
};

struct TranspositionTable {
    uint64_t cluster_count = 0;
    uint8_t generation = 0;
    TTCluster* clusters = nullptr;  // cache-line aligned, inside storage
    void* storage = nullptr;        // the allocated block that holds the clusters
    uint64_t storage_bytes = 0;     // that block's length, which releasing a mapping needs

    TranspositionTable() = default;
    TranspositionTable(const TranspositionTable&) = delete;
    TranspositionTable& operator=(const TranspositionTable&) = delete;
    ~TranspositionTable();

    // Sizes the table to the largest power of two of clusters within bytes (at least one) and clears
    // it; every page of the storage is backed before it returns, so that no search pays for the
    // table's first touch. A size of the current cluster count keeps the storage and clears it. Else
    // the new storage is reserved, the old released, and only then the new backed: the two tables
    // are never resident at once. Returns false when that storage could not be obtained: the table
    // then keeps its previous storage, cleared, when the new could not even be reserved; when its
    // pages could not be backed (the old already gone), or the table had no storage, it takes the
    // largest smaller size it can get.
    bool resize(uint64_t bytes);
    // Zeroes every entry and the generation; the storage and its pages stay.
    void clear();
    // Starts a new search generation (wraps from 255 to 0).
    void new_search();
    // The first entry of the key's cluster (slot 0 to 3) that matches the key; nullptr when none
    // does or the table holds no storage.
    TTEntry* probe(uint64_t key) const;
    // Asks the processor to start loading the key's cluster; changes nothing. Called as soon
    // as a child's key is known, so that the child's probe finds the line in cache.
    void prefetch(uint64_t key) const {
#if defined(__GNUC__)
        if (clusters) __builtin_prefetch(clusters + (key & (cluster_count - 1)));
#else
        (void)key;
#endif
    }
    // Writes the key's entry, score already in stored form: into the first empty or matching slot
    // of its cluster (keeping that slot's move when move is 0), else over the slot the sequential
    // replacement rule picks. Depth, score and eval are saturated to their field ranges.
    void store(uint64_t key, Bound bound, int depth, int score, int eval, Move move);
};

extern TranspositionTable TT;

// Clusters a table of the given byte count holds: the largest power of two not above
// bytes / 64, at least 1.
uint64_t tt_cluster_count_for(uint64_t bytes);

// Score to store at distance ply from the root (mate scores made node-relative).
int score_to_tt(int score, int ply);
// Score read from an entry at distance ply from the root.
int score_from_tt(int stored, int ply);
