// The board: pieces as bitboards and per square, and a stack of per-ply records.
//
// Capacity rule: Position::states holds MAX_PLIES records, game moves and search plies
// together. Nothing here tests the room left; callers that push records keep to it:
//  - the game (the UCI "position" command) calls compact_history() after each move it
//    plays, which keeps the record count at or below GAME_PLIES_LIMIT by dropping the
//    oldest records (only the last 100 can matter to the repetition test);
//  - the search and its principal-variation walk play a move only while has_room() holds.
#pragma once

#include <string>

#include "board/bitboard.h"
#include "board/types.h"

// [colour]: the castling-right bits of PlyState::castling, king side, queen side, and both.
inline constexpr int KING_SIDE_RIGHT[2] = {1, 4};
inline constexpr int QUEEN_SIDE_RIGHT[2] = {2, 8};
inline constexpr int CASTLING_RIGHTS[2] = {3, 12};

// Index of the union entry of PlyState::attacks, after the piece types PAWN..KING.
constexpr int ALL_ATTACKS = NO_PIECE;

// A new field goes into PLY_STATE_FIELDS too (tests/board_util.h), or the test build stops.
struct PlyState {
    int captured;           // piece type taken by the record's move (NO_PIECE for castling and en passant)
    int ep;                 // square passed over by the last double push, or NO_SQUARE
    int castling;           // rights: 1 White king side, 2 White queen side, 4 Black king side, 8 Black queen side
    Move last_move;         // move that produced this record; 0 for the null move and the first record
    uint64_t key;           // pieces and side to move
    uint64_t pawn_key;      // pawns, kings and side to move
    Bitboard pinned;        // side to move's pieces pinned to its own king
    Bitboard discoverers;   // side to move's pieces whose leaving uncovers a check
    Bitboard attacked;      // squares attacked by the side not to move (== attacks[them][ALL_ATTACKS])
    Bitboard checkers;      // enemy pieces giving check to the side to move
    Bitboard occupancy;     // all pieces
    int rule50;             // half-moves since the last capture or pawn move
    ScorePair psq[2];       // [colour]: sum of PSQ over the colour's pieces
    int piece_material[2];  // [colour]: sum of PSQ opening parts over knights, bishops, rooks, queens
    Bitboard attacks[2][ALL_ATTACKS + 1];  // [colour][PAWN, KNIGHT, BISHOP (+queens), ROOK (+queens), -, KING, union]
};

// Squares from which a piece of each type of the side to move would attack the enemy king,
// with the record's occupancy: [piece type PAWN..KING, NO_PIECE (always empty)].
struct CheckSquares {
    Bitboard by_piece[7];
};

// Whether a move gives check, and how. DISCOVERED_CHECK: a piece leaving a line, or an en-passant capture
// emptying two squares of one, uncovers a check by another piece (the moving piece may check as well).
// DIRECT_CHECK: any other check; castling always counts as direct.
enum CheckKind : int { NO_CHECK = 0, DIRECT_CHECK = 1, DISCOVERED_CHECK = 2 };

// Most game records kept by compact_history(); the rest of the stack is the search's room.
constexpr int GAME_PLIES_LIMIT = 600;
// Records that compact_history() keeps when it trims the game part.
constexpr int GAME_PLIES_KEPT = 128;

struct Position {
    Bitboard bb[2][6];  // [colour][piece type]
    Bitboard occ[2];    // [colour]
    int piece_on[64];   // piece type per square, NO_PIECE when empty
    PlyState states[MAX_PLIES];
    PlyState* cur;   // record of the current position
    PlyState* root;  // record the running search started from; its abort and PV walk take moves back to it
    int turn;        // side to move
    int king_sq[2];  // [colour]: the king's square
    int fullmove;    // full-move number, raised after each Black move

    // The cleared position; records above the first hold nothing until play writes them.
    Position();

