// Transposition table: sizing, slot choice on store, probing, generations and mate-score conversion.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "search/tt.h"

#if defined(__linux__)
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <vector>
#endif

#if defined(__SANITIZE_ADDRESS__)
// GCC defines __SANITIZE_ADDRESS__, while Clang is asked through __has_feature. That question sits
// in a nested #if because a preprocessor without __has_feature could not parse the call.
#define MARROWVANE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MARROWVANE_ASAN 1
#endif
#endif

#if defined(MARROWVANE_ASAN)
// AddressSanitizer aborts on an allocation beyond its limit unless told to return null,
// which is what the table's failure path needs to see.
extern "C" __attribute__((used, visibility("default"))) const char* __asan_default_options() {
    // The sanitizer runtime finds this function by its C name at start-up, hence the C linkage and
    // the attributes that keep the symbol from being dropped or hidden.
    return "allocator_may_return_null=1";
}
#endif

namespace {

// 64 bits wide, so products such as 8192 * MB (2^33) do not overflow int.
constexpr uint64_t MB = 1048576;

// A key with distinct upper bits for each i; all such keys share cluster 0 of a small table.
uint64_t key_of(int i) { return (uint64_t(i) + 1) << 40 | (uint64_t(i) << 20); }

// ---------------------------------------------------------------- sizes

struct SizeCase {
    uint64_t bytes;
    uint64_t clusters;
};

// A cluster takes 64 bytes. 100 MB holds 1638400 whole clusters, which rounds down to 2^20 =
// 1048576; 192 bytes hold three, which rounds down to two. Below 64 bytes the count is still 1,
// and UINT64_MAX gives 2^58 - 1 whole clusters, hence 2^57.
TEST(TtSize, ClusterCountIsLargestPowerOfTwoWithinBytes) {
    const SizeCase cases[] = {
        {0, 1},
        {63, 1},
        {64, 1},
        {127, 1},
        {128, 2},
        {191, 2},
        {192, 2},
        {256, 4},
        {MB, 16384},
        {32 * MB, 524288},
        {100 * MB, 1048576},
        {8192 * MB, 134217728},
        {UINT64_MAX, uint64_t(1) << 57},
    };
    for (const SizeCase& c : cases) EXPECT_EQ(tt_cluster_count_for(c.bytes), c.clusters) << c.bytes << " bytes";
}

TEST(TtSize, ResizeHoldsThatManyAlignedClustersAndStartsEmpty) {
    // clang-format off
    const SizeCase cases[] = {
        {0, 1}, {63, 1}, {64, 1}, {127, 1}, {128, 2}, {MB, 16384}, {2 * MB - 1, 16384}, {2 * MB, 32768},
        {32 * MB, 524288}, {100 * MB, 1048576},
    };
    // clang-format on
    TranspositionTable t;
    for (const SizeCase& c : cases) {
        t.store(key_of(7), BOUND_LOWER, 3, 10, 20, 300);  // dropped by the resize (no-op before the first)
        t.new_search();
        EXPECT_TRUE(t.resize(c.bytes)) << c.bytes;
        EXPECT_EQ(t.cluster_count, c.clusters) << c.bytes;
        ASSERT_NE(t.clusters, nullptr);
        // A cluster is one cache line: a probe must not straddle two.
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(t.clusters) % 64, 0u) << c.bytes;
#if defined(__linux__)
        // A table of a huge page or more starts on one, or the kernel cannot back its first pages.
        if (c.clusters * 64 >= 2 * MB) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(t.clusters) % (2 * MB), 0u) << c.bytes;
        }
#endif
        EXPECT_EQ(t.generation, 0);
        EXPECT_EQ(t.probe(key_of(7)), nullptr) << c.bytes;
        // The last cluster is part of the storage.
        const uint64_t last = c.clusters - 1;
        t.store(last | key_of(1), BOUND_EXACT, 1, 2, 3, 4);
        ASSERT_NE(t.probe(last | key_of(1)), nullptr);
        EXPECT_EQ(t.probe(last | key_of(1)), &t.clusters[last].entry[0]);
    }
}

