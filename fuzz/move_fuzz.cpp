// Fuzz target: the move reader. The first input line is FEN text (the start position when the
// check refuses it); every word after it is read as a move in the position reached so far. A
// word that is one of the legal moves' texts must read as that move; a word that reads as a
// legal move is played (the history trimmed as a game does) and the position checked again.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>

#include "board/movegen.h"
#include "board/notation.h"
#include "board/position.h"
#include "frontend/uci.h"
#include "fuzz/fuzz_util.h"
#include "fuzz/position_checks.h"

namespace {
Position POS;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_setup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t nl = input.find('\n');
    POS.set_fen(input.substr(0, nl));
    if (!POS.validate().empty()) POS.set_fen(START_FEN);
    if (nl == std::string::npos) return 0;

    size_t i = nl + 1;
    int checked = 0;
    while (i < input.size()) {
        while (i < input.size() && std::isspace(static_cast<unsigned char>(input[i]))) ++i;
        size_t j = i;
        while (j < input.size() && !std::isspace(static_cast<unsigned char>(input[j]))) ++j;
        if (j == i) break;
        const std::string word = input.substr(i, j - i);
        i = j;

        const Move m = POS.parse_move(word);
        Move legal[MAX_MOVES];
        Move* end = gen_legal_moves(POS, legal);
        for (Move* p = legal; p != end; ++p)
            if (move_to_string(*p) == word)
                fuzz_require(m == *p, "the text of a legal move reads as that move", POS.get_fen() + " / " + word);
        if (!is_legal(POS, m)) continue;
        POS.play(m);
        POS.compact_history();
        // The full check replays every move; keep it to the first few positions of a long line.
        if (checked++ < 8)
            check_position(POS, POS.get_fen());
        else
            fuzz_require(POS.key_ok() && POS.psq_ok(), "keys and sums after a game move", POS.get_fen() + " / " + word);
    }
    return 0;
}
