// The processors this process may run on, on Linux: its affinity mask (a taskset or a
// container's limit), else the processors online.
#include <sched.h>
#include <unistd.h>
#include "platform/platform.h"

std::uint32_t processor_count() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return std::uint32_t(CPU_COUNT(&set));
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? std::uint32_t(n) : 1;
}
