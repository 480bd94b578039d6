// Fuzz target: the FEN reader and the position check. Any text may be read; text the check
// accepts must give a position that writes back to the same FEN, whose legal moves play and
// take back cleanly, and that a short search leaves as it found it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "board/movegen.h"
#include "board/notation.h"
#include "board/position.h"
#include "fuzz/fuzz_util.h"
#include "fuzz/position_checks.h"
#include "search/search.h"
#include "search/tt.h"

namespace {
Position POS;
Position COPY;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_setup();
    TT.resize(1 << 20);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    POS.set_fen(text);
    if (!POS.validate().empty()) return 0;

    const std::string fen = POS.get_fen();
    COPY.set_fen(fen);
    fuzz_require(COPY.validate().empty(), "the written FEN is accepted again", fen);
    fuzz_require(COPY.get_fen() == fen, "the written FEN reads back to itself", fen);
    fuzz_require(COPY.full_key() == POS.full_key(), "the written FEN gives the same key", fen);
    check_position(POS, fen);

    // A depth-1 search (under a node cap) returns a legal move or none, and restores the position.
    SearchLimits limits;
    limits.depth = 1;
    limits.nodes = 4096;
    const Move best = search_driver(POS, limits).best;
    fuzz_require(POS.get_fen() == fen && POS.key_ok(), "the search leaves the position as it found it", fen);
    fuzz_require(best == 0 || is_legal(POS, best), "the search returns a legal move",
                 fen + " / " + move_to_string(best));
    return 0;
}
