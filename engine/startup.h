// Start-up: builds every table in a fixed order and sets up the start position.
#pragma once

// The engine registers the tablebases of the default directory or the environment (step 10);
// tools and tests leave the registry empty, so their searches do not depend on the machine.
void startup(bool with_tablebases);
