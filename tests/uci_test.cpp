// Front end: scripted sessions through the real executable, the command line, the bench, and
// the session's "go" and "setoption" parsing checked directly.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/bench.h"
#include "frontend/uci.h"
#include "search/tt.h"
#include "tests/test_util.h"
#include "tests/text_util.h"

namespace {

using Lines = std::vector<std::string>;

constexpr uint64_t MB = BYTES_PER_MB;

// ---------------------------------------------------------------- running the executable

struct RunResult {
    int status;        // exit status, or -1 when the program did not exit normally
    std::string text;  // everything written to standard output
    Lines lines;       // the output split at newlines
};

// The process id keeps test processes that run side by side apart, and the serial keeps calls
// within one process apart. Only a name is returned; the caller creates the file and removes it.
std::string temp_path(const char* suffix) {
    static int serial = 0;
    return testing::TempDir() + "uci_test_" + std::to_string(getpid()) + "_" + std::to_string(++serial) + suffix;
}

// Runs the engine with the given arguments and standard input; a minute at most.
RunResult run_engine(const std::string& args, const std::string& input) {
    const std::string in_path = temp_path(".in"), out_path = temp_path(".out");
    std::ofstream(in_path, std::ios::binary) << input;
    const std::string command = "timeout 60 '" MARROWVANE_EXE "' " + args + " < '" + in_path + "' > '" + out_path + "'";
    const int raw = std::system(command.c_str());
    RunResult r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.text = read_file(out_path);
    std::remove(in_path.c_str());
    std::remove(out_path.c_str());
    r.lines = split_lines(r.text);
    return r;
}

// A pattern is the exact line, "re:" and a regular expression for the whole line, or "..."
// for any run of lines (none included).
bool line_matches(const std::string& line, const std::string& pattern) {
    // regex_match must cover the whole line, so patterns need no anchors, and a pattern that
    // allows extra text has to say so with ".*".
    if (pattern.rfind("re:", 0) == 0) return std::regex_match(line, std::regex(pattern.substr(3)));
    return line == pattern;
}

// Matches lines from i on against patterns from j on by recursion with backtracking; both lists
// must run out together. With lines {"info", "info", "bestmove e2e4"} and patterns {"...",
// BESTMOVE_RE}, the "..." tries to skip 0, 1 and then 2 lines; the third try matches the last line
// and reaches both ends.
bool lines_match(const Lines& lines, size_t i, const Lines& patterns, size_t j) {
    if (j == patterns.size()) return i == lines.size();
    if (patterns[j] == "...") {
        // k may equal lines.size(): a "..." at the end of the patterns then swallows the rest, and
        // one in front of an empty remainder matches nothing at all.
        for (size_t k = i; k <= lines.size(); ++k)
            if (lines_match(lines, k, patterns, j + 1)) return true;
        return false;
    }
    // The bounds test comes first, since lines[i] does not exist once the output is used up while
    // patterns remain.
    return i < lines.size() && line_matches(lines[i], patterns[j]) && lines_match(lines, i + 1, patterns, j + 1);
}

Lines join(std::initializer_list<Lines> parts) {
    Lines all;
    for (const Lines& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

const std::string MOVE_RE = "[a-h][1-8][a-h][1-8][nbrq]?";
const std::string INFO_RE =
    "re:info score cp -?[0-9]+ depth [0-9]+ nodes [0-9]+ time [0-9]+"
    "( upperbound| lowerbound| pv( " +
    MOVE_RE + ")*)";
// The null answer "bestmove 0000" does not match this, so the mate and stalemate cases spell it
// out.
const std::string BESTMOVE_RE = "re:bestmove " + MOVE_RE;
const std::string INFO_STRING_RE = "re:info string .+";

// One progress line of depth 1 (its window is always wide open, so there is exactly one).
const std::string DEPTH1_RE = "re:info score cp -?[0-9]+ depth 1 nodes [0-9]+ time [0-9]+ pv( " + MOVE_RE + ")*";

// The reply to "eval": eight diagram lines, the FEN line, the score.
Lines eval_block(const std::string& fen) {
    // One row is eight pairs of a blank and a square character, where "." is an empty square and
    // "*" the en-passant square. Any well-formed diagram passes; it is the FEN line after it that
    // pins down the position.
    Lines block(8, "re:( [.*PNBRQKpnbrqk]){8}");
    block.push_back(fen);
    block.push_back("re:eval = -?[0-9]+");
    return block;
}

// The en-passant field is e3 although no black pawn could capture there: the expected FEN names
// the square after a double pawn step regardless.
const char* const AFTER_E2E4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1";
const char* const AFTER_E2E4_E7E5 = "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2";
const char* const MIDGAME_FEN = "r1bqkbnr/pp1ppppp/2n5/2p5/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3";

// 1200 plies of knights going out and back, far more than the record stack holds.
std::string long_game_line() {
    // Each round is four plies and restores the starting position, so 300 rounds leave the pieces
    // at home with a halfmove clock of 1200 and move number 1 + 600 = 601. The tests that use this
    // line expect exactly these counters, so a change to the loop count must be carried over to
    // them.
    std::string line = "position startpos moves";
    for (int i = 0; i < 300; ++i) line += " g1f3 g8f6 f3g1 f6g8";
    return line + "\n";
}

struct SessionCase {
    const char* name;
    // A std::string rather than a literal, because some cases build their input, such as a line of
    // 3 << 20 letters that goes past the length limit.
    std::string input;
    Lines expected;
};

TEST(UciSessions, ScriptedInputGivesExpectedOutput) {
    // clang-format off
    const SessionCase cases[] = {
        {"uci block", "uci\n",
         {"id name Marrowvane 4.0.1", "id author Jorund Alvesk",
          "option name Hash type spin default 32 min 1 max 8192", "option name Clear Hash type button", "uciok"}},
        {"isready", "isready\n", {"readyok"}},
        {"eval of the start position", "position startpos\neval\n",
         {" r n b q k b n r", " p p p p p p p p", " . . . . . . . .", " . . . . . . . .", " . . . . . . . .",
          " . . . . . . . .", " P P P P P P P P", " R N B Q K B N R", START_FEN, "eval = 0"}},
        {"moves after startpos are played, then searched", "position startpos moves e2e4 e7e5\ngo depth 1\neval\n",
         join({{DEPTH1_RE, BESTMOVE_RE}, eval_block(AFTER_E2E4_E7E5)})},
        {"diagram marks the en-passant square", "position startpos moves e2e4 e7e5\neval\n",
         {" r n b q k b n r", " p p p p . p p p", " . . . . * . . .", " . . . . p . . .", " . . . . P . . .",
          " . . . . . . . .", " P P P P . P P P", " R N B Q K B N R", AFTER_E2E4_E7E5, "re:eval = -?[0-9]+"}},
        {"the word after startpos is dropped", "position startpos e2e4\neval\n", eval_block(START_FEN)},
        {"fen without moves", std::string("position fen ") + MIDGAME_FEN + "\neval\n", eval_block(MIDGAME_FEN)},
        {"fen with moves", "position fen " + std::string(START_FEN) + " moves e2e4\neval\n", eval_block(AFTER_E2E4)},
        {"castling is the king's move", "position fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1 moves e1g1 e8c8\neval\n",
         eval_block("2kr3r/8/8/8/8/8/8/R4RK1 w - - 2 2")},
        {"en passant and under-promotion",
         "position fen 4k3/1P6/8/3pP3/8/8/8/4K3 w - d6 0 1 moves e5d6 e8d7 b7b8n\neval\n",
         eval_block("1N6/3k4/3P4/8/8/8/8/4K3 b - - 0 2")},
        {"position with another word changes nothing", "position startpos moves e2e4\nposition foo\nposition\neval\n",
         eval_block(AFTER_E2E4)},
        {"quiet commands and ignored words", "ucinewgame\nsetoption name Hash value 16\nsetoption name Clear Hash\n"
         "stop\nponderhit\nUCI\nIsReady\nfoo bar\n\n   \n\t\nisready\n", {"readyok"}},
        {"quit ends the loop whatever follows", "quit now\nisready\n", {}},
        {"quit after blanks", "   quit\nisready\n", {}},
        {"end of input without newline", "isready\nisready", {"readyok", "readyok"}},
        {"checkmated side answers 0000", "position startpos moves f2f3 e7e5 g2g4 d8h4\ngo depth 1\n",
         {"re:info score cp -32000 depth 1 nodes [0-9]+ time [0-9]+ pv", "bestmove 0000"}},
        {"stalemated side answers 0000", "position fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1\ngo depth 2\n",
         {"...", "bestmove 0000"}},
        {"go and eval before any position use the start position", "go depth 1\neval\n",
         join({{DEPTH1_RE, BESTMOVE_RE}, eval_block(START_FEN)})},
        {"no iteration and an empty table answer the first legal move", "go depth -1\n", {"bestmove b1a3"}},
        {"the search sees the game's earlier positions (a queen down, Kh1 repeats one: a draw)",
         "position fen kq6/8/8/8/8/8/8/6K1 w - - 0 1 moves g1h1 b8c8 h1g1 c8b8\ngo depth 1\n",
         {"re:info score cp 0 depth 1 nodes [0-9]+ time [0-9]+ pv g1h1", "bestmove g1h1"}},
        {"a clock at zero still ends the search", "go wtime 0 btime 0\n", {"...", BESTMOVE_RE}},
        {"a negative clock still ends the search", "position startpos moves e2e4\ngo wtime 5000 btime -20\n",
         {"...", BESTMOVE_RE}},
        {"carriage returns and tabs are blanks", "position\tstartpos\tmoves\te2e4\r\nisready\r\neval\r\n",
         join({{"readyok"}, eval_block(AFTER_E2E4)})},
        {"a game longer than the record stack", long_game_line() + "go depth 3\neval\n",
         join({{"...", BESTMOVE_RE}, eval_block("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 1200 601")})},

        // Rejected input.
        {"fen without kings is refused", "position startpos moves e2e4\nposition fen 8/8/8/8/8/8/8/8 w - - 0 1\neval\n",
         join({{INFO_STRING_RE}, eval_block(AFTER_E2E4)})},
        {"fen with the side not to move in check is refused",
         "position fen 4k3/8/8/8/8/8/4R3/4K3 w - - 0 1\neval\n", join({{INFO_STRING_RE}, eval_block(START_FEN)})},
        {"empty fen is refused", "position fen moves e2e4\neval\n", join({{INFO_STRING_RE}, eval_block(START_FEN)})},
        {"fen of garbage is refused", "position fen \xff\xfe/zz/99 x y z\neval\n",
         join({{INFO_STRING_RE}, eval_block(START_FEN)})},
        {"moves stop at the first bad word", "position startpos moves e2e4 e7e6x e7e5\neval\n",
         join({{"re:info string .*e7e6x.*"}, eval_block(AFTER_E2E4)})},
        {"a move of the wrong side is refused", "position startpos moves e2e4 d2d4\neval\n",
         join({{"re:info string .*d2d4.*"}, eval_block(AFTER_E2E4)})},
        {"an impossible move is refused", "position startpos moves e2e5\neval\n",
         join({{"re:info string .*e2e5.*"}, eval_block(START_FEN)})},
        {"upper-case promotion letters and short words are refused",
         "position fen 8/4P3/8/8/8/8/k7/4K3 w - - 0 1 moves e7e8Q\nposition startpos moves e2\n",
         {"re:info string .*e7e8Q.*", "re:info string .*e2.*"}},
        {"bytes outside ASCII in moves are refused", "position startpos moves \xe9\xe8\x80\x01\neval\n",
         join({{"re:info string [ -~]+"}, eval_block(START_FEN)})},
        {"bytes outside ASCII as a command are ignored", "\xff\xfe\x80 isready\n\x01\x02\nisready\n", {"readyok"}},
        {"a long line is read whole", "go " + std::string(200000, 'x') + " depth 1\n", {DEPTH1_RE, BESTMOVE_RE}},
        {"a line beyond the length limit is dropped", "isready " + std::string(3 << 20, 'y') + "\nisready\n",
         {INFO_STRING_RE, "readyok"}},
    };
    // clang-format on
    for (const SessionCase& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult r = run_engine("", c.input);
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(r.text.empty() || r.text.back() == '\n') << "the last line lacks its newline";
        EXPECT_TRUE(lines_match(r.lines, 0, c.expected, 0)) << "output was:\n" << r.text;
    }
}

// After a search, "go depth -1" runs no iteration and answers the table's move for the root.
TEST(UciSessions, NoIterationAnswersTheTableMove) {
    // Both commands go to one process, because the second answer has to come from the table that
    // the first search filled.
    const RunResult r = run_engine("", "go depth 4\ngo depth -1\n");
    // Must stop the test here: with fewer than two lines the index size() - 2 below would wrap
    // round.
    ASSERT_GE(r.lines.size(), 2u);
    // The second command prints no progress lines, so its bestmove is the last line and the one
    // from the real search stands directly before it.
    const std::string first = r.lines[r.lines.size() - 2], second = r.lines.back();
    ASSERT_TRUE(line_matches(first, BESTMOVE_RE)) << r.text;
    EXPECT_EQ(second, first);
}

// The engine, with the given arguments, on two pipes: for a dialogue in which each line is sent
// only after the reply to the one before has arrived, or for reading a bench that would not end
// for a very long time as far as it needs to be read. The engine is killed at the end.
struct EngineDialogue {
    pid_t pid = -1;
    int to = -1, from = -1;
    std::string pending;  // output read but not yet split into lines

    explicit EngineDialogue(const std::vector<std::string>& args = {}) {
        signal(SIGPIPE, SIG_IGN);
        std::vector<char*> argv{const_cast<char*>(MARROWVANE_EXE)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) return;
        pid = fork();
        if (pid == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            close(in[1]);
            close(out[0]);
            execv(MARROWVANE_EXE, argv.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        to = in[1];
        from = out[0];
    }
    ~EngineDialogue() {
        if (to >= 0) close(to);
        if (from >= 0) close(from);
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    bool send(const std::string& line) {
        const std::string text = line + "\n";
        return write(to, text.data(), text.size()) == ssize_t(text.size());
    }
    // True when a line matching pattern arrives within ten seconds of the line before: a reply
    // left in the engine's output buffer never arrives.
    bool wait_for(const std::string& pattern, std::string& seen) {
        for (;;) {
            for (size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
                const std::string line = pending.substr(0, nl);
                pending.erase(0, nl + 1);
                seen += line + "\n";
                if (line_matches(line, pattern)) return true;
            }
            pollfd p{from, POLLIN, 0};
            if (poll(&p, 1, 10000) <= 0) return false;
            char buf[4096];
            const ssize_t n = read(from, buf, sizeof buf);
            if (n <= 0) return false;
            pending.append(buf, size_t(n));
        }
    }
};

TEST(UciSessions, EveryReplyIsFlushedAtOnce) {
    // A step names only the last line of its reply, since wait_for passes over those before it.
    // One engine serves the whole list, so the lines build on one another: "eval" shows the
    // position left by the refused move e1e3, which is the one after e2e4 e7e5.
    const struct {
        const char* line;
        std::string last_reply_line;
    } steps[] = {
        {"uci", "uciok"},
        {"isready", "readyok"},
        {"position fen 8/8/8/8/8/8/8/8 w - - 0 1", INFO_STRING_RE},
        {"position startpos moves e2e4 e7e5 e1e3", INFO_STRING_RE},
        {"go depth 2", BESTMOVE_RE},
        {"eval", "re:eval = -?[0-9]+"},
        {"isready", "readyok"},
    };
    EngineDialogue engine;
    ASSERT_GT(engine.pid, 0);
    for (const auto& step : steps) {
        SCOPED_TRACE(step.line);
        // Assertions rather than expectations: once a reply is missing, the later steps would be
        // out of step with the dialogue and could each wait for their full time.
        ASSERT_TRUE(engine.send(step.line));
        std::string seen;
        ASSERT_TRUE(engine.wait_for(step.last_reply_line, seen)) << "output so far:\n" << seen;
    }
}

// ---------------------------------------------------------------- command line

struct CommandLineCase {
    const char* args;
    const char* input;
    Lines expected;
};

// The cases tell the modes apart by whether "isready" is answered. Two arguments whose first is
// not exactly "bench" exit quietly without reading input, while one or three arguments start a
// normal session, even when the first is "bench".
TEST(CommandLine, DispatchesOnTheArguments) {
    const CommandLineCase cases[] = {
        {"x y", "isready\n", {}},
        {"uci isready", "isready\n", {}},
        {"benchx 1", "isready\n", {}},
        {"foo", "isready\n", {"readyok"}},
        {"a b c", "isready\n", {"readyok"}},
        {"bench 1 extra", "isready\n", {"readyok"}},
    };
    for (const CommandLineCase& c : cases) {
        SCOPED_TRACE(c.args);
        const RunResult r = run_engine(c.args, c.input);
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(lines_match(r.lines, 0, c.expected, 0)) << "output was:\n" << r.text;
    }
}

// The completed FEN the bench writes for a row: counters added to rows 1-3, the castling and
// en-passant fields added to rows 18-21.
std::string completed_fen(int row) {
    // row counts from 0 while the comment above counts from 1: indices 0 to 2 are rows 1-3, and
    // index 17 is row 18.
    const std::string text = BENCH_POSITIONS[row];
    if (row < 3) return text + " 0 1";
    // The last three characters of the stored text are cut off before the fixed fields go on, so
    // this depends on how those rows are written in BENCH_POSITIONS.
    if (row >= 17) return text.substr(0, text.size() - 3) + "- - 0 1";
    return text;
}

// The bench output split into its searches; checks the layout on the way.
struct BenchOutput {
    std::vector<Lines> searches;  // progress lines of each row
    std::string signature, time;
};

// Walks the output with one index: per row the FEN, its progress lines and an empty line, then
// exactly two closing lines. Failures are expectations, so a partly filled result may be returned
// and callers must cope with missing searches or empty strings.
BenchOutput parse_bench(const RunResult& r) {
    BenchOutput out;
    size_t i = 0;
    for (int row = 0; row < BENCH_POSITION_COUNT; ++row) {
        EXPECT_LT(i, r.lines.size());
        if (i >= r.lines.size()) return out;
        EXPECT_EQ(r.lines[i++], completed_fen(row));
        Lines search;
        while (i < r.lines.size() && line_matches(r.lines[i], INFO_RE)) search.push_back(r.lines[i++]);
        EXPECT_TRUE(i < r.lines.size() && r.lines[i].empty()) << "row " << row + 1 << " lacks its empty line";
        // Steps on even if the empty line was missing, so that the next row is still compared.
        ++i;
        out.searches.push_back(search);
    }
    EXPECT_EQ(r.lines.size(), i + 2) << r.text;
    // The closing lines are taken only when exactly two remain. Otherwise both strings stay empty,
    // and the callers' comparisons with a signature fail as well.
    if (r.lines.size() == i + 2) {
        out.signature = r.lines[i];
        out.time = r.lines[i + 1];
    }
    return out;
}

TEST(Bench, DepthOneWritesEveryRowThenSignatureAndTime) {
    // The "uci" on standard input must go unanswered: any reply to it would break the strict
    // layout that parse_bench checks.
    const RunResult r = run_engine("bench 1", "uci\n");
    EXPECT_EQ(r.status, 0);
    const BenchOutput b = parse_bench(r);
    EXPECT_TRUE(std::regex_match(b.signature, std::regex("signature = [0-9]+"))) << b.signature;
    EXPECT_TRUE(std::regex_match(b.time, std::regex("time = [0-9.e+-]+"))) << b.time;

    // Each search ends with its node count, which the signature sums.
    uint64_t sum = 0;
    // The blank after the digits makes the group take the whole number, and ".*" lets the rest of
    // the progress line follow.
    const std::regex nodes_re(".* nodes ([0-9]+) .*");
    for (const Lines& search : b.searches) {
        // back() on an empty list is undefined, so an empty search has to end the test here.
        ASSERT_FALSE(search.empty());
        std::smatch m;
        ASSERT_TRUE(std::regex_match(search.back(), m, nodes_re));
        sum += std::stoull(m[1]);
    }
    EXPECT_EQ(b.signature, "signature = " + std::to_string(sum));

    // The same depth gives the same signature.
    EXPECT_EQ(parse_bench(run_engine("bench 1", "")).signature, b.signature);
}

// The first row of a bench that searches to the deepest depth: its search goes on to depth 8, past
// the depth 1 or 2 that a number cut to its low 32 bits can give, and the second row has not begun.
void expect_deepest_bench(const char* depth_text) {
    EngineDialogue engine({"bench", depth_text});
    ASSERT_GT(engine.pid, 0);
    std::string seen;
    EXPECT_TRUE(engine.wait_for("re:info score cp -?[0-9]+ depth 8 nodes .*", seen)) << "output so far:\n" << seen;
    EXPECT_EQ(seen.rfind(completed_fen(0) + "\n", 0), 0u) << seen;
    EXPECT_EQ(seen.find(completed_fen(1)), std::string::npos) << seen;
}

TEST(Bench, DepthIsReadAsTheCLibraryReadsIt) {
    struct DepthCase {
        const char* text;  // the argument after "bench"
        int depth;         // the depth bench is handed: below 0 searches nothing, 0 and INT_MAX the deepest
    };
    const DepthCase cases[] = {
        {"-1", -1},
        {" -3", -3},
        {"1x", 1},
        {" +1", 1},
        {"x", 0},
        // Beyond the int range, read as the nearest int. Where long has 32 bits strtol itself
        // saturates at the int range, so every row reads the same there.
        {"2147483647", INT_MAX},
        {"2147483648", INT_MAX},
        {"4294967297", INT_MAX},
        {"4294967298", INT_MAX},
        {"9223372036854775807", INT_MAX},
        {"99999999999999999999999", INT_MAX},
        {"-2147483648", INT_MIN},
        {"-2147483649", INT_MIN},
        {"-4294967295", INT_MIN},
        {"-99999999999999999999999", INT_MIN},
    };
    for (const DepthCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(read_bench_depth(c.text), c.depth);
        if (c.depth == 0 || c.depth > 1) {
            expect_deepest_bench(c.text);
            continue;
        }
        const RunResult r = run_engine(std::string("bench '") + c.text + "'", "");
        EXPECT_EQ(r.status, 0);
        const BenchOutput b = parse_bench(r);
        for (const Lines& search : b.searches) {
            EXPECT_EQ(search.empty(), c.depth < 0);
            for (const std::string& line : search) EXPECT_NE(line.find(" depth 1 "), std::string::npos) << line;
        }
        if (c.depth < 0) {
            EXPECT_EQ(b.signature, "signature = 0");
        }
    }
}

// ---------------------------------------------------------------- the session, in process

// A session of its own (it holds two positions, too large for the stack), after the tables are filled.
std::unique_ptr<UciSession> new_session() {
    (void)TABLES_READY;
    return std::make_unique<UciSession>();
}

// Sends standard output to a string while it lives.
struct CoutCapture {
    // Must be declared before saved: members are initialised in this order, and the initialiser of
    // saved already hands out the buffer of text.
    std::ostringstream text;
    std::streambuf* saved;
    CoutCapture() : saved(std::cout.rdbuf(text.rdbuf())) {}
    // Runs before text is destroyed, so std::cout is not left pointing at a dead buffer, even when
    // a failed assertion leaves the scope early.
    ~CoutCapture() { std::cout.rdbuf(saved); }
};

struct GoCase {
    // What follows the word "go" on the line, without "go" itself.
    const char* words;
    Colour side;
    SearchLimits expected;
};

// Sets the fields by name, so the table below does not depend on their order in SearchLimits. Zero
// stands for a limit that was not given.
SearchLimits limits_of(int time, int inc, int movetime, int depth, int movestogo, uint64_t nodes) {
    SearchLimits l;
    l.time = time;
    l.inc = inc;
    l.movetime = movetime;
    l.depth = depth;
    l.movestogo = movestogo;
    l.nodes = nodes;
    return l;
}

// Unknown words are skipped, but a key without a readable number ends the parsing: "depth 6 nodes
// abc depth 9" keeps depth 6 and does not reach the 9. In "depth 5x nodes 10" the 5 is read, the
// leftover "x" is skipped as an unknown word and nodes still becomes 10.
TEST(ParseGo, ReadsTheKeysOfTheSideToMove) {
    // A spent clock becomes 1 only where the side to move has its own clock key and no increment.
    // "wtime 0 winc 100" keeps time 0 because the increment is a budget already, and "btime 0" for
    // White says nothing about White's clock.
    const GoCase cases[] = {
        {"wtime 1000 btime 2000 winc 10 binc 20", BLACK, limits_of(2000, 20, 0, 0, 0, 0)},
        {"wtime 1000 btime 2000 winc 10 binc 20", WHITE, limits_of(1000, 10, 0, 0, 0, 0)},
        {"movetime 300 movestogo 12 depth 7 nodes 123456789012", WHITE, limits_of(0, 0, 300, 7, 12, 123456789012ULL)},
        {"infinite ponder depth 3", WHITE, limits_of(0, 0, 0, 3, 0, 0)},
        {"searchmoves e2e4 d2d4 depth 4", BLACK, limits_of(0, 0, 0, 4, 0, 0)},
        {"depth x nodes 100", WHITE, limits_of(0, 0, 0, 0, 0, 0)},
        {"depth 6 nodes abc depth 9", WHITE, limits_of(0, 0, 0, 6, 0, 0)},
        {"nodes 100 depth", WHITE, limits_of(0, 0, 0, 0, 0, 100)},
        {"depth 5x nodes 10", WHITE, limits_of(0, 0, 0, 5, 0, 10)},
        {"Depth 5 DEPTH 6", WHITE, limits_of(0, 0, 0, 0, 0, 0)},
        {"depth 3 depth 8", WHITE, limits_of(0, 0, 0, 8, 0, 0)},
        {"depth\t2\r", WHITE, limits_of(0, 0, 0, 2, 0, 0)},
        {"", WHITE, limits_of(0, 0, 0, 0, 0, 0)},
        // A clock that has run out gives the smallest clock budget, not an unlimited search.
        {"wtime 0 btime 0", WHITE, limits_of(1, 0, 0, 0, 0, 0)},
        {"wtime 5000 btime -20", BLACK, limits_of(1, 0, 0, 0, 0, 0)},
        {"wtime 0 winc 100", WHITE, limits_of(0, 100, 0, 0, 0, 0)},
        {"btime 0", WHITE, limits_of(0, 0, 0, 0, 0, 0)},
        {"wtime", WHITE, limits_of(0, 0, 0, 0, 0, 0)},
    };
    for (const GoCase& c : cases) {
        SCOPED_TRACE(c.words);
        const SearchLimits l = parse_go(c.words, c.side);
        EXPECT_EQ(l.time, c.expected.time);
        EXPECT_EQ(l.inc, c.expected.inc);
        EXPECT_EQ(l.movetime, c.expected.movetime);
        EXPECT_EQ(l.depth, c.expected.depth);
        EXPECT_EQ(l.movestogo, c.expected.movestogo);
        EXPECT_EQ(l.nodes, c.expected.nodes);
    }
}

struct HashCase {
    const char* line;
    uint64_t clusters;  // expected cluster count after the line, starting from 32 MB
};

TEST(UciSessionOptions, HashOptionResizesTheTable) {
    const auto session = new_session();
    const uint64_t default_clusters = tt_cluster_count_for(DEFAULT_HASH_MB * MB);
    // clang-format off
    const HashCase cases[] = {
        {"setoption name Hash value 64", 64 * MB / 64},
        {"setoption name Hash value 100", 64 * MB / 64},   // rounded down to a power of two
        {"setoption name Hash value 1", MB / 64},
        {"setoption name Hash value 0", MB / 64},          // clamped to 1
        {"setoption name Hash value -5", MB / 64},
        {"setoption name Hash value +2", 2 * MB / 64},
        {"setoption name hash value 64", default_clusters},
        {"setoption name Hash", default_clusters},
        {"setoption name Hash value", default_clusters},
        {"setoption name Hash value abc", default_clusters},
        {"setoption Hash value 64", default_clusters},
        {"setoption name Hash 64", default_clusters},
        {"setoption name Ha sh value 2", 2 * MB / 64},
    };
    // clang-format on
    for (const HashCase& c : cases) {
        SCOPED_TRACE(c.line);
        // Back to the default before every line, so that an ignored line shows up as an unchanged
        // count and not as the size left by the case before.
        TT.resize(DEFAULT_HASH_MB * MB);
        CoutCapture out;
        EXPECT_TRUE(session->handle_line(c.line));
        EXPECT_EQ(TT.cluster_count, c.clusters);
        EXPECT_EQ(out.text.str(), "");
    }
    // TT is shared by the whole test program, so the default size is put back for the tests that
    // run later.
    TT.resize(DEFAULT_HASH_MB * MB);
}

TEST(UciSessionOptions, HashValueIsClampedToTheAnnouncedRange) {
    struct Case {
        const char* text;
        bool is_number;
        uint64_t mb;
    };
    // A number with too many digits for any integer type still counts as a number and goes to the
    // nearer end, 8192 or 1. Only text without a number gives false.
    const Case cases[] = {
        {"16", true, 16},
        {"8192", true, 8192},
        {"8193", true, 8192},
        {"100000", true, 8192},
        {"99999999999999999999999", true, 8192},
        {"-1", true, 1},
        {"-99999999999999999999999", true, 1},
        {"abc", false, 0},
        {"", false, 0},
        {"  ", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::istringstream in(c.text);
        uint64_t mb = 0;
        EXPECT_EQ(read_hash_mb(in, mb), c.is_number);
        // When no number was read, the test makes no demand on what mb holds.
        if (c.is_number) {
            EXPECT_EQ(mb, c.mb);
        }
    }
}

TEST(UciSessionOptions, ClearingCommandsEmptyTheTable) {
    const auto session = new_session();
    struct Case {
        const char* line;
        bool clears;
    };
    const Case cases[] = {
        {"setoption name Clear Hash", true},
        {"setoption name ClearHash", true},
        {"setoption name Clear Hash value 5", true},
        {"ucinewgame", true},
        {"setoption name Clear", false},
        {"setoption name clear hash", false},
        {"isready", false},
    };
    const uint64_t key = 0x123456789abcdef0ULL;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Stored again for each case, since a clearing line in the case before has removed the
        // entry.
        TT.store(key, BOUND_EXACT, 5, 10, 10, make_move(12, 28));
        // Proves that the entry is there beforehand, so that a null result afterwards can be put
        // down to the line under test.
        ASSERT_NE(TT.probe(key), nullptr);
        CoutCapture out;
        EXPECT_TRUE(session->handle_line(c.line));
        EXPECT_EQ(TT.probe(key) == nullptr, c.clears);
    }
}

TEST(UciSessionLines, OnlyQuitEndsTheSession) {
    // One session takes all the lines, including those after a "quit": handle_line only reports
    // that the session should end, and leaving the loop is up to its caller.
    const auto session = new_session();
    struct Case {
        const char* line;
        bool goes_on;
    };
    // The first word alone decides, compared whole and with its letter case, once blanks, tabs and
    // carriage returns are stripped.
    const Case cases[] = {
        {"quit", false}, {"quit now", false}, {"  quit\r", false}, {"\tquit extra words", false},
        {"quitx", true}, {"Quit", true},      {"", true},          {"   ", true},
        {"xquit", true}, {"isready", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        CoutCapture out;
        EXPECT_EQ(session->handle_line(c.line), c.goes_on);
    }
}

// The game part of the record stack stays bounded however long the game, leaving the search its room.
TEST(UciSessionLines, LongGameKeepsTheRecordStackBounded) {
    const auto session = new_session();
    CoutCapture out;
    session->handle_line(long_game_line());
    EXPECT_EQ(out.text.str(), "");
    EXPECT_LE(session->pos.ply_count(), GAME_PLIES_LIMIT);
    EXPECT_EQ(session->pos.get_fen(), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 1200 601");
    EXPECT_TRUE(session->pos.is_draw());  // the repetitions are still seen
}

}  // namespace
