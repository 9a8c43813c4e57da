// Command text as both front ends read it: a cursor over a chunk of lines that never leaves it,
// words, and one number parser.
#pragma once
#include <cstddef>
#include "board/types.h"
#include "search/state.h"

// Numbers saturate at +-NUMBER_LIMIT: every later computation with them stays inside 64 bits.
constexpr i64 NUMBER_LIMIT = 1000000000000;

inline bool is_blank(char ch) { return ch == ' ' || ch == '\r' || ch == '\n' || ch == '\t'; }
inline bool is_line_end(char ch) { return ch == '\n' || ch == '\r' || ch == '\0'; }
inline bool is_digit(char ch) { return ch >= '0' && ch <= '9'; }

// Cursor over one NUL-terminated chunk; never moves past the NUL.
struct Cursor {
    char* text;
    size_t cur;

    // Moves over n characters of the current line; a command never reaches into the next.
    void advance(size_t n);
    void skip_blanks();  // spaces, tabs and line ends
    void skip_spaces();  // spaces and tabs
    void to_line_end();
    void to_word_end();
    const char* here() const { return text + cur; }
    bool at_line_end() const { return is_line_end(text[cur]); }
    // Copies the word at the cursor into out (cut to capacity - 1, NUL-terminated) and moves
    // past it.
    void take_word(char* out, size_t capacity);
    bool starts_with(const char* kw) const;
    // The whole word at the cursor is kw.
    bool is_word(const char* kw) const;
    // A decimal number at the cursor (an optional sign, then digits), saturating at
    // +-NUMBER_LIMIT; false (cursor unchanged) when no digit is there.
    bool number(i64& value);
};

// How a front end writes castling: the king's step to its castling square (UCI and xboard in
// standard chess), the king taking its own rook (UCI_Chess960), or O-O / O-O-O (xboard's
// fischerandom, which takes nothing else from an engine).
enum CastlingNotation : u8 { CASTLING_KING_STEP, CASTLING_KING_TAKES_ROOK, CASTLING_O_O };
// The text of a principal-variation entry (search/state.h), NUL-terminated; returns its length.
u32 entry_text(char* out, Move entry, CastlingNotation notation);

// A whole word that is a decimal number (a sign allowed), saturating as above.
bool parse_number(const char* word, i64& value);
inline i64 clamp_number(i64 v, i64 low, i64 high) { return v < low ? low : v > high ? high : v; }

// Whether the text holds nothing but blanks and line ends.
bool is_blank_text(const char* text);
// Skips blanks and returns whether the text starts with the word.
bool starts_with_word(const char* text, const char* word);

// The beginning of a line too long to be read (input.h), as a message can show it: its first
// word and what follows up to `capacity` - 1 characters, control characters as '?'. Returns
// whether its first word is `word` (the command must still be answered).
bool long_line_head(const char* head, char* out, size_t capacity, const char* word);

// Whether two texts are the same but for the case of their ASCII letters.
bool same_text_nocase(const char* a, const char* b);

// The end of text[start, end) without its trailing blanks.
size_t trimmed_end(const char* text, size_t start, size_t end);

// The words of a line (changed in place: blanks become NULs), at most `capacity` of them.
u32 split_words(char* line, char** words, u32 capacity);
