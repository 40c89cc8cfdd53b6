// Hostile XML texts for the state and preset-file tests, and a host-like thread to read them on.
#pragma once

#include <juce_core/juce_core.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace korvane::test
{
/** One untrusted text: what it is, its bytes (not always UTF-8) and whether a reader takes it.
    Each sets "tune" to -8 if it is read at all, so a test can tell a refused text from an
    accepted one. */
struct HostileXml
{
    const char* what;
    std::string bytes;
    bool read;
};

inline std::string repeated (const std::string& s, int times)
{
    std::string out;
    out.reserve (s.size() * (size_t) times);

    for (int i = 0; i < times; ++i)
        out += s;

    return out;
}

/** Texts that the framework's parser mishandles: each crashed, hung or loaded something other
    than what it saves. Those marked read are taken once cleaned (a bad byte sequence in a value or
    a text becomes U+FFFD, an instruction is left out); the others are refused whole. */
inline std::vector<HostileXml> hostileXmlTexts()
{
    const std::string tune = R"(<PARAMETERS><PARAM id="tune" value="-8"/>)";

    return {
        // The framework ends the name at the accented letter and reads the quoted value as 4000
        // nested elements, 12 KB in all: enough to overflow a 1 MB stack.
        { "markup hidden in a value behind a non-ASCII name",
          tune + "<X\xc3\xa9 v=\"" + repeated ("<a>", 4000) + "\"/></PARAMETERS>", false },
        { "12 KB of nesting", tune + repeated ("<a>", 4000) + repeated ("</a>", 4000) + "</PARAMETERS>", false },
        { "invalid UTF-8 after the root", tune + "</PARAMETERS>\xff", true },
        { "UTF-8 sequence cut at the end", tune + "</PARAMETERS>\xf0\x9f", true },
        { "overlong UTF-8 in a value", "<PARAMETERS presetName=\"\xc0\xaf\"><PARAM id=\"tune\" value=\"-8\"/></PARAMETERS>", true },
        // "<?a?>b" sent the framework's parser into an endless loop.
        { "instruction followed by text", "<PARAMETERS><?a?>b<PARAM id=\"tune\" value=\"-8\"/></PARAMETERS>", true },
        { "instruction among the parameters", tune + "<?pi?></PARAMETERS>", true },
        { "unclosed instruction", tune + "<?a b</PARAMETERS>", false },
        { "duplicated attribute", R"(<PARAMETERS><PARAM id="tune" value="-8" value="3"/></PARAMETERS>)", false },
    };
}

/** Runs fn on a thread with the stack a host thread may have (1 MB, the Windows default) and
    waits for it. A call still running after the time limit is a hang: as the looping thread cannot
    be stopped, the test program says so and ends with a failure. */
inline void runOnHostThread (std::function<void()> fn, size_t stackBytes = 1 << 20, int timeLimitMs = 30000)
{
    struct Runner : juce::Thread
    {
        Runner (std::function<void()> f, size_t stack) : juce::Thread ("host", stack), work (std::move (f)) {}

        void run() override
        {
            work();
            finished.signal();
        }

        std::function<void()> work;
        juce::WaitableEvent finished;
    };

    Runner runner (std::move (fn), stackBytes);
    runner.startThread();

    if (! runner.finished.wait (timeLimitMs))
    {
        std::fprintf (stderr, "FAILED: the call did not return within %d ms\n", timeLimitMs);
        std::fflush (stderr);
        std::_Exit (EXIT_FAILURE);
    }

    runner.waitForThreadToExit (-1);
}
} // namespace korvane::test
