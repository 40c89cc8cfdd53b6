// The audio thread never waits for the message thread's lock on the plug-in's state.
#include "ProcessorTestHelpers.h"

#include <future>
#include <thread>

using korvane::test::PreparedProcessor;

TEST (PLKorvaneAudioProcessor, ProcessBlockGoesOnWhileTheStateLockIsHeld)
{
    PreparedProcessor p (48000.0, 128);
    p.setParam ("mod34_on", 1.0f); // reverb and a mapped controller: the busiest paths
    p.processor->midiLearn.startLearn();

    std::promise<void> locked, release;
    std::thread holder ([&]
    {
        const juce::ScopedLock lock (p.processor->midiLearn.getStateLock());
        locked.set_value();
        release.get_future().wait();
    });
    locked.get_future().wait();

    // If processBlock took the lock it would wait here until the holder lets go, which the
    // holder does only after this check: the future would never be ready.
    auto rendering = std::async (std::launch::async, [&]
    {
        for (int i = 0; i < 20; ++i)
            p.processBlock (128, { { 0, korvane::test::controller (74, 20 + i) }, { 5, korvane::test::noteOn (36, 100) } });
    });

    const bool finished = rendering.wait_for (std::chrono::seconds (30)) == std::future_status::ready;
    release.set_value();
    holder.join();
    rendering.wait();
    EXPECT_TRUE (finished);
}
