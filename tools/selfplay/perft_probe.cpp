// Leaf counts of the engine's own perft for positions read from standard input, one line
// "DEPTH FEN" each; writes one count a line ("refused" when the position check refuses the FEN).
// stress.js compares the counts with those of chess.js. The CMake target perft_probe, outside the
// default build.
#include <iostream>
#include <sstream>
#include <string>

#include "board/position.h"
#include "board/tables.h"
#include "frontend/perft.h"

int main() {
    init_tables();
    static Position pos;  // its stack of per-ply records is large
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        int depth = 0;
        std::string fen;
        in >> depth;
        std::getline(in >> std::ws, fen);
        pos.set_fen(fen);
        if (depth < 1 || !pos.validate().empty()) {
            std::cout << "refused" << std::endl;
            continue;
        }
        // Ply 1: the count alone, without the root-move lines that ply 0 writes.
        std::cout << perft(pos, depth, 1) << std::endl;
    }
    return 0;
}
