// Program entry: fills the tables, then dispatches on the command line.
#include "board/bitboard.h"
#include "board/psq.h"

int main(int, char**) {
    init_bitboards();
    init_psq();
    init_distance();
    return 0;
}
