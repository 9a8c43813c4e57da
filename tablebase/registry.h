// The registry: directories, the 145 name stems, material keys, the hash of signatures and the
// lock that serialises the opening of tables.
#pragma once
#include "tablebase/records.h"

extern char EgtWdlDir[EGT_DIR_CAPACITY];
extern char EgtDtzDir[EGT_DIR_CAPACITY];
extern RecursiveLock egt_lock;

EgtHashSlot* egt_find(u64 key);
// Retires an entry: its signature no longer matches any probe (a missing or damaged file).
void egt_retire(const EgtEntryHead* entry);
// Changes at every registration: caches of tables opened before it (the DTZ cache) start over.
u32 egt_registry_generation();
