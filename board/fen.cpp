// FEN parsing and printing, coordinate move text.
#include "board/fen.h"
#include "board/attacks.h"
#include "board/bitops.h"
#include "board/geometry.h"
#include "board/movegen.h"

static i32 letter_code(char ch) {
    const char* white = "PNBRQK";
    const char* black = "pnbrqk";
    for (u32 t = 0; t < 6; ++t) {
        if (ch == white[t]) return make_code(t + 1, 0);
        if (ch == black[t]) return make_code(t + 1, 1);
    }
    return -1;
}

namespace {
// FenCursor over the FEN text that never reads past len or the first NUL.
struct FenCursor {
    const char* t;
    size_t len, i;
    char peek() const { return i < len && t[i] ? t[i] : '\0'; }
    char get() {
        char ch = peek();
        if (ch) ++i;
        return ch;
    }
    void skip_blanks() {
        while (peek() == ' ' || peek() == '\t') ++i;
    }
    bool at_field_end() const {
        char ch = peek();
        return ch == '\0' || ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r';
    }
};
}  // namespace

namespace {

// Standard squares of the castling rooks by right (bit order of Position::castling), and the
// bits of each colour's rights.
constexpr u8 StandardRook[4] = {0, 56, 7, 63};  // a1, h1, a8, h8
constexpr u32 ColourRights[2] = {3, 12};
constexpr u32 KING_FILE_E = 4;
constexpr Bitboard STANDARD_CASTLE_SQUARES = 0x8100008100000081ull;  // a1 a8 e1 e8 h1 h8

// The castling field as written: for each colour, the wings asked for by K/Q (outermost rook)
// and the rook files named by letter.
struct CastlingField {
    bool any;
    u32 wings[2];  // bit 0 queen's side (Q/q), bit 1 king's side (K/k)
    u32 files[2];  // bit f: the rook on file f (A-H / a-h)
};

// Step 1: eight rows from rank 8 down, each exactly eight squares, separated by '/'.
bool read_board(FenCursor& cur, Position& pos) {
    for (int row = 0; row < 8; ++row) {
        int col = 0;
        while (col < 8) {
            const char ch = cur.get();
            if (ch >= '1' && ch <= '8') {
                col += ch - '0';
                if (col > 8) return false;
            } else {
                const i32 code = letter_code(ch);
                if (code < 0) return false;
                pos.board[make_square(u32(col), u32(7 - row))] = u8(code);
                ++col;
            }
        }
        if (row < 7 && cur.get() != '/') return false;
    }
    return cur.at_field_end();
}

// Step 2: the side to move (some interfaces write it in upper case).
bool read_side(FenCursor& cur, Position& pos) {
    cur.skip_blanks();
    const char side = cur.get();
    if (side == 'w' || side == 'W')
        pos.side = WHITE;
    else if (side == 'b' || side == 'B')
        pos.side = BLACK;
    else
        return false;
    return cur.at_field_end();
}

// Step 3: the castling field, KQkq or rook files (either form, or both mixed).
bool read_castling(FenCursor& cur, CastlingField& f) {
    cur.skip_blanks();
    f = {};
    if (cur.peek() == '-') {
        cur.get();
        return cur.at_field_end();
    }
    while (!cur.at_field_end()) {
        const char ch = cur.get();
        if (ch == 'K' || ch == 'Q')
            f.wings[0] |= ch == 'K' ? 2 : 1;
        else if (ch == 'k' || ch == 'q')
            f.wings[1] |= ch == 'k' ? 2 : 1;
        else if (ch >= 'A' && ch <= 'H')
            f.files[0] |= 1u << (ch - 'A');
        else if (ch >= 'a' && ch <= 'h')
            f.files[1] |= 1u << (ch - 'a');
        else
            return false;
        f.any = true;
    }
    return true;
}

// Step 4: the en passant square (checked against the board in step 8).
bool read_en_passant(FenCursor& cur, u32& ep) {
    cur.skip_blanks();
    ep = NO_SQUARE;
    if (cur.peek() == '-') {
        cur.get();
    } else if (!cur.at_field_end()) {
        const char f = cur.get(), r = cur.get();
        if (!is_file_char(f) || !(r == '3' || r == '6')) return false;
        ep = make_square(u32(f - 'a'), u32(r - '1'));
    }
    return cur.at_field_end();
}

// Step 5: the halfmove clock (capped at 100) and the fullmove number (1 for 0 or none).
bool read_counters(FenCursor& cur, Position& pos, u32& fullmove) {
    cur.skip_blanks();
    u32 clock = 0;
    while (cur.peek() >= '0' && cur.peek() <= '9') {
        clock = clock * 10 + u32(cur.get() - '0');
        if (clock > 100) clock = 100;
    }
    if (!cur.at_field_end()) return false;
    cur.skip_blanks();
    fullmove = 0;
    while (cur.peek() >= '0' && cur.peek() <= '9') {
        fullmove = fullmove * 10 + u32(cur.get() - '0');
        if (fullmove > MAX_FULLMOVE) fullmove = MAX_FULLMOVE;
    }
    if (fullmove == 0) fullmove = 1;
    pos.halfmove = u8(clock);
    return cur.at_field_end();
}

// Step 6: one king per side, at most 8 pawns and 16 pieces, no pawn on rank 1 or 8, and no more
// pieces beyond the initial set than pawns could have become (the material index then stays
// within the range of the material table).
bool material_is_legal(Position& pos) {
    u32 count[2] = {0, 0}, pawns[2] = {0, 0}, kings[2] = {0, 0}, pieces[2][7] = {};
    for (u32 s = 0; s < 64; ++s) {
        const u8 code = pos.board[s];
        if (!code) continue;
        const u32 c = colour_of(code);
        ++count[c];
        ++pieces[c][type_of(code)];
        if (type_of(code) == KING) {
            ++kings[c];
            pos.king_square[c] = u8(s);
        }
        if (type_of(code) == PAWN) {
            ++pawns[c];
            if (promotion_rank(s)) return false;
        }
    }
    constexpr u32 Initial[7] = {0, 0, 2, 2, 2, 1, 1};
    for (u32 c = 0; c < 2; ++c) {
        if (kings[c] != 1 || pawns[c] > 8 || count[c] > 16) return false;
        u32 promoted = pawns[c];
        for (u32 t = KNIGHT; t <= QUEEN; ++t)
            if (pieces[c][t] > Initial[t]) promoted += pieces[c][t] - Initial[t];
        if (promoted > 8) return false;
    }
    return true;
}

// The rook of colour c on its back rank that a right names: by file, or the outermost one on the
// wing (X-FEN); 64 when there is none.
u32 castling_rook(const Position& pos, u32 c, u32 wing, i32 file) {
    const u32 rank = c ? 7 : 0, king_file = file_of(pos.king_square[c]);
    const u8 rook = make_code(ROOK, c);
    if (file >= 0)
        return pos.board[make_square(u32(file), rank)] == rook ? make_square(u32(file), rank) : 64;
    for (u32 i = 0; i < 8; ++i) {
        const u32 f = wing == 2 ? 7 - i : i;  // from the edge inwards
        if (wing == 2 ? f <= king_file : f >= king_file) break;
        if (pos.board[make_square(f, rank)] == rook) return make_square(f, rank);
    }
    return 64;
}

// One right: the king on its back rank, the rook on the wing; its bit, or nothing.
void add_right(Position& pos, u32 c, u32 rook_square) {
    const u32 king = pos.king_square[c];
    if (rook_square == 64 || rank_of(king) != (c ? 7u : 0u) ||
        file_of(rook_square) == file_of(king))
        return;
    const u32 wing = file_of(rook_square) > file_of(king) ? 1 : 0;  // 1 the king's side
    const u32 right = 1u << (2 * c + wing);
    pos.castling |= right;
    pos.castle_rook[2 * c + wing] = u8(rook_square);
    pos.castle_squares |= bit(king) | bit(rook_square);
}

// Step 7: the rights that king and rook on their squares allow. In standard chess KQkq name the
// rooks of the standard array and need the king on the e-file; in Chess960 the outermost rook of
// the wing. Rook files name their rook in both. A right whose king or rook is off the standard
// squares makes castling moves the king taking its own rook.
void set_castling(Position& pos, const CastlingField& f, bool chess960) {
    for (u32 i = 0; i < 4; ++i) pos.castle_rook[i] = StandardRook[i];
    pos.castling = 0;
    pos.castle_squares = 0;
    pos.letters = f.files[0] || f.files[1];
    for (u32 c = 0; c < 2; ++c) {
        for (u32 wing = 1; wing <= 2; ++wing) {
            if (!(f.wings[c] & wing)) continue;
            if (chess960) {
                add_right(pos, c, castling_rook(pos, c, wing, -1));
            } else if (file_of(pos.king_square[c]) == KING_FILE_E) {
                const u32 r = StandardRook[2 * c + wing - 1];
                if (pos.board[r] == make_code(ROOK, c)) add_right(pos, c, r);
            }
        }
        for (u32 file = 0; file < 8; ++file)
            if (f.files[c] & (1u << file)) add_right(pos, c, castling_rook(pos, c, 0, i32(file)));
    }
    pos.chess960 = 0;
    for (u32 i = 0; i < 4; ++i)
        if ((pos.castling & (1u << i)) && (pos.castle_rook[i] != StandardRook[i] ||
                                           file_of(pos.king_square[i / 2]) != KING_FILE_E))
            pos.chess960 = 1;
    if (!pos.chess960) pos.castle_squares = STANDARD_CASTLE_SQUARES;
}

// Step 8: an en passant square only on the rank behind a pawn of the side not to move that could
// just have advanced two squares, with the square it came from empty; otherwise dropped.
bool set_en_passant(Position& pos, u32 ep) {
    if (ep != NO_SQUARE) {
        const bool white_to_move = pos.side == WHITE;
        if (rank_of(ep) != (white_to_move ? 5u : 2u)) return false;
        const u32 pawn_sq = white_to_move ? ep - 1 : ep + 1;
        const u32 origin = white_to_move ? ep + 1 : ep - 1;
        if (pos.board[pawn_sq] != make_code(PAWN, white_to_move ? 1 : 0) || pos.board[ep] ||
            pos.board[origin])
            ep = NO_SQUARE;
    }
    pos.ep_square = u8(ep);
    return true;
}

// Step 9: the redundant fields, and the side that has just moved must not have left its king in
// check (nor may the kings touch).
bool complete_position(Position& pos) {
    pos.pst_mid = i16(pst_sum_mid(pos));
    pos.pst_end = i16(pst_sum_end(pos));
    pos.key = compute_key(pos);
    pos.pawn_key = compute_pawn_key(pos);
    build_bitboards(pos);
    pos.material_index = material_index(pos);
    const u32 other = other_side(pos.side);
    return !find_attacker(pos, pos.king_square[other - 1], other) &&
           !(KingAttacks[pos.king_square[0]] & bit(pos.king_square[1]));
}

}  // namespace

