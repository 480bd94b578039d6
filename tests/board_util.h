// Helpers shared by the board tests: positions from text, move lists as text, square sets from
// text, and the invariants every position record must keep.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "board/bitboard.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "board/position.h"
#include "tests/test_util.h"

// A position set from FEN text (positions are large, so they live on the heap).
inline std::unique_ptr<Position> position_from(const std::string& fen) {
    auto pos = std::make_unique<Position>();
    pos->set_fen(fen);
    return pos;
}

// The set of the blank-separated squares in text ("b2 c3 d4"); "" is the empty set.
inline Bitboard squares(const std::string& text) {
    std::istringstream in(text);
    Bitboard b = 0;
    for (std::string sq; in >> sq;) b |= square_bb((sq[0] - 'a') + 8 * (sq[1] - '1'));
    return b;
}

// The squares of a set in ascending order, blank-separated.
inline std::string square_list(Bitboard b) {
    std::string text;
    while (b) text += (text.empty() ? "" : " ") + square_to_string(pop_lsb(b));
    return text;
}

// The moves of [begin, end) as blank-separated coordinate text, in list order.
inline std::string move_list_text(const Move* begin, const Move* end) {
    std::string text;
    for (const Move* m = begin; m != end; ++m) text += (text.empty() ? "" : " ") + move_to_string(*m);
    return text;
}

// The list of a generation mode as text.
inline std::string generated(const Position& pos, GenMode mode) {
    Move list[MAX_MOVES];
    return move_list_text(list, gen_moves(pos, mode, list));
}

// The legal move with this coordinate text (the first one, for the en-passant duplicate), or 0.
inline Move legal_move(const Position& pos, const std::string& text) {
    Move list[MAX_MOVES];
    Move* end = gen_legal_moves(pos, list);
    for (Move* m = list; m != end; ++m)
        if (move_to_string(*m) == text) return *m;
    return 0;
}

// Plays the blank-separated legal moves of text ("0000" is the null move); a word that is no
// legal move fails the test.
inline void play_moves(Position& pos, const std::string& text) {
    std::istringstream in(text);
    for (std::string word; in >> word;) {
        if (word == "0000") {
            pos.play(0);
            continue;
        }
        const Move m = legal_move(pos, word);
        ASSERT_NE(m, 0) << word << " is not legal in " << pos.get_fen();
        pos.play(m);
    }
}

// A question about one move of a position and its expected answer.
template <class T>
struct MoveCase {
    const char* fen;
    const char* move;
    T expected;
};

// Asks question(position, move) for every row; the row's move must be legal in its position.
template <class T, size_t N, class Question>
void expect_answers(const MoveCase<T> (&cases)[N], Question question) {
    for (const MoveCase<T>& row : cases) {
        const auto pos = position_from(row.fen);
        const Move m = legal_move(*pos, row.move);
        ASSERT_NE(m, 0) << row.fen << " / " << row.move;
        EXPECT_EQ(question(*pos, m), row.expected) << row.fen << " / " << row.move;
    }
}

// Every invariant of the current record: disjoint and consistent piece sets, king squares, keys,
// sums, and derived sets equal to a fresh recomputation. Empty when all hold, else the first fault.
inline std::string broken_invariant(Position& pos) {
    Bitboard seen = 0;
    for (Colour c = WHITE; c <= BLACK; ++c) {
        Bitboard all = 0;
        for (PieceType p = PAWN; p <= KING; ++p) {
            if (seen & pos.bb[c][p]) return "piece sets overlap";
            seen |= pos.bb[c][p];
            all |= pos.bb[c][p];
        }
        if (all != pos.occ[c]) return "occupancy of a colour is not the union of its pieces";
    }
    if (pos.occ[WHITE] & pos.occ[BLACK]) return "the colours overlap";
    if (pos.cur->occupancy != (pos.occ[WHITE] | pos.occ[BLACK])) return "record occupancy differs";
    for (Square s = 0; s < 64; ++s) {
        PieceType expected = NO_PIECE;
        for (Colour c = WHITE; c <= BLACK; ++c)
            for (PieceType p = PAWN; p <= KING; ++p)
                if ((pos.bb[c][p] >> s) & 1) expected = p;
        if (pos.piece_on[s] != expected) return "piece_on differs at " + square_to_string(s);
    }
    for (Colour c = WHITE; c <= BLACK; ++c)
        if (popcount(pos.bb[c][KING]) == 1 && pos.king_sq[c] != lsb(pos.bb[c][KING])) return "king square differs";
    if (!pos.key_ok()) return "keys differ from the board";
    if (!pos.psq_ok()) return "piece-square sums differ from the board";
    if (pos.cur < pos.root || pos.root < pos.states || pos.cur >= pos.states + MAX_PLIES)
        return "record pointers out of order";

    // Recompute the derived sets into the record, compare, and put the record back as it was.
    const PlyState kept = *pos.cur;
    const Colour us = pos.turn;
    pos.finish_record();
    const PlyState fresh = *pos.cur;
    *pos.cur = kept;
    if (fresh.pinned != kept.pinned) return "pinned pieces differ";
    if (fresh.discoverers != kept.discoverers) return "discovered-check candidates differ";
    if (fresh.attacked != kept.attacked || kept.attacked != kept.attacks[us ^ 1][ALL_ATTACKS])
        return "attacked squares differ";
    if (fresh.checkers != kept.checkers) return "checkers differ";
    for (Colour c = WHITE; c <= BLACK; ++c)
        for (int i : {PAWN, KNIGHT, BISHOP, ROOK, KING, ALL_ATTACKS})
            if (fresh.attacks[c][i] != kept.attacks[c][i]) return "attack sets differ";
    return "";
}

