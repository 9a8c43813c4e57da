// The hash memory: transposition table, pawn hash, evaluation cache, material table and the
// slider-attack tables in one place, in large pages where the system grants them.
#pragma once
#include "board/types.h"

constexpr u32 DEFAULT_HASH_EXPONENT = MEMORY_COMMAND ? 24 : 25;
constexpr u32 MIN_HASH_EXPONENT = 17;
constexpr u32 MAX_HASH_EXPONENT = 31;  // 2^31 entries of 8 bytes: 16 GiB

// Allocates the tables for 2^k transposition-table entries (the first call draws the hash keys
// too). When that size cannot be had, smaller tables are tried and finally the current ones are
// kept; returns the exponent in use. No search may run meanwhile.
u32 allocate_hash(u32 k);
// The exponent in use (0 before the first allocation), and whether the tables live in large
// pages.
u32 hash_exponent();
bool hash_in_large_pages();
// Builds the slider attack tables again into their area of the current block (start-up).
void rebuild_slider_tables();
// Exponent for the "memory" command with M megabytes (M >= 1): the largest power of two of
// 8-byte entries that fits in M * 9/8 MiB, at most MAX_HASH_EXPONENT.
u32 hash_exponent_for_megabytes(u64 megabytes);
