#pragma once

#include "board/bitboard.h"
#include "board/psq.h"

inline const bool TABLES_READY = (init_bitboards(), init_psq(), init_distance(), true);
