// Program entry: fills the tables, then runs the bench, the perft suite or the UCI loop.
#include <cstring>

#include "board/tables.h"
#include "frontend/bench.h"
#include "frontend/perft.h"
#include "frontend/uci.h"

// Exit status: 0, except 1 when the perft suite finds a wrong count.
int main(int argc, char** argv) {
    init_tables();

    if (argc == 3) {
        if (std::strcmp(argv[1], "bench") == 0) {
            bench(read_bench_depth(argv[2]));
            return 0;
        }
        if (std::strcmp(argv[1], "perft") == 0) return test_perft() ? 0 : 1;
        return 0;
    }
    uci_loop();
    return 0;
}
