// The content page's side of MIDI learn: the overlay, the click lookup and the state callback.
#include "KorvaneContent.h"

#include "ParameterLayout.h"

namespace
{
// Installed as the manager's state callback. It names its page, so the page can tell on its
// way out whether the callback is still its own, and it does nothing once the page is gone.
struct PageLearnCallback
{
    juce::Component::SafePointer<KorvaneContent> page;

    void operator()() const
    {
        if (auto* content = page.getComponent())
            content->midiLearnStateCallback();
    }
};

constexpr int maxParameterNameLength = 64;
} // namespace

void KorvaneContent::startMidiLearn()
{
    auto& manager = audioProcessor.midiLearn;

    // The overlay may outlive the page by a moment (it is deleted after its own click), so the
    // lookup holds the page only weakly.
    auto overlayParameterIdAt = [page = SafePointer<KorvaneContent> (this)] (juce::Point<int> position)
    {
        return page != nullptr ? page->parameterIdAt (position) : juce::String();
    };

    auto overlayParameterName = [&apvts = audioProcessor.apvts] (const juce::String& paramId)
    {
        if (auto* parameter = apvts.getParameter (paramId))
            return parameter->getName (maxParameterNameLength);
        return paramId;
    };

    midiLearnOverlay = std::make_unique<MidiLearnOverlay> (manager, std::move (overlayParameterIdAt),
                                                           std::move (overlayParameterName));
    addAndMakeVisible (*midiLearnOverlay);
    midiLearnOverlay->setBounds (getLocalBounds());

    manager.onStateChange = PageLearnCallback { this };
    manager.startLearn();
    midiLearnOverlay->refresh();
}

juce::String KorvaneContent::parameterIdAt (juce::Point<int> position) const
{
    for (int i = 0; i < mainKnobs.size(); ++i)
        if (mainKnobs[i]->getBounds().contains (position))
            return korvane::pageLayout::mainKnobs[(size_t) i].paramId;

    for (const auto& strip : moduleStrips)
        if (auto id = strip->parameterIdAt (position); id.isNotEmpty())
            return id;

    return {};
}

void KorvaneContent::midiLearnStateCallback()
{
    if (midiLearnOverlay == nullptr)
        return;

    midiLearnOverlay->refresh();

    if (audioProcessor.midiLearn.learnState.load() == MidiLearnManager::idle)
        removeMidiLearnOverlay();
}

void KorvaneContent::removeMidiLearnOverlay()
{
    // We get here from inside the overlay's own OK or Cancel click, so the overlay must survive
    // until that click has been handled: it leaves the page now and is deleted by a message
    // that needs nothing of the page, should the page close first.
    std::shared_ptr<MidiLearnOverlay> overlay (midiLearnOverlay.release());
    overlay->setVisible (false);
    overlay->setInterceptsMouseClicks (false, false);
    removeChildComponent (overlay.get());

    juce::MessageManager::callAsync ([overlay] {});
}

void KorvaneContent::detachFromMidiLearn()
{
    // A learn left running goes on without the page; only the callback into it must go. If
    // another page has installed its own since, that one stays.
    auto& callback = audioProcessor.midiLearn.onStateChange;

    if (auto* installed = callback.target<PageLearnCallback>())
        if (installed->page.getComponent() == this)
            callback = nullptr;
}
