// Text forms of the board: FEN reading and writing, move and square text, the diagram and short notation.
#include "board/notation.h"

#include <cctype>
#include <cstdint>
#include <ostream>

#include "board/bitboard.h"

const std::string PIECE_LABEL[2] = {"PNBRQK", "pnbrqk"};

namespace {

// Largest counter read from FEN text. It stays far inside the int range: a game after set-up (at
// most a command line of moves, however long the record stack is kept by compaction) and its
// search add one per ply and can never reach INT_MAX from here.
constexpr int64_t COUNTER_LIMIT = 1000000000;

// Reads FEN text from its start; never looks past the end.
struct FenReader {
    const std::string& text;
    size_t at = 0;

    bool done() const { return at >= text.size(); }
    unsigned char peek() const { return static_cast<unsigned char>(text[at]); }
    bool blank() const { return !done() && std::isspace(peek()); }
    // Next character, or 0 at the end (nothing is consumed there).
    unsigned char take() { return done() ? 0 : static_cast<unsigned char>(text[at++]); }

    // Signed decimal number after blanks, as formatted extraction reads it. False when no number
    // could be read; value is then 0 when a word stood there and unchanged at the end of the text.
    // A number beyond the counter limits is clamped and ends the reading, like an overflow does.
    bool number(int& value) {
        while (blank()) ++at;
        if (done()) return false;
        size_t i = at;
        bool negative = false;
        if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
        int64_t n = 0;
        bool digits = false, clamped = false;
        for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
            digits = true;
            n = n * 10 + (text[i] - '0');
            if (n > COUNTER_LIMIT) {
                n = COUNTER_LIMIT;
                clamped = true;
            }
        }
        at = text.size();  // a failed or clamped read leaves the rest unread
        if (!digits) {
            value = 0;
            return false;
        }
        value = int(negative ? -n : n);
        if (clamped) return false;
        at = i;
        return true;
    }
};

bool has_piece(const Position& pos, Colour c, PieceType p, Square s) { return (pos.bb[c][p] >> s) & 1; }

// Drops castling rights whose king or rook has left its home square, and an en-passant square that no
// double push of the side not to move can have produced.
void drop_impossible_rights(Position& pos) {
    PlyState& st = *pos.cur;
    for (Colour c = WHITE; c <= BLACK; ++c) {
        if (!has_piece(pos, c, KING, KING_HOME[c])) st.castling &= ~CASTLING_RIGHTS[c];
        if (!has_piece(pos, c, ROOK, KING_SIDE_CORNER[c])) st.castling &= ~KING_SIDE_RIGHT[c];
        if (!has_piece(pos, c, ROOK, QUEEN_SIDE_CORNER[c])) st.castling &= ~QUEEN_SIDE_RIGHT[c];
    }
    if (st.ep == NO_SQUARE) return;
    const Colour pusher = pos.turn ^ 1;
    const int forward = pawn_push(pusher);
    const int passed_rank = pusher == WHITE ? 2 : 5;
    const Square ep = st.ep;
    const bool possible = rank_of(ep) == passed_rank && pos.piece_on[ep] == NO_PIECE &&
                          has_piece(pos, pusher, PAWN, ep + forward) && pos.piece_on[ep - forward] == NO_PIECE;
    if (!possible) st.ep = NO_SQUARE;
}

}  // namespace

std::string square_to_string(Square s) { return {char('a' + file_of(s)), char('1' + rank_of(s))}; }

std::string move_to_string(Move m) {
    std::string text = square_to_string(move_from(m)) + square_to_string(move_to(m));
    if (move_kind(m) == MOVE_PROMOTION) text += PIECE_LABEL[BLACK][move_promotion(m)];
    return text;
}

void Position::set_fen(const std::string& fen) {
    clear();
    FenReader in{fen};

    // Placement, rank 8 first; a letter that would fall off the board or onto a taken square is skipped.
    int64_t index = 56;
    while (!in.done()) {
        const unsigned char ch = in.take();
        if (std::isspace(ch)) break;
        if (ch >= '1' && ch <= '8') {
            index += ch - '0';
        } else if (ch == '/') {
            index -= 16;
        } else {
            const Colour c = std::isupper(ch) ? WHITE : BLACK;
            const size_t found = PIECE_LABEL[c].find(char(ch));
            if (found != std::string::npos && index >= 0 && index < 64 && piece_on[index] == NO_PIECE) {
                const Square s = Square(index);
                set_square(c, PieceType(found), s, true);
                if (found == size_t(KING)) king_sq[c] = s;
            }
            ++index;
        }
    }

    // Side to move: 'w' is White, anything else (or nothing) Black.
    turn = in.take() == 'w' ? WHITE : BLACK;
    if (turn == BLACK) {
        cur->key ^= ZOBRIST_TURN;
        cur->pawn_key ^= ZOBRIST_TURN;
    }
    in.take();

    // Castling rights: K and Q in either case; the case of the letter gives the colour.
    while (!in.done()) {
        const unsigned char ch = in.take();
        if (std::isspace(ch)) break;
        const Colour c = std::isupper(ch) ? WHITE : BLACK;
        const int up = std::toupper(ch);
        if (up == 'K') cur->castling |= KING_SIDE_RIGHT[c];
        if (up == 'Q') cur->castling |= QUEEN_SIDE_RIGHT[c];
    }

    // En-passant square: a file letter followed by a rank digit.
    const unsigned char file_letter = in.take();
    if (file_letter >= 'a' && file_letter <= 'h') {
        const unsigned char rank_digit = in.take();
        if (rank_digit >= '1' && rank_digit <= '8') cur->ep = (file_letter - 'a') + 8 * (rank_digit - '1');
    }

    if (in.number(cur->rule50)) in.number(fullmove);

    drop_impossible_rights(*this);
    finish_record();
}

