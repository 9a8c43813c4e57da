// Compile-time options that select the deliverable. Each is defined as 0 or 1 by the build.
#pragma once

#if !defined(DIAG_LOG) || !defined(LARGE_PAGES) || !defined(MEMORY_COMMAND) || !defined(HW_POPCOUNT)
#error "DIAG_LOG, LARGE_PAGES, MEMORY_COMMAND and HW_POPCOUNT must each be defined as 0 or 1"
#endif
