// The one output path to the interface: every message is formatted into one buffer and written
// with one write, so lines from several threads never interleave.
#pragma once

// A message the diagnostic log does not record (thinking lines, answers to the interface's
// queries and errors).
void send(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// A message the diagnostic log also records, behind "[OUT]": the start text, the feature lines
// and the engine's moves.
void send_logged(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
