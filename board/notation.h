// Text forms of squares, moves and the board.
#pragma once

#include <iosfwd>
#include <string>

#include "board/position.h"

// [colour]: "PNBRQK" and "pnbrqk", indexed by piece type.
extern const std::string PIECE_LABEL[2];

// Two-character text of a square 0..63, a1..h8.
std::string square_to_string(Square s);
// Coordinate text of a move (e2e4, e7e8q, e1g1); the promotion letter is lower case.
std::string move_to_string(Move m);
// Writes the board diagram, rank 8 first, then the FEN line, flushing each line; returns the stream.
std::ostream& print_position(std::ostream& out, const Position& pos);
