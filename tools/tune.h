// quelt-tool tune: fits the evaluation's coefficients to the results of games.
#pragma once

// Whether the arguments (argv[2] on) are the tuner's; prints the usage text when not.
bool tune_arguments(int argc, char** argv);
// Runs the tuner (after start-up); the exit code.
int cmd_tune(int argc, char** argv);
