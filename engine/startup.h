// Start-up: builds every table in a fixed order and sets up the start position.
#pragma once

void startup();