std::string Position::get_fen() const {
    std::string fen;
    for (int rank = 7; rank >= 0; --rank) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            const Square s = 8 * rank + file;
            if (piece_on[s] == NO_PIECE) {
                ++empty;
                continue;
            }
            if (empty) fen += char('0' + empty);
            empty = 0;
            fen += PIECE_LABEL[(occ[WHITE] >> s) & 1 ? WHITE : BLACK][piece_on[s]];
        }
        if (empty) fen += char('0' + empty);
        if (rank) fen += '/';
    }
    fen += turn == WHITE ? " w " : " b ";
    const int rights = cur->castling;
    if (rights & KING_SIDE_RIGHT[WHITE]) fen += 'K';
    if (rights & QUEEN_SIDE_RIGHT[WHITE]) fen += 'Q';
    if (rights & KING_SIDE_RIGHT[BLACK]) fen += 'k';
    if (rights & QUEEN_SIDE_RIGHT[BLACK]) fen += 'q';
    if (!rights) fen += '-';
    fen += ' ';
    fen += cur->ep < 64 ? square_to_string(cur->ep) : "-";
    fen += ' ' + std::to_string(cur->rule50) + ' ' + std::to_string(fullmove);
    return fen;
}

Move Position::parse_move(const std::string& text) const {
    // Only the first five characters count; anything after a promotion letter is not looked at.
    if (text.size() < 4) return 0;
    for (int i = 0; i < 4; i += 2)
        if (text[i] < 'a' || text[i] > 'h' || text[i + 1] < '1' || text[i + 1] > '8') return 0;
    const Square from = (text[0] - 'a') + 8 * (text[1] - '1');
    const Square to = (text[2] - 'a') + 8 * (text[3] - '1');
    if (text.size() >= 5) {
        const size_t found = PIECE_LABEL[BLACK].find(text[4]);
        if (found == std::string::npos || found < size_t(KNIGHT) || found > size_t(QUEEN)) return 0;
        return make_move(from, to, MOVE_PROMOTION, PieceType(found));
    }
    if (piece_on[from] == PAWN && to == cur->ep) return make_move(from, to, MOVE_EN_PASSANT);
    if (piece_on[from] == KING && (to == from + 2 || from == to + 2)) return make_move(from, to, MOVE_CASTLING);
    return make_move(from, to);
}

std::ostream& print_position(std::ostream& out, const Position& pos) {
    for (int rank = 7; rank >= 0; --rank) {
        for (int file = 0; file < 8; ++file) {
            const Square s = 8 * rank + file;
            char ch = s == pos.cur->ep ? '*' : '.';
            if (pos.piece_on[s] != NO_PIECE)
                ch = PIECE_LABEL[(pos.occ[WHITE] >> s) & 1 ? WHITE : BLACK][pos.piece_on[s]];
            out << ' ' << ch;
        }
        out << '\n' << std::flush;
    }
    out << pos.get_fen() << '\n' << std::flush;
    return out;
}

std::string Position::move_to_san(Move m) const {
    const Square from = move_from(m), to = move_to(m);
    const PieceType piece = PieceType(piece_on[from]);
    const int kind = move_kind(m);
    const bool capture = kind == MOVE_EN_PASSANT || piece_on[to] != NO_PIECE;
    std::string san;
    if (kind == MOVE_CASTLING) {
        san = file_of(to) == 6 ? "OO" : "OOO";
    } else {
        if (piece == PAWN) {
            if (capture) san = std::string(1, char('a' + file_of(from))) + 'x';
        } else {
            san = PIECE_LABEL[WHITE][piece];
            Bitboard rivals = attacks_from(piece, to, cur->occupancy) & bb[turn][piece] & ~cur->pinned;
            if (more_than_one(rivals)) {
                rivals &= ~square_bb(from);
                const Square other = lsb(rivals);
                san += file_of(other) == file_of(from) ? char('1' + rank_of(from)) : char('a' + file_of(from));
            }
            if (capture) san += 'x';
        }
        san += square_to_string(to);
        if (kind == MOVE_PROMOTION) san += PIECE_LABEL[WHITE][move_promotion(m)];
    }
    if (gives_check(m) != NO_CHECK) san += '+';
    return san;
}
