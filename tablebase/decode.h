// The table file format: the headers of a mapped file parsed into decoders, and the value at an
// index.
#pragma once
#include "tablebase/records.h"

// Reads the WDL file of the entry from the directory list; 1 on success, 0 for a missing or
// corrupt file (the damage is announced with the file's path).
int egt_open_wdl(EgtEntryHead* entry, const char* dirs, const char* stem);
// Parses a mapped DTZ file (path: its name, for the announcement of damage) into its entry; 1
// or 0.
int egt_open_dtz(EgtEntryHead* entry, const char* path);
// Value byte at the index, or -1 when the file turns out inconsistent there.
i32 egt_decode(const EgtDecoder* d, u64 index);
void egt_free_decoder(EgtDecoder* d);
void egt_free_wdl_decoders(EgtEntryHead* entry);