// A Hash setting that gives the current cluster count, sent again by a GUI, costs only a clear:
// the same storage, emptied, at generation 0.
TEST(TtSize, SameClusterCountKeepsTheStorageAndEmptiesIt) {
    const struct { uint64_t first, again; } cases[] = {{64, 127}, {MB, MB}, {MB, 2 * MB - 1}, {32 * MB, 32 * MB + 64}};
    for (const auto& c : cases) {
        TranspositionTable t;
        ASSERT_TRUE(t.resize(c.first));
        const TTCluster* clusters = t.clusters;
        const void* storage = t.storage;
        const uint64_t count = t.cluster_count;
        t.store(key_of(5), BOUND_EXACT, 6, 7, 8, 9);
        t.new_search();
        EXPECT_TRUE(t.resize(c.again)) << c.again;
        EXPECT_EQ(t.clusters, clusters) << c.again;
        EXPECT_EQ(t.storage, storage) << c.again;
        EXPECT_EQ(t.cluster_count, count) << c.again;
        EXPECT_EQ(t.generation, 0) << c.again;
        EXPECT_EQ(t.probe(key_of(5)), nullptr) << c.again;
    }
}

TEST(TtSize, TableWithoutStorageFindsNothingAndIgnoresStores) {
    TranspositionTable t;
    EXPECT_EQ(t.cluster_count, 0u);
    t.store(key_of(1), BOUND_EXACT, 5, 6, 7, 8);
    EXPECT_EQ(t.probe(key_of(1)), nullptr);
    // Key 0 would match an empty slot if there were one, so a null result shows that no slot was
    // looked at.
    EXPECT_EQ(t.probe(0), nullptr);
}

// ---------------------------------------------------------------- failed allocation

TEST(TtAllocation, AbsurdSizeKeepsThePreviousStorageCleared) {
    // These ask for 2^56 and 2^57 clusters, that is 2^62 and 2^63 bytes, more than any address
    // space in use can supply.
    const uint64_t absurd[] = {uint64_t(1) << 62, UINT64_MAX};
    TranspositionTable t;
    ASSERT_TRUE(t.resize(MB));
    for (uint64_t bytes : absurd) {
        t.store(key_of(2), BOUND_UPPER, 4, 5, 6, 7);
        t.new_search();
        EXPECT_FALSE(t.resize(bytes)) << bytes;
        // Still the count of the 1 MB table: 1048576 / 64 = 16384.
        EXPECT_EQ(t.cluster_count, 16384u);
        EXPECT_NE(t.clusters, nullptr);
        EXPECT_EQ(t.generation, 0);
        EXPECT_EQ(t.probe(key_of(2)), nullptr) << "the kept storage is cleared";
        // The kept storage must be usable as well as cleared, so a fresh entry is written and read
        // back.
        t.store(key_of(3), BOUND_LOWER, 9, 10, 11, 12);
        const TTEntry* e = t.probe(key_of(3));
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->depth, 9);
        EXPECT_EQ(e->move, 12);
    }
    // A refused size leaves nothing behind that blocks a later, reasonable one.
    EXPECT_TRUE(t.resize(2 * MB));
    EXPECT_EQ(t.cluster_count, 32768u);
}

// Runs body in a child process whose address space is capped at limit bytes; true when the
// body returned true there. Not available under AddressSanitizer, whose shadow memory alone
// exceeds any such cap.
#if defined(__linux__) && !defined(MARROWVANE_ASAN)
template <typename Body>
[[noreturn]] void run_capped(uint64_t limit, Body body) {
    // Soft and hard limit are both set, and they bind only the process that calls this, which is
    // why it has to run in a child.
    rlimit r{rlim_t(limit), rlim_t(limit)};
    // Exit code 2 tells a cap that could not be set from a body that returned false, which exits
    // with 1. _Exit ends the child without running static destructors or exit handlers inherited
    // from the test program.
    if (setrlimit(RLIMIT_AS, &r) != 0) std::_Exit(2);
    std::_Exit(body() ? 0 : 1);
}
template <typename Body>
void expect_under_address_limit(uint64_t limit, Body body) {
    // EXPECT_EXIT supplies the child process, so the cap does not touch the remaining tests.
    // Failed expectations inside the child would not reach the parent; the body therefore reports
    // through its return value alone. The empty pattern accepts any error output.
    EXPECT_EXIT(run_capped(limit, body), ::testing::ExitedWithCode(0), "");
}
#define MARROWVANE_ADDRESS_LIMIT 1
#endif

