// Start-up: builds every table in a fixed order, before any command is read.
#pragma once
#include <cstddef>

// The engine registers the tablebases of the default directory or the environment (step 10);
// tools and tests leave the registry empty, so their searches do not depend on the machine.
void startup(bool with_tablebases);
// Start-up's tablebases: the default directory, else the directories the environment names.
void register_startup_tablebases();
