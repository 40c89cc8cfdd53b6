// libFuzzer entry points for one target, named when it is compiled (KORVANE_FUZZ_TARGET).
#include "FuzzChecks.h"

#include <cstdio>
#include <cstdlib>

namespace
{
const korvane::fuzz::Target* target = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    target = korvane::fuzz::findTarget (KORVANE_FUZZ_TARGET);

    if (target == nullptr)
    {
        std::fprintf (stderr, "no fuzz target named %s\n", KORVANE_FUZZ_TARGET);
        std::abort();
    }

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto problem = target->check (data, size);

    if (! problem.empty())
    {
        // libFuzzer keeps an input that aborts, as it does one that crashes.
        std::fprintf (stderr, "%s check failed: %s\n", target->name, problem.c_str());
        std::abort();
    }

    return 0;
}
