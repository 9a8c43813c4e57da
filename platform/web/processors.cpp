// The processors of a browser: navigator.hardwareConcurrency (under node, its processors).
#include <emscripten/threading.h>
#include "platform/platform.h"

std::uint32_t processor_count() {
    const int n = emscripten_num_logical_cores();
    return n > 0 ? std::uint32_t(n) : 1;
}
