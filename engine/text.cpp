// Command text: the cursor, words and numbers.
#include "engine/text.h"
#include <cstring>
#include "board/fen.h"

// Command text is read in place: a cursor steps through one NUL-terminated chunk, while the free
// functions test, split or trim single words and lines. Scans stop at the terminating NUL, so
// callers pass no length except where a range or an output capacity is given. Number parsing
// exists once, in the cursor, and the whole-word parser runs a temporary cursor over its argument.
// Move text goes the other way, from a search entry to characters.
void Cursor::advance(size_t n) {
    while (n-- && !is_line_end(text[cur])) ++cur;
}

void Cursor::skip_blanks() {
    while (text[cur] && is_blank(text[cur])) ++cur;
}

void Cursor::skip_spaces() {
    while (text[cur] == ' ' || text[cur] == '\t') ++cur;
}

void Cursor::to_line_end() {
    while (!is_line_end(text[cur])) ++cur;
}

void Cursor::to_word_end() {
    while (text[cur] && !is_blank(text[cur])) ++cur;
}

void Cursor::take_word(char* out, size_t capacity) {
    const size_t start = cur;
    to_word_end();
    // The cursor has already passed the whole word, so the tail of a cut word is not read as the
    // next one. capacity must be at least 1, or the subtraction wraps.
    const size_t n = cur - start < capacity - 1 ? cur - start : capacity - 1;
    std::memcpy(out, text + start, n);
    out[n] = '\0';
}

bool Cursor::starts_with(const char* kw) const {
    return std::strncmp(text + cur, kw, std::strlen(kw)) == 0;
}

bool Cursor::is_word(const char* kw) const {
    const size_t n = std::strlen(kw);
    return std::strncmp(text + cur, kw, n) == 0 && (is_blank(text[cur + n]) || !text[cur + n]);
}

bool Cursor::number(i64& value) {
    size_t p = cur;
    const bool negative = text[p] == '-';
    if (text[p] == '-' || text[p] == '+') ++p;
    // A lone sign fails here, before cur or value is touched.
    if (!is_digit(text[p])) return false;
    i64 v = 0;
    for (; is_digit(text[p]); ++p) {
        v = v * 10 + (text[p] - '0');
        // Clamping after each digit keeps the next v * 10 + 9 near 10^13, however many digits
        // follow.
        if (v > NUMBER_LIMIT) v = NUMBER_LIMIT;
    }
    cur = p;
    value = negative ? -v : v;
    return true;
}

bool parse_number(const char* word, i64& value) {
    Cursor c{const_cast<char*>(word), 0};
    // "12x" is refused because the cursor stops at the x, yet value already holds 12.
    return c.number(value) && word[c.cur] == '\0';
}

bool is_blank_text(const char* text) {
    for (; *text; ++text)
        if (!is_blank(*text)) return false;
    return true;
}

bool starts_with_word(const char* text, const char* word) {
    while (is_blank(*text)) ++text;
    const size_t n = std::strlen(word);
    return std::strncmp(text, word, n) == 0 && (is_blank(text[n]) || text[n] == '\0');
}

bool long_line_head(const char* head, char* out, size_t capacity, const char* word) {
    size_t n = 0;
    for (; head[n] && n + 1 < capacity; ++n) out[n] = u8(head[n]) < 0x20 ? '?' : head[n];
    out[trimmed_end(out, 0, n)] = '\0';
    // Tests head, not out, where a leading tab has become '?'.
    return starts_with_word(head, word);
}

bool same_text_nocase(const char* a, const char* b) {
    const auto lower = [](char ch) { return ch >= 'A' && ch <= 'Z' ? char(ch - 'A' + 'a') : ch; };
    for (; *a && *b; ++a, ++b)
        if (lower(*a) != lower(*b)) return false;
    // One text has ended here: "Hash" and "Hash2" differ.
    return *a == *b;
}

size_t trimmed_end(const char* text, size_t start, size_t end) {
    while (end > start && is_blank(text[end - 1])) --end;
    return end;
}

u32 split_words(char* line, char** words, u32 capacity) {
    u32 n = 0;
    for (char* p = line; *p && n < capacity;) {
        while (*p == ' ' || *p == '\t') *p++ = '\0';
        if (!*p) break;
        // Only a further round terminates this word: with capacity 2, "a b c" gives "a" and "b c".
        words[n++] = p;
        while (*p && *p != ' ' && *p != '\t') ++p;
    }
    return n;
}

u32 entry_text(char* out, Move e, CastlingNotation notation) {
    const Move m = pv_move(e);
    if (!pv_is_castling(e))
        return move_to_text(out, m.from, m.to, pv_is_promotion(e), pv_selector(e));
    const CastlingSquares c = castling_squares(m, pv_is_chess960(e));
    if (notation == CASTLING_O_O) {
        std::strcpy(out, c.king_side ? "O-O" : "O-O-O");
        return c.king_side ? 3 : 5;
    }
    return move_to_text(out, m.from, notation == CASTLING_KING_STEP ? c.king_to : c.rook, false, 0);
}
