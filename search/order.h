// Move ordering: history table, capture scores and the per-node move orderer.
#pragma once

#include "board/position.h"

// Role of a search node.
enum NodeType : int { NODE_ALL = -1, NODE_PV = 0, NODE_CUT = 1 };
// The type with CUT and ALL swapped and PV kept: the type of every child of a quiescence node and
// of the first child of a full-width node.
constexpr NodeType swap_cut_all(NodeType type) { return NodeType(-type); }

// Ordering scores: the hash move, then captures not losing material (2000 + SEE), the two
// killers, quiet moves by history, captures losing material (SEE - 2000).
constexpr int ORDER_TT_MOVE = 32767;
constexpr int ORDER_CAPTURE_BASE = 2000;
constexpr int ORDER_KILLER_1 = 1999;
constexpr int ORDER_KILLER_2 = 1998;
// MoveOrdererEntry::see before the exchange value is computed.
constexpr int UNKNOWN_SEE = -32767;
// History magnitude at which the whole table is halved.
constexpr int HISTORY_LIMIT = 2000;
// Victim value of a captured or promoted-to piece [piece type PAWN..NO_PIECE].
extern const int VICTIM_VALUE[7];
// Attacker bonus, highest for the king [piece type PAWN..KING].
extern const int ATTACKER_BONUS[6];

struct HistoryTable {
    int table[2][6][64];  // [side to move][moving piece][to-square]

    // Entry of the side to move, the piece on the move's from-square and its to-square.
    int get(const Position& pos, Move m) const;
    // Adds bonus to that entry; halves the whole table when the entry's magnitude reaches HISTORY_LIMIT.
    void add(const Position& pos, Move m, int bonus);
    // Zeroes all entries.
    void clear();
};
extern HistoryTable HISTORY;

// Cheap ordering score of a capture, en-passant capture or promotion: 8 times the captured piece's
// VICTIM_VALUE (plus the promoted piece's less 1) plus the mover's ATTACKER_BONUS; 9 to 60 for
// legal moves.
int capture_order_score(const Position& pos, Move m);

struct MoveOrderer {
    const Position* pos;
    GenMode gen_mode;
    const Move* killers;  // two killer moves, or nullptr
    Move tt_move;
    NodeType node_type;
    // Entry i of the node is moves[i] with its ordering score scores[i] and its exchange value
    // sees[i] (UNKNOWN_SEE unless scoring computed it); the three arrays are kept apart so that
    // picking scans the scores alone. The first count entries are in generation order until
    // picking reorders them.
    Move moves[MAX_MOVES];
    int scores[MAX_MOVES];
    int sees[MAX_MOVES];
    int index;  // next entry to hand out
    int count;  // moves generated

    // Generates (GEN_ALL when in check) and scores the node's moves; quiet moves by HISTORY.
    void init(const Position& p, GenMode mode, const Move* killer_moves, Move hash_move, NodeType type);
    // Scores the generated moves.
    void score_all();
    // Sets entry i's ordering score: ORDER_TT_MOVE for the hash move; for a tactical move its cheap
    // score when the generation is not GEN_ALL, ORDER_CAPTURE_BASE plus that at an ALL node, else its
    // exchange value (also kept in sees[i]) moved ORDER_CAPTURE_BASE away from 0; for a quiet move
    // ORDER_KILLER_1 or ORDER_KILLER_2 for the killers, else its history.
    void score(int i);
    // Best remaining move (first of equal scores) with its exchange value where scoring computed
    // it, else UNKNOWN_SEE; 0 when exhausted.
    Move next(int& see);
    // Steps back over the moves handed out, last first; 0 at the start.
    Move previous();
};
