// The UCI command loop: reads one command line at a time and answers on standard output.
#include "frontend/uci.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>

#include "board/movegen.h"
#include "board/notation.h"
#include "eval/eval.h"
#include "search/tt.h"

const char* const START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

namespace {

// Longest command line kept; the bytes beyond it are read and dropped with the line.
constexpr size_t MAX_LINE_LENGTH = size_t(1) << 20;
// Longest piece of an input word echoed in an "info string" line.
constexpr size_t MAX_ECHO_LENGTH = 32;

// The legal move of pos whose coordinate text is exactly word, or 0.
Move legal_move_with_text(const Position& pos, const std::string& word) {
    const Move m = pos.parse_move(word);
    return is_legal(pos, m) && move_to_string(m) == word ? m : 0;
}

// The word cut to MAX_ECHO_LENGTH, with bytes that are not printable ASCII shown as '?'.
std::string printable(const std::string& word) {
    std::string out = word.substr(0, MAX_ECHO_LENGTH);
    for (char& c : out)
        if (c < 0x20 || c > 0x7e) c = '?';
    if (word.size() > MAX_ECHO_LENGTH) out += "...";
    return out;
}

// Writes text as one "info string" line.
void write_info_string(const std::string& text) { std::cout << "info string " << text << std::endl; }

// True when another word follows on the line (blanks are skipped).
bool value_follows(std::istream& in) {
    in >> std::ws;
    return !in.eof();
}

// The reply to "uci": identity, the two options (the Hash range is the one set_option clamps to),
// "uciok"; flushed once at the end.
void write_uci_block() {
    std::cout << "id name Marrowvane 4.0.1\n"
                 "id author Jorund Alvesk\n"
              << "option name Hash type spin default " << DEFAULT_HASH_MB << " min " << HASH_MB_MIN << " max "
              << HASH_MB_MAX << "\n"
              << "option name Clear Hash type button\n"
                 "uciok"
              << std::endl;
}

// "position": a FEN that fails validation changes nothing; the moves are played up to the
// first word that is not one of the position's legal moves.
void set_position(UciSession& s, std::istream& in) {
    std::string word, fen;
    if (!(in >> word)) return;
    if (word == "startpos") {
        fen = START_FEN;
        in >> word;  // normally "moves"; dropped whatever it is
    } else if (word == "fen") {
        while (in >> word && word != "moves") fen += word + ' ';
    } else {
        return;
    }

    s.scratch.set_fen(fen);
    const std::string reason = s.scratch.validate();
    if (!reason.empty()) {
        write_info_string("position refused: " + reason);
        return;
    }
    s.pos.set_fen(fen);

    while (in >> word) {
        const Move m = legal_move_with_text(s.pos, word);
        if (!m) {
            write_info_string("illegal move " + printable(word) + ", rest of the line dropped");
            return;
        }
        s.pos.play(m);
        s.pos.compact_history();
    }
}

// The move to answer when the driver found none although the root has legal moves: the
// table's move for the root when legal, else the first legal move; 0 without legal moves.
Move fallback_move(const Position& pos) {
    const TTEntry* e = TT.probe(pos.full_key());
    if (e && is_legal(pos, e->move)) return e->move;
    Move list[MAX_MOVES];
    return gen_legal_moves(pos, list) != list ? list[0] : 0;
}

// "go": searches under the limits read from the line and answers "bestmove" with a legal move,
// or "0000" when there is none.
void go(Position& pos, std::istream& in) {
    const SearchLimits limits = parse_go(in, pos.turn);
    Move best = search_driver(pos, limits).best;
    if (!is_legal(pos, best)) best = fallback_move(pos);
    std::cout << "bestmove " << (best ? move_to_string(best) : "0000") << std::endl;
}

// "setoption": "Hash" resizes the table, "Clear Hash" empties it; other names change nothing.
void set_option(std::istream& in) {
    const std::string name = read_option_name(in);
    if (name == "Hash") {
        uint64_t mb;
        if (read_hash_mb(in, mb)) TT.resize(mb * BYTES_PER_MB);
    } else if (name == "ClearHash") {
        TT.clear();
    }
}

// "eval": the diagram, the FEN and the static score from the side to move's view.
void write_eval(const Position& pos) {
    const int score = evaluate(pos);
    print_position(std::cout, pos) << "eval = " << score << std::endl;
}

// Reads one line into line; false at the end of input. A last line without a newline counts.
// A line longer than MAX_LINE_LENGTH is read to its end; too_long is then set and line left empty.
bool read_line(std::istream& in, std::string& line, bool& too_long) {
    line.clear();
    too_long = false;
    std::streambuf* buf = in.rdbuf();
    if (!buf) return false;
    int byte = buf->sbumpc();
    if (byte == EOF) return false;
    for (; byte != EOF && byte != '\n'; byte = buf->sbumpc()) {
        if (line.size() < MAX_LINE_LENGTH)
            line.push_back(char(byte));
        else
            too_long = true;
    }
    if (too_long) line.clear();
    return true;
}

}  // namespace