i32 parse_fen(const char* text, size_t len, Position& out, bool chess960, u32* fullmove) {
    FenCursor cur{text, len, 0};
    Position pos = {};
    CastlingField castling;
    u32 ep, move_number;
    cur.skip_blanks();
    if (!read_board(cur, pos) || !read_side(cur, pos) || !read_castling(cur, castling) ||
        !read_en_passant(cur, ep) || !read_counters(cur, pos, move_number) ||
        !material_is_legal(pos))
        return -1;
    set_castling(pos, castling, chess960);
    if (!set_en_passant(pos, ep)) return -1;
    pos.null_move = out.null_move;
    if (!complete_position(pos)) return -1;
    out = pos;
    if (fullmove) *fullmove = move_number;
    return i32(pos.material_index);
}

namespace {
// The castling field as the client wrote it: rook files (Shredder-FEN), or KQkq with a file
// letter where K or Q would name another rook than the right's (X-FEN); "-" without rights.
u32 castling_text(char* out, const Position& pos) {
    if (!pos.castling) {
        *out = '-';
        return 1;
    }
    u32 n = 0;
    for (u32 c = 0; c < 2; ++c)
        for (u32 wing = 2; wing >= 1; --wing) {  // the king's side first
            const u32 i = 2 * c + wing - 1;
            if (!(pos.castling & (1u << i))) continue;
            const u32 rook = pos.castle_rook[i];
            const char upper = c ? 0 : 'A' - 'a';
            const bool outermost = castling_rook(pos, c, wing, -1) == rook;
            if (pos.letters || !outermost)
                out[n++] = char('a' + file_of(rook) + upper);
            else
                out[n++] = char((wing == 2 ? 'k' : 'q') + upper);
        }
    return n;
}
}  // namespace

