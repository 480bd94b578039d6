// The start-up set-up of the tables.
#include "board/tables.h"

#include "board/bitboard.h"
#include "board/psq.h"

void init_tables() {
    init_bitboards();
    init_psq();
    init_distance();
}
