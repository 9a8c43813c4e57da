// End-of-chunk processing: thinking, pondering, analysis and the engine's move.
#include "engine/thinking.h"
#include "engine/game.h"

void stop_background_search() {}
void clear_search_tables() {}
void set_cores(u32 n) { cores_request = n; }
void set_hash_exponent(u32 exponent) { hash_exponent_request = exponent; }
void register_tablebases(const char*, size_t, const char*) {}
void end_of_chunk() {}
