// Process services in a browser: there are no signals, no program file and no other program to
// start; the end of the program ends the module (the page or node is told through onExit).
#include <unistd.h>
#include "platform/platform.h"

void ignore_interrupts() {}

bool program_directory(char*, size_t) { return false; }

int run_program(const char*, char**) { return -1; }

void process_exit(int code) { _exit(code); }
