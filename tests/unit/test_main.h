// Shared set-up for the unit tests: the engine's start-up runs once per test binary.
#pragma once
#include <gtest/gtest.h>
#include "board/fen.h"
#include "board/position.h"

// Parses a FEN that the test knows to be valid.
inline Position fen(const char* text) {
    Position pos = {};
    EXPECT_GE(parse_fen(text, pos), 0) << text;
    return pos;
}

// Square from its name, e.g. sq("e4").
constexpr unsigned sq(const char* name) {
    return unsigned(name[0] - 'a') * 8 + unsigned(name[1] - '1');
}

// Xorshift step: reproducible random test data.
inline u64 xorshift(u64& state) {
    state ^= state << 13, state ^= state >> 7, state ^= state << 17;
    return state;
}