    // --- state, make and unmake ---
    // Empties the position: no pieces, White to move, one zeroed record.
    void clear();
    // Puts a piece on an empty square; with update_state also into the current record's sums and keys.
    void set_square(Colour c, PieceType p, Square s, bool update_state);
    // Exact inverse of set_square.
    void clear_square(Colour c, PieceType p, Square s, bool update_state);
    // Fills the current record's pins and discovered-check candidates of the side to move, the attack
    // sets of both colours, the squares attacked by the side not to move and the checkers, from the board.
    void finish_record();
    // c's pieces pinned to c's king: each the only piece between the king and an enemy bishop, rook or queen.
    Bitboard pinned_pieces(Colour c) const;
    // c's discovered-check candidates: each the only piece between a bishop, rook or queen of c and the enemy king.
    Bitboard discovered_check_candidates(Colour c) const;
    // Enemy pawns, knights, bishops, rooks and queens attacking c's king.
    Bitboard king_attackers(Colour c) const;
    // Makes a legal move, or the null move when m is 0.
    void play(Move m);
    // Takes back the move of the current record; does nothing at the first record.
    void undo();
    // True for a repetition, the fifty-move rule or insufficient material; the repetition walk
    // compares records back to the first one and never below it.
    bool is_draw() const;
    // Transposition-table key: position key with castling rights and en-passant square.
    uint64_t full_key() const;
    // full_key() after the side to move plays the legal move m (0: the null move), computed before;
    // exact unless m castles, changes castling rights, makes an en-passant square, captures en
    // passant or promotes. Serves to prefetch the child's table entry.
    uint64_t key_after(Move m) const;

    // Records in use above the first one.
    int ply_count() const { return int(cur - states); }
    // True when n more records can be pushed.
    bool has_room(int n = 1) const { return ply_count() + n < MAX_PLIES; }
    // Drops the oldest game records once more than GAME_PLIES_LIMIT are in use, keeping
    // the last GAME_PLIES_KEPT; the root points at the first record again. Nothing is recomputed.
    void compact_history();

    // --- text forms ---
    // Replaces the position by the one the FEN text describes (lenient reading).
    void set_fen(const std::string& fen);
    // FEN text of the current position, six fields.
    std::string get_fen() const;
    // The move the coordinate text denotes here (only its first five characters are read), or 0 for
    // text that is not move text; not checked for legality.
    Move parse_move(const std::string& text) const;
    // Empty when the position is safe to search and play, else the reason it is refused.
    std::string validate() const;

    // --- move tests, all before the move is played ---
    // True for captures, en passant and promotions.
    bool is_tactical(Move m) const;
    // True for a pawn move whose pawn is passed on arrival in the opponent's half.
    bool is_passer_push(Move m) const;
    // Whether the move gives check, and how.
    CheckKind gives_check(Move m) const { return gives_check(m, check_squares()); }
    // The same, given check_squares() of the current record (one set of lookups for a whole node).
    CheckKind gives_check(Move m, const CheckSquares& checks) const;
    // The side to move's check squares in the current record.
    CheckSquares check_squares() const;
    // True when the side to move's en-passant capture from..to opens a line from a rook, bishop or queen
    // of colour c to the square k.
    bool en_passant_opens_line(Square from, Square to, Colour c, Square k) const;
    // Static exchange value of the move on its to-square from the mover's side, in SEE_VALUE units (board/psq.h).
    int see(Move m) const;

    // --- diagnostics: the tests and fuzz targets call these, the engine does not ---
    // Keys and sums recomputed from the board agree with the current record.
    bool key_ok() const;
    bool psq_ok() const;
    // Short algebraic text of a legal move, taken before it is played.
    std::string move_to_san(Move m) const;
};

// Defined here so that the search and the orderer, which ask it of every move, inline it.
inline bool Position::is_tactical(Move m) const {
    if (piece_on[move_to(m)] != NO_PIECE) return true;
    const int kind = move_kind(m);
    return kind == MOVE_EN_PASSANT || kind == MOVE_PROMOTION;
}

// Defined here, like is_tactical, so that the search, which asks it of the moves in its loop, inlines it.
inline bool Position::is_passer_push(Move m) const {
    const Square from = move_from(m), to = move_to(m);
    const Colour us = turn, them = us ^ 1;
    if (piece_on[from] != PAWN) return false;
    if (!((OWN_HALF[them] >> to) & 1)) return false;
    if (bb[them][PAWN] & ATTACK_SPAN[us][to]) return false;
    return !((bb[WHITE][PAWN] | bb[BLACK][PAWN]) & FILE_AHEAD[us][to]);
}

// Defined here so that move generation inlines it. The capture empties two squares at once, the mover's
// and the victim's, which may open a rank that neither square alone would.
inline bool Position::en_passant_opens_line(Square from, Square to, Colour c, Square k) const {
    const Square victim = to - pawn_push(turn);
    const Bitboard o = (cur->occupancy & ~square_bb(from) & ~square_bb(victim)) | square_bb(to);
    if (rook_attacks(k, o) & (bb[c][ROOK] | bb[c][QUEEN])) return true;
    return (bishop_attacks(k, o) & (bb[c][BISHOP] | bb[c][QUEEN])) != 0;
}
