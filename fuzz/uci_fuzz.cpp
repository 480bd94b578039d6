// Fuzz target: the UCI session's line handler. Each input is a session of lines (split at '\n',
// so carriage returns, NUL and every other byte reach the handler) run on one persistent session
// after "position startpos" and "ucinewgame" reset it. After every line the replies must be lines
// the command may write ("bestmove" with a legal move, or "0000" exactly when there is none), and
// the session's position must still be consistent and playable.
//
// Two kinds of line are tamed so that every input stays fast; all others pass unchanged:
//  - "go": the words are read with parse_go as the session would; the line is passed on when its
//    search is bounded by a node limit of at most 2000 or a depth limit of at most 1 (negative
//    depths included), and is replaced by "go depth 1" otherwise (a clock or "go infinite" search
//    would run for seconds or without end, which is what those commands ask for).
//  - "setoption" naming Hash: the name and the value are read with read_option_name and
//    read_hash_mb as the session would; a size above 4 MB is lowered to 4 MB, since clearing a
//    table of gigabytes per input would stall the fuzzer.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "board/movegen.h"
#include "board/notation.h"
#include "frontend/uci.h"
#include "fuzz/fuzz_util.h"
#include "tests/text_util.h"

namespace {

UciSession* SESSION = nullptr;
std::stringbuf REPLIES;  // standard output of the session, read after each line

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
        uint64_t mb = 0;
        if (read_option_name(words) == "Hash" && read_hash_mb(words, mb) && mb > 4)
            return "setoption name Hash value 4";
    }
    return line;
}

bool starts_with(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// True for a line of the board diagram: eight pairs of a blank and a square character.
bool is_diagram_line(const std::string& s) {
    if (s.size() != 16) return false;
    for (size_t i = 0; i < 16; i += 2)
        if (s[i] != ' ' || std::string(".*PNBRQKpnbrqk").find(s[i + 1]) == std::string::npos) return false;
    return true;
}

// Checks the replies to one command line; "info string" lines may stand anywhere.
void check_replies(const std::string& line, const std::string& text) {
    const std::string context = "line: " + line.substr(0, 200) + "\nreplies:\n" + text.substr(0, 2000);
    fuzz_require(text.empty() || text.back() == '\n', "every reply line ends with a newline", context);
    std::vector<std::string> replies;
    for (const std::string& l : split_lines(text))
        if (!starts_with(l, "info string ")) replies.push_back(l);
    std::istringstream words(line);
    std::string cmd;
    words >> cmd;

    if (cmd == "uci") {
        const std::vector<std::string> block = {"id name Marrowvane 4.0.1", "id author Jorund Alvesk",
                                                "option name Hash type spin default 32 min 1 max 8192",
                                                "option name Clear Hash type button", "uciok"};
        fuzz_require(replies == block, "\"uci\" writes its five lines", context);
    } else if (cmd == "isready") {
        fuzz_require(replies == std::vector<std::string>{"readyok"}, "\"isready\" writes readyok", context);
    } else if (cmd == "go") {
        fuzz_require(!replies.empty() && starts_with(replies.back(), "bestmove "), "\"go\" ends with bestmove",
                     context);
        for (size_t i = 0; i + 1 < replies.size(); ++i)
            fuzz_require(starts_with(replies[i], "info score cp "), "\"go\" writes progress lines before bestmove",
                         context);
        const std::string move = replies.back().substr(9);
        Move legal[MAX_MOVES];
        Move* end = gen_legal_moves(SESSION->pos, legal);
        bool found = false;
        for (Move* p = legal; p != end; ++p) found = found || move_to_string(*p) == move;
        fuzz_require(found || (end == legal && move == "0000"), "bestmove is legal, or 0000 without legal moves",
                     context);
    } else if (cmd == "eval") {
        fuzz_require(replies.size() == 10, "\"eval\" writes the diagram, the FEN and the score", context);
        for (size_t i = 0; i < 8; ++i) fuzz_require(is_diagram_line(replies[i]), "a diagram line", context);
        fuzz_require(replies[8] == SESSION->pos.get_fen(), "the diagram's FEN is the position's", context);
        fuzz_require(starts_with(replies[9], "eval = "), "the score line", context);
    } else {
        fuzz_require(replies.empty(), "no reply but \"info string\" lines", context);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_setup();
    std::cout.rdbuf(&REPLIES);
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
        const std::string line = tame(input.substr(start, nl - start));
        REPLIES.str("");
        const bool more = SESSION->handle_line(line);
        check_replies(line, REPLIES.str());
        Position& pos = SESSION->pos;
        fuzz_require(pos.key_ok() && pos.psq_ok() && pos.validate().empty(),
                     "the session's position stays consistent and playable", line.substr(0, 200));
        if (!more) break;
        start = nl + 1;
    }
    return 0;
}