TEST(TtAllocation, UnobtainableSizeUnderMemoryCap) {
#if defined(MARROWVANE_ADDRESS_LIMIT)
    const uint64_t cap = 384 * MB;
    // With storage: a size beyond the cap is refused and the old storage stays.
    expect_under_address_limit(cap, [] {
        TranspositionTable t;
        if (!t.resize(MB)) return false;
        if (t.resize(4096 * MB)) return false;
        t.store(key_of(1), BOUND_EXACT, 3, 4, 5, 6);
        return t.cluster_count == 16384 && t.generation == 0 && t.probe(key_of(1)) != nullptr;
    });
    // Without storage: the largest power of two that can be obtained, at least one cluster.
    expect_under_address_limit(cap, [cap] {
        TranspositionTable t;
        // False means that the requested size was not obtained, not that the table is empty: with
        // no earlier storage to fall back on, resize still leaves a smaller table.
        if (t.resize(uint64_t(1) << 62)) return false;
        const uint64_t n = t.cluster_count;
        // n & (n - 1) is zero only for a power of two (or zero, excluded first). The size must
        // reach cap / 4 = 96 MB, so a 64 MB table is too small and 128 MB is the least that
        // passes.
        if (n == 0 || (n & (n - 1)) != 0 || n * 64 < cap / 4) return false;
        t.store((n - 1) | key_of(1), BOUND_EXACT, 3, 4, 5, 6);
        if (t.probe((n - 1) | key_of(1)) != &t.clusters[n - 1].entry[0]) return false;
        // Once that storage is released, twice as many clusters still cannot be obtained.
        if (!t.resize(MB) || t.cluster_count != 16384) return false;
        // Shows that n was the largest choice: had twice the storage been obtainable, resize
        // should have taken it. The big block is given up first by the resize to 1 MB, otherwise
        // it would count against the cap here.
        void* twice = std::calloc(size_t(2 * n), 64);
        std::free(twice);
        return twice == nullptr;
    });
#else
    GTEST_SKIP() << "needs an address-space cap (Linux, no AddressSanitizer)";
#endif
}

TEST(TtAllocation, ResizingOverAndOverReleasesEachStorage) {
#if defined(MARROWVANE_ADDRESS_LIMIT)
    // Each resize reserves the new table's addresses before it releases the old; a block never
    // released fills the cap within a few rounds.
    expect_under_address_limit(384 * MB, [] {
        TranspositionTable t;
        for (int round = 0; round < 24; ++round) {
            if (!t.resize(round % 2 ? 128 * MB : 64 * MB)) return false;
            if (!t.resize(MB)) return false;
        }
        return t.cluster_count == 16384;
    });
#else
    GTEST_SKIP() << "needs an address-space cap (Linux, no AddressSanitizer)";
#endif
}

#if defined(__linux__)
// The VmFlags line of the mapping in /proc/self/smaps that holds address, or "" when none does.
std::string mapping_flags(const void* address) {
    std::ifstream smaps("/proc/self/smaps");
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        std::uintptr_t lo = 0, hi = 0;
        char dash = 0;
        std::istringstream range(line);
        if (range >> std::hex >> lo >> dash >> hi && dash == '-')
            inside = lo <= at && at < hi;  // a mapping's first line: its address range
        else if (inside && line.compare(0, 8, "VmFlags:") == 0)
            return line;
    }
    return "";
}
#endif

