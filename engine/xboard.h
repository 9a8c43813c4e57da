// The xboard command loop.
#pragma once
#include "engine/input.h"

// Serves the protocol, beginning with a chunk already read (and its event); never returns.
[[noreturn]] void xboard_loop(char* first_chunk, InputEvent first_event);