UciSession::UciSession() {
    pos.set_fen(START_FEN);
    TT.resize(DEFAULT_HASH_MB * BYTES_PER_MB);
}

bool UciSession::handle_line(const std::string& line) {
    std::istringstream in(line);
    std::string command;
    if (!(in >> command)) return true;
    if (command == "quit") return false;

    if (command == "uci")
        write_uci_block();
    else if (command == "ucinewgame")
        TT.clear();
    else if (command == "position")
        set_position(*this, in);
    else if (command == "go")
        go(pos, in);
    else if (command == "isready")
        std::cout << "readyok" << std::endl;
    else if (command == "setoption")
        set_option(in);
    else if (command == "eval")
        write_eval(pos);
    return true;
}

SearchLimits parse_go(std::istream& in, Colour side) {
    SearchLimits limits;
    const struct {
        const char* key;
        int* field;
    } INT_KEYS[] = {
        {side == WHITE ? "wtime" : "btime", &limits.time},
        {side == WHITE ? "winc" : "binc", &limits.inc},
        {"movestogo", &limits.movestogo},
        {"movetime", &limits.movetime},
        {"depth", &limits.depth},
    };
    bool clock_given = false;
    std::string word;
    while (in >> word) {
        int* field = nullptr;
        for (const auto& k : INT_KEYS)
            if (word == k.key) field = k.field;
        if (!field && word != "nodes") continue;
        if (!value_follows(in)) break;
        if (field == &limits.time) clock_given = true;
        const bool read = field ? bool(in >> *field) : bool(in >> limits.nodes);
        if (!read) break;
    }
    // A clock that has run out still limits the search, to the smallest budget.
    if (clock_given && limits.time <= 0 && limits.inc <= 0) limits.time = 1;
    return limits;
}

SearchLimits parse_go(const std::string& words, Colour side) {
    std::istringstream in(words);
    return parse_go(in, side);
}

std::string read_option_name(std::istream& in) {
    std::string word, name;
    if (!(in >> word) || word != "name") return "";
    while (in >> word && word != "value") name += word;
    return name;
}

bool read_hash_mb(std::istream& in, uint64_t& mb) {
    long long n = 0;
    if (!value_follows(in)) return false;
    if (!(in >> n) && n == 0) return false;  // not a number (overflow leaves the limit, not 0)
    mb = uint64_t(std::clamp<long long>(n, HASH_MB_MIN, HASH_MB_MAX));
    return true;
}

void uci_loop() {
    auto session = std::make_unique<UciSession>();
    std::string line;
    bool too_long;
    while (read_line(std::cin, line, too_long)) {
        if (too_long) {
            write_info_string("line too long, ignored");
            continue;
        }
        if (!session->handle_line(line)) break;
    }
}
