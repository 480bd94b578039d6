// The UCI command loop.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "board/position.h"
#include "search/search.h"

// FEN text of the start position of a game ("position startpos").
extern const char* const START_FEN;
// Size of the transposition table in megabytes at start-up and for the bench.
constexpr int DEFAULT_HASH_MB = 32;
// Range of the "Hash" option in megabytes; values outside it are clamped.
constexpr int HASH_MB_MIN = 1;
constexpr int HASH_MB_MAX = 8192;
// Bytes in one megabyte of the "Hash" option.
constexpr uint64_t BYTES_PER_MB = uint64_t(1) << 20;

// The state of one interactive session: the game position and a scratch board for checking
// FEN text before it is accepted. About half a megabyte: keep it static or on the heap.
struct UciSession {
    Position pos;
    Position scratch;

    // Sets the start position and gives TT its default size.
    UciSession();
    // Runs one command line, writing its replies to standard output; false when it was "quit".
    bool handle_line(const std::string& line);
};

// The "go" limits read from the words after "go", for the side to move: the other side's clock
// keys are passed over, a key whose word is not a number reads 0 and ends the words, a key at the
// end leaves its field.
SearchLimits parse_go(std::istream& words, Colour side);
// The same, read from text.
SearchLimits parse_go(const std::string& words, Colour side);
// Reads the option name from the words after "setoption": "name", then the words up to "value" or
// the end, joined without blanks ("Clear Hash" is "ClearHash"); "" when the first word is not
// "name". The value's words are left to read.
std::string read_option_name(std::istream& words);
// Reads the "Hash" value in megabytes, clamped to HASH_MB_MIN..HASH_MB_MAX (a number too large for
// 64 bits reads as the maximum); false when it is not a number.
bool read_hash_mb(std::istream& words, uint64_t& mb);

// Reads commands from standard input until "quit" or the end of input.
void uci_loop();
