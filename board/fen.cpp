// FEN parsing and printing, coordinate move text.
#include "board/fen.h"
#include "board/attacks.h"
#include "board/bitops.h"
#include "board/geometry.h"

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
// Cursor over the FEN text that never reads past len or the first NUL.
struct Cursor {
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

i32 parse_fen(const char* text, size_t len, Position& out) {
    Cursor cur{text, len, 0};
    Position pos = {};
    cur.skip_blanks();

    // Board: eight rows from rank 8 down, each exactly eight squares, separated by '/'.
    for (int row = 0; row < 8; ++row) {
        int col = 0;
        while (col < 8) {
            const char ch = cur.get();
            if (ch >= '1' && ch <= '8') {
                col += ch - '0';
                if (col > 8) return -1;
            } else {
                const i32 code = letter_code(ch);
                if (code < 0) return -1;
                pos.board[make_square(u32(col), u32(7 - row))] = u8(code);
                ++col;
            }
        }
        if (row < 7 && cur.get() != '/') return -1;
    }
    if (!cur.at_field_end()) return -1;

    // Side to move.
    cur.skip_blanks();
    const char side = cur.get();
    // Some interfaces write the side in upper case.
    if (side == 'w' || side == 'W') pos.side = WHITE;
    else if (side == 'b' || side == 'B') pos.side = BLACK;
    else return -1;
    if (!cur.at_field_end()) return -1;

    // Castling rights.
    cur.skip_blanks();
    u32 castling = 0;
    if (cur.peek() == '-') {
        cur.get();
    } else {
        while (!cur.at_field_end()) {
            switch (cur.get()) {
            case 'K': castling |= 2; break;
            case 'Q': castling |= 1; break;
            case 'k': castling |= 8; break;
            case 'q': castling |= 4; break;
            default: return -1;
            }
        }
    }
    if (!cur.at_field_end()) return -1;

    // En passant square.
    cur.skip_blanks();
    u32 ep = NO_SQUARE;
    if (cur.peek() == '-') {
        cur.get();
    } else if (!cur.at_field_end()) {
        const char f = cur.get(), r = cur.get();
        if (!is_file_char(f) || !(r == '3' || r == '6')) return -1;
        ep = make_square(u32(f - 'a'), u32(r - '1'));
    }
    if (!cur.at_field_end()) return -1;

    // Halfmove clock (capped) and fullmove number (read and discarded).
    cur.skip_blanks();
    u32 clock = 0;
    while (cur.peek() >= '0' && cur.peek() <= '9') {
        clock = clock * 10 + u32(cur.get() - '0');
        if (clock > 100) clock = 100;
    }
    if (!cur.at_field_end()) return -1;
    cur.skip_blanks();
    while (cur.peek() >= '0' && cur.peek() <= '9') cur.get();
    if (!cur.at_field_end()) return -1;

    // Material: one king per side, at most 8 pawns and 16 pieces, no pawn on rank 1 or 8.
    u32 count[2] = {0, 0}, pawns[2] = {0, 0}, kings[2] = {0, 0};
    for (u32 s = 0; s < 64; ++s) {
        const u8 code = pos.board[s];
        if (!code) continue;
        const u32 c = colour_of(code);
        ++count[c];
        if (type_of(code) == KING) {
            ++kings[c];
            pos.king_square[c] = u8(s);
        }
        if (type_of(code) == PAWN) {
            ++pawns[c];
            if (rank_of(s) == 0 || rank_of(s) == 7) return -1;
        }
    }
    for (u32 c = 0; c < 2; ++c)
        if (kings[c] != 1 || pawns[c] > 8 || count[c] > 16) return -1;
    // Pieces beyond the initial set must have come from pawns: the material index then stays
    // within the range of the material table.
    for (u32 c = 0; c < 2; ++c) {
        u32 promoted = pawns[c];
        const u32 initial[7] = {0, 0, 2, 2, 2, 1, 1};
        for (u32 t = KNIGHT; t <= QUEEN; ++t) {
            u32 n = 0;
            for (u32 s = 0; s < 64; ++s) n += pos.board[s] == make_code(t, c);
            if (n > initial[t]) promoted += n - initial[t];
        }
        if (promoted > 8) return -1;
    }

    // Castling rights only where king and rook stand on their squares.
    const u8 wk = make_code(KING, 0), bk = make_code(KING, 1);
    const u8 wr = make_code(ROOK, 0), br = make_code(ROOK, 1);
    if (pos.board[32] != wk) castling &= ~3u;
    if (pos.board[0] != wr) castling &= ~1u;
    if (pos.board[56] != wr) castling &= ~2u;
    if (pos.board[39] != bk) castling &= ~12u;
    if (pos.board[7] != br) castling &= ~4u;
    if (pos.board[63] != br) castling &= ~8u;
    pos.castling = castling;

    // En passant square: on the rank behind a pawn of the side not to move that could just have
    // advanced two squares, with the square it came from empty; otherwise dropped.
    if (ep != NO_SQUARE) {
        const bool white_to_move = pos.side == WHITE;
        if (rank_of(ep) != (white_to_move ? 5u : 2u)) return -1;
        const u32 pawn_sq = white_to_move ? ep - 1 : ep + 1;
        const u32 origin = white_to_move ? ep + 1 : ep - 1;
        if (pos.board[pawn_sq] != make_code(PAWN, white_to_move ? 1 : 0) || pos.board[ep] ||
            pos.board[origin])
            ep = NO_SQUARE;
    }
    pos.ep_square = u8(ep);
    pos.halfmove = u8(clock);
    pos.null_move = out.null_move;

    pos.pst_mid = i16(pst_sum_mid(pos));
    pos.pst_end = i16(pst_sum_end(pos));
    pos.key = compute_key(pos);
    pos.pawn_key = compute_pawn_key(pos);
    build_bitboards(pos);
    pos.material_index = material_index(pos);

    // The side that has just moved must not have left its king in check.
    const u32 other = other_side(pos.side);
    if (find_attacker(pos, pos.king_square[other - 1], other) ||
        (KingAttacks[pos.king_square[0]] & bit(pos.king_square[1])))
        return -1;

    out = pos;
    return i32(pos.material_index);
}

u32 print_fen(char* buf, const Position& pos) {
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
    if (!pos.castling) *p++ = '-';
    if (pos.castling & 2) *p++ = 'K';
    if (pos.castling & 1) *p++ = 'Q';
    if (pos.castling & 8) *p++ = 'k';
    if (pos.castling & 4) *p++ = 'q';
    *p++ = ' ';
    if (pos.ep_square == NO_SQUARE) {
        *p++ = '-';
    } else {
        *p++ = char('a' + file_of(pos.ep_square));
        *p++ = char('1' + rank_of(pos.ep_square));
    }
    // The position keeps no fullmove number; 1 keeps the text well-formed.
    const u32 h = pos.halfmove;
    *p++ = ' ';
    if (h >= 100) *p++ = char('0' + h / 100);
    if (h >= 10) *p++ = char('0' + h / 10 % 10);
    *p++ = char('0' + h % 10);
    *p++ = ' ';
    *p++ = '1';
    *p++ = '\n';
    *p = '\0';
    return u32(p - buf);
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
