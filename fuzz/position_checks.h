// Consistency checks of a position the engine accepted, shared by the FEN and move targets.
#pragma once

#include <string>

#include "board/movegen.h"
#include "board/notation.h"
#include "board/position.h"
#include "eval/eval.h"
#include "fuzz/fuzz_util.h"

// Checks the position's keys and sums, every legal move's text round trip, that each move leaves
// the mover's king safe and is taken back exactly, and that the capture lists hold legal moves only.
inline void check_position(Position& pos, const std::string& context) {
    fuzz_require(pos.key_ok(), "keys agree with the board", context);
    fuzz_require(pos.psq_ok(), "piece-square sums agree with the board", context);
    const std::string fen = pos.get_fen();
    const uint64_t key = pos.full_key();
    Move legal[MAX_MOVES];
    Move* end = gen_legal_moves(pos, legal);
    fuzz_require(end >= legal && end - legal <= MAX_MOVES, "legal list within its capacity", context);
    const Colour us = pos.turn;
    for (Move* p = legal; p != end; ++p) {
        const Move m = *p;
        const std::string text = move_to_string(m);
        fuzz_require(pos.parse_move(text) == m, "a legal move reads back from its text", context + " / " + text);
        (void)pos.see(m);
        (void)pos.gives_check(m);
        (void)pos.move_to_san(m);
        pos.play(m);
        fuzz_require(pos.king_attackers(us) == 0, "a legal move leaves the mover's king safe", context + " / " + text);
        fuzz_require(pos.key_ok() && pos.psq_ok(), "keys and sums after the move", context + " / " + text);
        Move replies[MAX_MOVES];
        Move* rend = gen_legal_moves(pos, replies);
        fuzz_require(rend - replies <= MAX_MOVES, "reply list within its capacity", context + " / " + text);
        pos.undo();
        fuzz_require(pos.full_key() == key && pos.get_fen() == fen, "undo restores the position",
                     context + " / " + text);
    }
    if (pos.cur->checkers == 0) {
        for (GenMode mode : {GEN_CAPTURES, GEN_CAPTURES_CHECKS}) {
            Move list[MAX_MOVES];
            Move* lend = gen_moves(pos, mode, list);
            fuzz_require(lend - list <= MAX_MOVES, "capture list within its capacity", context);
            for (Move* p = list; p != lend; ++p)
                fuzz_require(is_legal(pos, *p), "capture-mode moves are legal", context + " / " + move_to_string(*p));
        }
    }
    (void)evaluate(pos);
}
