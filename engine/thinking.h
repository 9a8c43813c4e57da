// What the command loop asks of the search side: stopping a background search, clearing the
// search tables, thread count, hash size and tablebase path.
#pragma once
#include <cstddef>
#include "board/types.h"

constexpr u32 MAX_HASH_EXPONENT = 31;

// Ends a running pondering or analysis search and waits for it.
void stop_background_search();
// Clears the transposition table, pawn hash, killers and history (new game or position).
void clear_search_tables();
void set_cores(u32 n);
void set_hash_exponent(u32 exponent);
// Registers the tables at the path (len characters) unless tables are already registered.
void register_tablebases(const char* path, size_t len, const char* type_text);
// Number of registered tablebases (0 until the tablebase subsystem registers some).
int tablebase_count();
