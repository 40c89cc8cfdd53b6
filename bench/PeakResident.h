// The largest resident size of this process over a stretch of a benchmark (Linux).
#pragma once

#include <malloc.h>

#include <fstream>
#include <string>

namespace korvane::bench
{
/** Starts a new stretch: freed memory that the C library kept goes back to the system, and the
    kernel forgets the peak so far (Linux 4.0 and later). */
inline void resetPeakResident()
{
    malloc_trim (0);
    std::ofstream ("/proc/self/clear_refs") << "5";
}

/** The largest resident size since the last reset, in MB (VmHWM); 0 where it cannot be read. */
inline double peakResidentMB()
{
    std::ifstream status ("/proc/self/status");
    for (std::string line; std::getline (status, line);)
        if (line.rfind ("VmHWM:", 0) == 0)
            return std::stod (line.substr (6)) / 1024.0;   // in kB
    return 0.0;
}
} // namespace korvane::bench
