// The one start-up call that fills the engine's tables.
#pragma once

// Fills every table filled at start-up: keys and attack tables, the piece-square table, the
// distances, in that order. Every entry point calls it once before anything else; later calls
// change nothing.
void init_tables();