TEST(TtAllocation, LargeTableIsAdvisedAsHugePages) {
#if defined(__linux__)
    if (!std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled")) GTEST_SKIP() << "no transparent huge pages";
    const struct {
        uint64_t bytes;
        bool advised;
    } cases[] = {{MB, false}, {2 * MB, true}, {32 * MB, true}};
    for (const auto& c : cases) {
        TranspositionTable t;
        ASSERT_TRUE(t.resize(c.bytes));
        const std::string flags = mapping_flags(t.clusters) + " ";
        ASSERT_NE(flags, " ") << "no mapping holds the table of " << c.bytes << " bytes";
        EXPECT_EQ(flags.find(" hg ") != std::string::npos, c.advised) << c.bytes << ": " << flags;
        const std::string last = mapping_flags(&t.clusters[t.cluster_count - 1]) + " ";
        EXPECT_EQ(last.find(" hg ") != std::string::npos, c.advised) << c.bytes << " (last cluster): " << last;
    }
#else
    GTEST_SKIP() << "huge-page advice is Linux only";
#endif
}

#if defined(__linux__)
// The pages of the table's storage that are not resident in memory.
uint64_t pages_not_resident(const TranspositionTable& t) {
    const auto page = uint64_t(sysconf(_SC_PAGESIZE));
    const auto first = reinterpret_cast<std::uintptr_t>(t.clusters) / page * page;
    const auto end = reinterpret_cast<std::uintptr_t>(t.clusters + t.cluster_count);
    std::vector<unsigned char> resident((end - first + page - 1) / page);
    if (mincore(reinterpret_cast<void*>(first), size_t(end - first), resident.data()) != 0) return resident.size();
    uint64_t missing = 0;
    for (unsigned char r : resident) missing += (r & 1) ? 0 : 1;
    return missing;
}
#endif

// A page first touched by a search would cost that search its fault, or a huge page's compaction.
TEST(TtAllocation, EveryPageIsBackedWhenResizeReturnsAndStaysAfterClear) {
#if defined(__linux__)
    const uint64_t sizes[] = {64, MB, 3 * MB, 64 * MB};
    for (uint64_t bytes : sizes) {
        TranspositionTable t;
        ASSERT_TRUE(t.resize(bytes));
        EXPECT_EQ(pages_not_resident(t), 0u) << bytes << " bytes, after resize";
        t.clear();
        EXPECT_EQ(pages_not_resident(t), 0u) << bytes << " bytes, after clear";
        EXPECT_FALSE(t.resize(UINT64_MAX));
        EXPECT_EQ(pages_not_resident(t), 0u) << bytes << " bytes, kept after a failed resize";
    }
#else
    GTEST_SKIP() << "page residency is read with mincore, Linux only";
#endif
}

#if defined(__linux__)
// A field of /proc/self/status in bytes (its value is in kB), or 0 when it is missing.
uint64_t status_bytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.compare(0, field.size() + 1, field + ":") == 0)
            return std::stoull(line.substr(field.size() + 1)) * 1024;
    return 0;
}

// Resizes a fresh table through sizes_mb; exits with 0 when peak resident memory rose by no more
// than the largest of them and a small margin, else with 1.
[[noreturn]] void resize_through(std::vector<uint64_t> sizes_mb) {
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from the present
    const uint64_t before = status_bytes("VmHWM");
    TranspositionTable t;
    for (uint64_t mb : sizes_mb)
        if (!t.resize(mb * MB)) std::_Exit(2);
    const uint64_t rise = status_bytes("VmHWM") - before;
    const uint64_t largest = *std::max_element(sizes_mb.begin(), sizes_mb.end()) * MB;
    std::fprintf(stderr, "peak rose by %llu MB\n", static_cast<unsigned long long>(rise / MB));
    std::_Exit(before != 0 && rise <= largest + 16 * MB ? 0 : 1);
}
#endif

