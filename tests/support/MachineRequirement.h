// Tests that need something from the machine: an X display, the lame encoder, a folder that can be
// made read-only.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace korvane::test
{
/** True in CI (the environment says CI=true), which provides everything such tests need. */
inline bool runningInCi()
{
    const char* ci = std::getenv ("CI");
    return ci != nullptr && std::strcmp (ci, "true") == 0;
}
} // namespace korvane::test

/** Skips the test when `available` is false, so a developer's machine without the thing still
    runs the rest; in CI the test fails instead, so a missing requirement never passes unseen. */
#define KORVANE_REQUIRE_OR_SKIP(available, what)                                   \
    if (! (available))                                                             \
    {                                                                              \
        if (korvane::test::runningInCi())                                          \
            FAIL() << "CI must provide " << what;                                  \
        else                                                                       \
            GTEST_SKIP() << "needs " << what;                                      \
    }
