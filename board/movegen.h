// Legal move generation in a fixed order, which decides move-ordering ties and node counts.
// Every generator writes from out on and returns the end of what it wrote; lists hold MAX_MOVES.
#pragma once

#include "board/position.h"

// Every legal move of the side to move (the evasions when in check).
Move* gen_legal_moves(const Position& pos, Move* out);
// GEN_ALL: the legal moves. Otherwise captures and queen promotions, and for GEN_CAPTURES_CHECKS the quiet checks
// after them; these two need a side to move that is not in check.
Move* gen_moves(const Position& pos, GenMode mode, Move* out);
// True when m is one of the side to move's legal moves; never for 0 (a move from a1 to a1).
bool is_legal(const Position& pos, Move m);