// A memory limit that holds one table must hold it through any later Hash setting: the old
// table's pages are released before the new one's are backed.
TEST(TtAllocation, PeakResidentMemoryIsTheLargestTable) {
#if defined(__linux__)
    if (!std::ofstream("/proc/self/clear_refs")) GTEST_SKIP() << "the peak resident memory cannot be reset here";
    EXPECT_EXIT(resize_through({256, 256, 128, 256}), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(resize_through({32, 64, 128, 256}), ::testing::ExitedWithCode(0), "");
#else
    GTEST_SKIP() << "resident memory is read from /proc, Linux only";
#endif
}

// ---------------------------------------------------------------- store and probe

class TtCluster : public ::testing::Test {
protected:
    TranspositionTable t;
    void SetUp() override { ASSERT_TRUE(t.resize(64)); }  // one cluster: every key shares it
    TTEntry* slots() { return t.clusters[0].entry; }
    // The slot holding the key, or -1.
    int slot_of(uint64_t key) {
        for (int i = 0; i < 4; ++i)
            if (((slots()[i].key_bound ^ key) & ~uint64_t(3)) == 0 && slots()[i].key_bound != 0) return i;
        return -1;
    }
};

TEST_F(TtCluster, EmptyClusterFillsSlotsInOrder) {
    // Depths rise from 0 to 3, so slot 0 is the shallowest throughout; the later keys must still
    // take the empty slots rather than replace it.
    for (int i = 0; i < 4; ++i) {
        t.store(key_of(i), BOUND_UPPER, i, 0, 0, Move(100 + i));
        EXPECT_EQ(slot_of(key_of(i)), i);
    }
    for (int i = 0; i < 4; ++i) EXPECT_EQ(t.probe(key_of(i)), &slots()[i]);
}

TEST_F(TtCluster, StoreWritesEveryField) {
    t.new_search();
    t.new_search();
    // The set low key bits must give way to the bound, and the negative values would show a field
    // that lost its sign.
    t.store(key_of(5) | 3, BOUND_LOWER, -3, -31990, -32767, 0x1234);
    const TTEntry& e = slots()[0];
    EXPECT_EQ(e.key_bound, (key_of(5) & ~uint64_t(3)) | BOUND_LOWER);
    EXPECT_EQ(e.bound(), BOUND_LOWER);
    EXPECT_EQ(e.generation, 2);
    EXPECT_EQ(e.depth, -3);
    EXPECT_EQ(e.score, -31990);
    EXPECT_EQ(e.eval, -32767);
    EXPECT_EQ(e.move, 0x1234);
}

TEST_F(TtCluster, ProbeIgnoresTheTwoLowKeyBits) {
    t.store(key_of(1) | 1, BOUND_EXACT, 1, 2, 3, 4);
    // clang-format off
    struct ProbeCase {
        uint64_t key;
        bool found;
    } cases[] = {
        {key_of(1), true},
        {key_of(1) | 1, true},
        {key_of(1) | 2, true},
        {key_of(1) | 3, true},
        {key_of(1) ^ 4, false},
        {key_of(1) ^ (uint64_t(1) << 63), false},
        {key_of(2), false},
    };
    // clang-format on
    for (const ProbeCase& c : cases) EXPECT_EQ(t.probe(c.key) != nullptr, c.found) << std::hex << c.key;
}

TEST_F(TtCluster, SameKeyOverwritesItsSlotAndMoveZeroKeepsTheMove) {
    // Move 0 stands for no move: storing 500 and then 0 keeps 500, while 600 overwrites it.
    struct MoveCase {
        Move first, second, expected;
    } cases[] = {
        {500, 0, 500},
        {500, 600, 600},
        {0, 0, 0},
        {0, 700, 700},
    };
    for (const MoveCase& c : cases) {
        t.clear();
        // Occupies slot 0, so the key under test lands in slot 1 and an update written to the
        // wrong slot would show.
        t.store(key_of(0), BOUND_UPPER, 1, 1, 1, 111);
        t.store(key_of(1), BOUND_UPPER, 2, 10, 20, c.first);
        t.new_search();
        // The differing low bits still name the same key. All fields but the move are taken from
        // this second store, including the new generation.
        t.store(key_of(1) | 2, BOUND_LOWER, 6, -40, -50, c.second);
        EXPECT_EQ(slot_of(key_of(1)), 1);
        const TTEntry& e = slots()[1];
        EXPECT_EQ(e.move, c.expected) << c.first << " then " << c.second;
        EXPECT_EQ(e.bound(), BOUND_LOWER);
        EXPECT_EQ(e.depth, 6);
        EXPECT_EQ(e.score, -40);
        EXPECT_EQ(e.eval, -50);
        EXPECT_EQ(e.generation, 1);
        EXPECT_EQ(slots()[2].key_bound, 0u) << "no second copy of the key";
    }
}

TEST_F(TtCluster, MatchingSlotBehindAnEmptyOneIsNotReused) {
    // Slot 0 empty, the key already in slot 1: the first empty-or-matching slot is slot 0.
    t.store(key_of(0), BOUND_UPPER, 1, 1, 1, 1);
    t.store(key_of(1), BOUND_UPPER, 1, 1, 1, 222);
    // Emptied by hand, as no table operation clears a single slot.
    slots()[0] = TTEntry{};
    // The scan stops at the empty slot 0, so the key is now held twice and the move 222 in slot 1
    // is not carried over.
    t.store(key_of(1), BOUND_EXACT, 4, 5, 6, 0);
    // The bare key is expected with no bound bits added, which relies on BOUND_EXACT being 0.
    EXPECT_EQ(slots()[0].key_bound, key_of(1) & ~uint64_t(3));
    EXPECT_EQ(slots()[0].move, 0) << "move 0 keeps the chosen empty slot's move";
    EXPECT_EQ(slots()[1].move, 222);
}

TEST_F(TtCluster, ValuesBeyondTheFieldsSaturate) {
    // clang-format off
    struct SaturateCase {
        int depth, score, eval;
        int depth_kept, score_kept, eval_kept;
    } cases[] = {
        {127, 32767, -32768, 127, 32767, -32768},
        {-128, -32768, 32767, -128, -32768, 32767},
        {128, 32768, -32769, 127, 32767, -32768},
        {300, 100000, 70000, 127, 32767, 32767},
        {-129, -32769, -100000, -128, -32768, -32768},
        {-1000, 5, -7, -128, 5, -7},
    };
    // clang-format on
    for (const SaturateCase& c : cases) {
        t.store(key_of(3), BOUND_EXACT, c.depth, c.score, c.eval, 9);
        const TTEntry* e = t.probe(key_of(3));
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->depth, c.depth_kept) << c.depth;
        EXPECT_EQ(e->score, c.score_kept) << c.score;
        EXPECT_EQ(e->eval, c.eval_kept) << c.eval;
    }
}

