// Included by every test program: fills the engine's start-up tables (attack tables and keys,
// piece-square table, distances) during static initialisation, before any test runs.
#pragma once

#include "board/tables.h"

// True once the tables are filled. Reading it makes sure they are filled before the reading test
// runs, wherever the implementation places the initialisation.
inline const bool TABLES_READY = (init_tables(), true);
