// The UCI front end: the same engine for the GUIs, tournament managers and bots that speak UCI.
// Its first command "uci" chooses it; the loop then serves the protocol for the rest of the run.
#pragma once
#include "engine/input.h"

// Serves UCI, beginning with a chunk already read (which starts with "uci"); never returns.
[[noreturn]] void uci_loop(char* first_chunk, InputEvent first_event);
