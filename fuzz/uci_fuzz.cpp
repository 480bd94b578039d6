// Fuzz target: the UCI session's line handler. Each input is a session of lines (split at '\n',
// so carriage returns, NUL and every other byte reach the handler) run on one persistent session
// after "position startpos" and "ucinewgame" reset it.
//
// Two kinds of line are tamed so that every input stays fast; all others pass unchanged:
//  - "go": the words are read with parse_go as the session would; the line is passed on when its
//    search is bounded by a node limit of at most 2000 or a depth limit of at most 1 (negative
//    depths included), and is replaced by "go depth 1" otherwise (a clock or "go infinite" search
//    would run for seconds or without end, which is what those commands ask for).
//  - "setoption" naming Hash: the value is read with read_hash_mb; a size above 4 MB is lowered
//    to 4 MB, since clearing a table of gigabytes per input would stall the fuzzer.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "frontend/uci.h"
#include "fuzz/fuzz_util.h"

namespace {

UciSession* SESSION = nullptr;

// The session's command line after taming (see above).
std::string tame(const std::string& line) {
    std::istringstream words(line);
    std::string cmd;
    if (!(words >> cmd)) return line;
    if (cmd == "go") {
        std::istringstream rest(line.substr(line.find("go") + 2));
        const SearchLimits limits = parse_go(rest, SESSION->pos.turn);
        const bool node_bound = limits.nodes > 0 && limits.nodes <= 2000;
        const bool depth_bound = limits.depth != 0 && limits.depth <= 1;
        return node_bound || depth_bound ? line : std::string("go depth 1");
    }
    if (cmd == "setoption") {
        std::string word;
        if (!(words >> word) || word != "name") return line;
        std::string name;
        while (words >> word && word != "value") name += word;
        if (name != "Hash" || word != "value") return line;
        uint64_t mb = 0;
        if (read_hash_mb(words, mb) && mb > 4) return "setoption name Hash value 4";
    }
    return line;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_setup();
    SESSION = new UciSession();
    SESSION->handle_line("setoption name Hash value 1");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SESSION->handle_line("position startpos");
    SESSION->handle_line("ucinewgame");
    const std::string input(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    while (start <= input.size()) {
        size_t nl = input.find('\n', start);
        if (nl == std::string::npos) nl = input.size();
        if (!SESSION->handle_line(tame(input.substr(start, nl - start)))) break;
        start = nl + 1;
    }
    return 0;
}