// Every field of PlyState, in declaration order: the one list that the record comparison below is written over.
#define PLY_STATE_FIELDS                                                                                               \
    captured, ep, castling, last_move, key, pawn_key, pinned, discoverers, attacked, checkers, occupancy, rule50, psq, \
        piece_material, attacks

// The fields of a record as a tuple of references. A structured binding must name every field of the class, so
// when PlyState gains a field that PLY_STATE_FIELDS does not list, this stops the build (whatever the padding).
inline auto record_fields(const PlyState& record) {
    const auto& [PLY_STATE_FIELDS] = record;
    return std::tie(PLY_STATE_FIELDS);
}

// True when the two values are equal; arrays element by element.
inline bool same_value(const ScorePair& x, const ScorePair& y) { return x.op == y.op && x.eg == y.eg; }
template <class T>
bool same_value(const T& x, const T& y) {
    if constexpr (std::is_array_v<T>) {
        for (size_t i = 0; i < std::extent_v<T>; ++i)
            if (!same_value(x[i], y[i])) return false;
        return true;
    } else {
        return x == y;
    }
}

// True when the two tuples of fields are equal at every index.
template <class Fields, size_t... I>
bool same_fields(const Fields& x, const Fields& y, std::index_sequence<I...>) {
    return (same_value(std::get<I>(x), std::get<I>(y)) && ...);
}

// True when every field of the two records is equal.
inline bool same_record(const PlyState& x, const PlyState& y) {
    const auto x_fields = record_fields(x), y_fields = record_fields(y);
    return same_fields(x_fields, y_fields, std::make_index_sequence<std::tuple_size_v<decltype(x_fields)>>{});
}

// The board arrays and the stack position, which play followed by undo must give back.
struct BoardSnapshot {
    Bitboard bb[2][6];
    Bitboard occ[2];
    int piece_on[64];
    int king_sq[2];
    int turn, fullmove;
    const PlyState* cur;
    PlyState record;

    explicit BoardSnapshot(const Position& pos)
        : turn(pos.turn), fullmove(pos.fullmove), cur(pos.cur), record(*pos.cur) {
        std::copy(&pos.bb[0][0], &pos.bb[0][0] + 12, &bb[0][0]);
        std::copy(pos.occ, pos.occ + 2, occ);
        std::copy(pos.piece_on, pos.piece_on + 64, piece_on);
        std::copy(pos.king_sq, pos.king_sq + 2, king_sq);
    }
    // Empty when pos matches the snapshot, else the first field that differs.
    std::string differs(const Position& pos) const {
        if (!std::equal(&bb[0][0], &bb[0][0] + 12, &pos.bb[0][0])) return "bb";
        if (!std::equal(occ, occ + 2, pos.occ)) return "occ";
        if (!std::equal(piece_on, piece_on + 64, pos.piece_on)) return "piece_on";
        if (!std::equal(king_sq, king_sq + 2, pos.king_sq)) return "king_sq";
        if (turn != pos.turn) return "turn";
        if (fullmove != pos.fullmove) return "fullmove";
        if (cur != pos.cur) return "cur";
        if (!same_record(record, *pos.cur)) return "current record";
        return "";
    }
};

// The FEN texts of a perft suite file of the test data, in file order.
inline std::vector<std::string> suite_fens(const char* file) {
    std::vector<std::string> fens;
    std::ifstream in(std::string(MARROWVANE_TEST_DATA) + "/" + file);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) fens.push_back(line.substr(0, line.find(';')));
    return fens;
}

// Positions of every kind: the suites' rows and positions reached from them by seeded random play.
inline std::vector<std::string> sample_positions() {
    std::vector<std::string> fens;
    for (const char* file : {"perftsuite.epd", "perft_tricky.epd", "perft_cpw.epd"})
        for (const std::string& fen : suite_fens(file)) fens.push_back(fen);
    std::mt19937_64 rng(5);
    const size_t rows = fens.size();
    for (size_t i = 0; i < rows; ++i) {
        const auto pos = position_from(fens[i]);
        for (int ply = 0; ply < 40; ++ply) {
            Move list[MAX_MOVES];
            Move* end = gen_legal_moves(*pos, list);
            if (end == list) break;
            pos->play(list[rng() % uint64_t(end - list)]);
            if (ply % 4 == 3) fens.push_back(pos->get_fen());
        }
    }
    return fens;
}