TEST_F(TtCluster, ClearEmptiesEveryEntryAndTheGeneration) {
    for (int i = 0; i < 4; ++i) t.store(key_of(i), BOUND_EXACT, i, i, i, Move(i + 1));
    t.new_search();
    t.clear();
    EXPECT_EQ(t.generation, 0);
    EXPECT_EQ(t.cluster_count, 1u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(t.probe(key_of(i)), nullptr);
        const TTEntry& e = slots()[i];
        // The OR is zero only if every field is zero, so one comparison covers the whole entry.
        EXPECT_EQ(e.key_bound | e.generation | e.depth | e.score | e.eval | e.move, 0u);
    }
    // An empty slot is not skipped: a key whose bits 2 to 63 are all zero matches it.
    EXPECT_EQ(t.probe(2), &slots()[0]);
}

// ---------------------------------------------------------------- replacement rule

struct SlotLayout {
    bool current;  // written in the current generation
    Bound bound;
    int depth;
};

struct ReplaceCase {
    const char* name;
    SlotLayout slots[4];
    // Index of the slot the new entry must overwrite.
    int lost;
};

TEST_F(TtCluster, FullClusterLosesTheSlotOfTheSequentialRule) {
    // clang-format off
    const ReplaceCase cases[] = {
        {"all current: shallowest",
         {{true, BOUND_EXACT, 5}, {true, BOUND_UPPER, 3}, {true, BOUND_LOWER, 3}, {true, BOUND_EXACT, 7}}, 1},
        {"all current, equal depths: first",
         {{true, BOUND_UPPER, 4}, {true, BOUND_UPPER, 4}, {true, BOUND_UPPER, 4}, {true, BOUND_UPPER, 4}}, 0},
        {"current 0,1; earlier non-exact 2,3",
         {{true, BOUND_EXACT, 2}, {true, BOUND_EXACT, 2}, {false, BOUND_UPPER, 6}, {false, BOUND_LOWER, 8}}, 2},
        {"current 0,1; earlier non-exact 2,3 with 3 shallower",
         {{true, BOUND_EXACT, 2}, {true, BOUND_EXACT, 2}, {false, BOUND_UPPER, 6}, {false, BOUND_LOWER, 4}}, 3},
        {"all earlier exact: slot 0",
         {{false, BOUND_EXACT, 9}, {false, BOUND_EXACT, 1}, {false, BOUND_EXACT, 2}, {false, BOUND_EXACT, 3}}, 0},
        {"earlier exact 5, earlier non-exact 9, current deeper",
         {{false, BOUND_EXACT, 5}, {false, BOUND_UPPER, 9}, {true, BOUND_EXACT, 7}, {true, BOUND_LOWER, 8}}, 0},
        {"all earlier non-exact: shallowest",
         {{false, BOUND_UPPER, 5}, {false, BOUND_LOWER, 3}, {false, BOUND_UPPER, 4}, {false, BOUND_LOWER, 1}}, 3},
        {"earlier first, current shallower behind",
         {{false, BOUND_UPPER, 3}, {true, BOUND_UPPER, 1}, {true, BOUND_LOWER, 1}, {true, BOUND_EXACT, 1}}, 0},
        {"current first, earlier exact: only if shallower (signed depths)",
         {{true, BOUND_UPPER, -1}, {false, BOUND_EXACT, 3}, {false, BOUND_EXACT, -2}, {false, BOUND_EXACT, -2}}, 2},
        {"current first, earlier non-exact deeper still replaced",
         {{true, BOUND_UPPER, 1}, {false, BOUND_LOWER, 20}, {true, BOUND_UPPER, 0}, {true, BOUND_UPPER, 30}}, 1},
    };
    // clang-format on
    for (const ReplaceCase& c : cases) {
        t.clear();
        t.generation = 10;
        for (int i = 0; i < 4; ++i) {
            TTEntry& e = slots()[i];
            e.key_bound = (key_of(i) & ~uint64_t(3)) | c.slots[i].bound;
            e.generation = c.slots[i].current ? 10 : 9;
            e.depth = int8_t(c.slots[i].depth);
            e.move = Move(100 + i);
        }
        t.store(key_of(9), BOUND_UPPER, 2, 33, 44, 0);
        ASSERT_EQ(slot_of(key_of(9)), c.lost) << c.name;
        for (int i = 0; i < 4; ++i) {
            if (i == c.lost) continue;
            EXPECT_EQ(slot_of(key_of(i)), i) << c.name;
        }
        const TTEntry& e = slots()[c.lost];
        EXPECT_EQ(e.move, 0) << c.name << ": a replaced slot takes the given move 0";
        EXPECT_EQ(e.generation, 10);
        EXPECT_EQ(e.depth, 2);
        EXPECT_EQ(e.score, 33);
        EXPECT_EQ(e.eval, 44);
    }
}