u32 board_text(char* buf, const Position& pos) {
    static const char FRAME[] = " +---+---+---+---+---+---+---+---+\n";
    char* p = buf;
    auto put = [&p](const char* t) {
        while (*t) *p++ = *t++;
    };
    put(FRAME);
    for (u32 r = 8; r-- > 0;) {
        for (u32 f = 0; f < 8; ++f) {
            const u8 code = pos.board[make_square(f, r)];
            put(" | ");
            *p++ = code ? (code & WHITE_BIT ? "PNBRQK" : "pnbrqk")[type_of(code) - 1] : ' ';
        }
        put(" | ");
        *p++ = char('1' + r);
        *p++ = '\n';
        put(FRAME);
    }
    put("   a   b   c   d   e   f   g   h\n");
    *p = '\0';
    return u32(p - buf);
}

u32 print_fen(char* buf, const Position& pos, u32 fullmove) {
    char* p = buf;
    for (u32 r = 0; r < 8; ++r) {
        u32 empty = 0;
        for (u32 c = 0; c < 8; ++c) {
            const u8 code = pos.board[c * 8 + (7 - r)];
            if (!code) {
                ++empty;
                continue;
            }
            if (empty) *p++ = char('0' + empty);
            empty = 0;
            *p++ = (code & WHITE_BIT ? "PNBRQK" : "pnbrqk")[type_of(code) - 1];
        }
        if (empty) *p++ = char('0' + empty);
        if (r < 7) *p++ = '/';
    }
    *p++ = ' ';
    *p++ = pos.side == WHITE ? 'w' : 'b';
    *p++ = ' ';
    p += castling_text(p, pos);
    *p++ = ' ';
    if (pos.ep_square == NO_SQUARE) {
        *p++ = '-';
    } else {
        *p++ = char('a' + file_of(pos.ep_square));
        *p++ = char('1' + rank_of(pos.ep_square));
    }
    const u32 h = pos.halfmove;
    *p++ = ' ';
    if (h >= 100) *p++ = char('0' + h / 100);
    if (h >= 10) *p++ = char('0' + h / 10 % 10);
    *p++ = char('0' + h % 10);
    *p++ = ' ';
    // The position keeps no fullmove number: the caller's, 1 when it has none.
    const u32 f = fullmove < 1 ? 1 : fullmove > MAX_FULLMOVE ? MAX_FULLMOVE : fullmove;
    char digits[8];
    u32 k = 0;
    for (u32 v = f; v; v /= 10) digits[k++] = char('0' + v % 10);
    while (k) *p++ = digits[--k];
    *p++ = '\n';
    *p = '\0';
    return u32(p - buf);
}

