// Process services in a browser: there are no signals, no program file and no other program to
// start; the end of the program ends the module (the page or node is told through onExit).
#include <unistd.h>
#include <cstdlib>
#include "platform/platform.h"

void ignore_interrupts() {}

// The module's own environment (the page and node set none of the engine's variables).
const char* environment_value(const char* name) { return std::getenv(name); }

bool program_directory(char*, size_t) { return false; }

int run_program(const char*, char**) { return -1; }

void process_exit(int code) { _exit(code); }