TEST_F(TtCluster, ReplacedSlotTakesAGivenMove) {
    // Depths fall from 5 to 2, so slot 3 is the shallowest of four current entries.
    for (int i = 0; i < 4; ++i) t.store(key_of(i), BOUND_UPPER, 5 - i, 0, 0, Move(100 + i));
    // The new depth 1 is below every stored depth and is stored all the same: the rule compares
    // the slots with each other, not with the newcomer.
    t.store(key_of(9), BOUND_EXACT, 1, 0, 0, 4321);
    EXPECT_EQ(slot_of(key_of(9)), 3);
    EXPECT_EQ(slots()[3].move, 4321);
}

// ---------------------------------------------------------------- generations

TEST_F(TtCluster, GenerationWrapsAfter256Searches) {
    for (int start : {0, 1, 200, 255}) {
        t.generation = uint8_t(start);
        // The counter has 8 bits, so 256 steps lead back to the starting value.
        for (int i = 0; i < 256; ++i) t.new_search();
        EXPECT_EQ(t.generation, start);
    }
    t.generation = 255;
    t.new_search();
    EXPECT_EQ(t.generation, 0);
}

TEST_F(TtCluster, EntriesOfGeneration255AreEarlierAfterTheWrap) {
    t.generation = 255;
    // Slot 0 gets depth 1, slots 1 to 3 get depths 5, 6 and 7.
    for (int i = 0; i < 4; ++i) t.store(key_of(i), BOUND_UPPER, i == 0 ? 1 : 4 + i, 0, 0, 1);
    t.new_search();
    // Rewrite slot 0 in the new generation 0; slots 1 to 3 keep generation 255.
    t.store(key_of(0), BOUND_UPPER, 1, 0, 0, 0);
    ASSERT_EQ(slots()[0].generation, 0);
    // Slot 0 is current, so slot 1 displaces it despite being deeper (5 against 1), and the deeper
    // slots 2 and 3 do not displace slot 1. An age test by "less than" would fail here, since 255
    // is greater than 0; only inequality marks the old entries.
    t.store(key_of(9), BOUND_UPPER, 3, 0, 0, 0);
    EXPECT_EQ(slot_of(key_of(9)), 1);
}