CastlingSquares castling_squares(Move m, bool chess960_encoding) {
    const bool king_side = file_of(m.to) > file_of(m.from);
    const u32 rank = rank_of(m.from);
    return {king_side, castling_targets(m.from, m.to).king_to,
            chess960_encoding ? u32(m.to) : make_square(king_side ? 7 : 0, rank)};
}

namespace {
// The wing of castling text: 1 for O-O (the king's side), 0 for O-O-O, -1 for other text.
i32 castling_text_wing(const char* t) {
    const auto o = [](char ch) { return ch == 'O' || ch == 'o' || ch == '0'; };
    if (!(o(t[0]) && t[1] == '-' && o(t[2]))) return -1;
    if (!t[3]) return 1;
    return t[3] == '-' && o(t[4]) && !t[5] ? 0 : -1;
}
}  // namespace

bool parse_move_text(const Position& pos, const char* text, Move& m, u32& selector) {
    Move legal[MAX_MOVES];
    const u32 n = generate_legal_moves(pos, legal);
    selector = 0;
    const i32 wing = castling_text_wing(text);
    size_t len = 0;
    while (text[len] && len < 6) ++len;
    if (wing < 0 && ((len != 4 && len != 5) || !has_move_shape(text))) return false;
    const u32 from = wing < 0 ? make_square(u32(text[0] - 'a'), u32(text[1] - '1')) : 64;
    const u32 to = wing < 0 ? make_square(u32(text[2] - 'a'), u32(text[3] - '1')) : 64;
    for (u32 i = 0; i < n; ++i)
        if (wing < 0 && legal[i].from == from && legal[i].to == to) {
            m = legal[i];
            if (is_promotion(pos, from, to) != (len == 5)) return false;
            return len == 4 || promotion_selector(text[4], selector);
        }
    // Castling written another way than the position's encoding.
    for (u32 i = 0; i < n; ++i) {
        if (!is_castling(pos, legal[i].from, legal[i].to)) continue;
        const CastlingSquares c = castling_squares(legal[i], pos.chess960);
        const bool named =
            wing >= 0 ? (wing == 1) == c.king_side
                      : len == 4 && from == legal[i].from && (to == c.rook || to == c.king_to);
        if (named) {
            m = legal[i];
            return true;
        }
    }
    return false;
}

bool promotion_selector(char letter, u32& selector) {
    static constexpr char Letters[] = "qrbn";
    const char lower = letter >= 'A' && letter <= 'Z' ? char(letter - 'A' + 'a') : letter;
    for (u32 i = 0; i < 4; ++i)
        if (Letters[i] == lower) {
            selector = i;
            return true;
        }
    return false;
}

u32 move_to_text(char* buf, u32 from, u32 to, bool promote, u32 selector) {
    u32 n = 0;
    buf[n++] = char('a' + file_of(from));
    buf[n++] = char('1' + rank_of(from));
    buf[n++] = char('a' + file_of(to));
    buf[n++] = char('1' + rank_of(to));
    if (promote) buf[n++] = "qrbn"[selector & 3];
    buf[n] = '\0';
    return n;
}