// ---------------------------------------------------------------- mate scores

TEST(TtScore, MateScoresAreStoredRelativeToTheNode) {
    // clang-format off
    struct ScoreCase {
        bool to_tt;
        int score, ply, expected;
    } cases[] = {
        {true, 31990, 3, 31993},
        {false, 31993, 5, 31988},
        {true, -31990, 4, -31994},
        {false, -31994, 2, -31992},
        {true, 31871, 9, 31871},
        {false, 31871, 9, 31871},
        {true, -31871, 9, -31871},
        {false, -31871, 9, -31871},
        {true, 31872, 1, 31873},
        {false, -31872, 1, -31871},
        {true, 0, 50, 0},
        {false, -300, 50, -300},
    };
    // clang-format on
    for (const ScoreCase& c : cases) {
        int got = c.to_tt ? score_to_tt(c.score, c.ply) : score_from_tt(c.score, c.ply);
        EXPECT_EQ(got, c.expected) << (c.to_tt ? "to " : "from ") << c.score << " at ply " << c.ply;
    }
}

TEST(TtScore, ConversionRoundTripsAndFitsTheField) {
    for (int ply = 0; ply <= 127; ++ply) {
        // Scores at a node are taken up to MATE - ply, so the stored value reaches MATE at most.
        // Storing only moves a mate score further from zero, so it stays in the shifted range and
        // reading recognises it again.
        for (int score = -(MATE - ply); score <= MATE - ply; ++score) {
            int stored = score_to_tt(score, ply);
            // ASSERT instead of EXPECT ends the test at the first bad score, where the loops would
            // otherwise print a message for each of a great many.
            ASSERT_GE(stored, INT16_MIN);
            ASSERT_LE(stored, INT16_MAX);
            ASSERT_EQ(score_from_tt(stored, ply), score) << score << " at ply " << ply;
        }
    }
}

TEST(TtGlobal, ProcessTableStartsWithoutStorage) {
    // The tests above build their own tables and leave the global TT alone, so this holds in
    // whatever order they run.
    EXPECT_EQ(TT.cluster_count, 0u);
    EXPECT_EQ(TT.clusters, nullptr);
    EXPECT_EQ(TT.generation, 0);
}

}  // namespace
