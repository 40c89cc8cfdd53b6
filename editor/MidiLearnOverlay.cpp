// The panel laid over the whole page while a MIDI controller is being learned.
#include "MidiLearnOverlay.h"

#include <algorithm>

namespace
{
// Translucent black laid over the whole page, so the page stays faintly visible behind the panel.
const juce::Colour shadeColour { 0xB8000000 };
const juce::Colour panelColour { 0xFF1C1C1C };
const juce::Colour panelTextColour { 0xFFFFFFFF };
const juce::Colour buttonColour { 0xFFFFFFFF };
const juce::Colour buttonTextColour { 0xFF000000 };
constexpr float panelCornerSize = 10.0f;
constexpr float panelOutlineThickness = 1.5f;
// Applied to white for a faint outline around the panel.
constexpr juce::uint8 panelOutlineAlpha = 0x40;

constexpr int buttonWidth = 110;
constexpr int buttonHeight = 30;
// The button's top lies this far above the panel's bottom; the text keeps clear of that strip.
constexpr int buttonStripHeight = 44;
constexpr int textMarginX = 24;
constexpr int textMarginY = 16;
// Limit handed to drawFittedText; longer text is squeezed to fit these lines.
constexpr int maxTextLines = 3;
}

// Either callback may be empty: clicks are then ignored and the mapped message shows the raw
// parameter ID.
MidiLearnOverlay::MidiLearnOverlay (MidiLearnManager& managerToUse,
                                    std::function<juce::String (juce::Point<int>)> parameterIdAtPoint,
                                    std::function<juce::String (const juce::String&)> parameterNameOfId)
    : manager (managerToUse),
      parameterIdAt (std::move (parameterIdAtPoint)),
      parameterNameOf (std::move (parameterNameOfId))
{
    // Takes clicks for itself and its children, so the buttons still work while clicks to the page
    // below are blocked.
    setInterceptsMouseClicks (true, true);

    styleButton (okButton);
    styleButton (cancelButton);

    // OK and Cancel both just end the learn: a mapping already made stays.
    okButton.onClick = [this] { overlayCloseClick(); };
    cancelButton.onClick = [this] { overlayCloseClick(); };

    // Sets the buttons to the learn state as it is when the overlay is built.
    refresh();
}

MidiLearnOverlay::~MidiLearnOverlay() = default;

void MidiLearnOverlay::styleButton (juce::TextButton& button)
{
    button.setColour (juce::TextButton::buttonColourId, buttonColour);
    button.setColour (juce::TextButton::textColourOnId, buttonTextColour);
    button.setColour (juce::TextButton::textColourOffId, buttonTextColour);
    button.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    addAndMakeVisible (button);
}

void MidiLearnOverlay::overlayCloseClick()
{
    // May lead the page to take this overlay away; nothing of it is touched afterwards.
    manager.cancelLearn();
}

void MidiLearnOverlay::refresh()
{
    const auto state = manager.learnState.load();
    // OK shows only once mapped and Cancel only while waiting; idle hides both. They share one
    // bounds, so at most one is ever visible.
    okButton.setVisible (state == MidiLearnManager::mapped);
    cancelButton.setVisible (state == MidiLearnManager::waitingForCc
                             || state == MidiLearnManager::waitingForControl);
    placeButtons();
    repaint();
}

juce::Rectangle<int> MidiLearnOverlay::getPanelBounds() const
{
    const auto w = getWidth();
    const auto h = getHeight();

    // On a 700 x 750 page: width 385 (55 %, kept within 360 to 640), height 135 (18 %, kept within
    // 120 to 200), x 157, y 45.
    const auto panelWidth = juce::jlimit (360, 640, (int) ((float) w * 0.55f));
    const auto panelHeight = (int) juce::jlimit (120.0f, 200.0f, (float) h * 0.18f);
    const auto panelX = (w - panelWidth) / 2;
    const auto panelY = (int) ((float) h * 0.06f);

    return { panelX, panelY, panelWidth, panelHeight };
}

void MidiLearnOverlay::placeButtons()
{
    const auto panel = getPanelBounds();
    // Centred across the panel with its top 44 px above the panel's bottom: for the 135-high panel
    // at y 45 the button spans y 136 to 166.
    const juce::Rectangle<int> buttonBounds (panel.getX() + panel.getWidth() / 2 - buttonWidth / 2,
                                             panel.getY() + panel.getHeight() - buttonStripHeight,
                                             buttonWidth, buttonHeight);
    okButton.setBounds (buttonBounds);
    cancelButton.setBounds (buttonBounds);
}

void MidiLearnOverlay::resized()
{
    placeButtons();
}

juce::String MidiLearnOverlay::getStatusText() const
{
    switch (manager.learnState.load())
    {
        case MidiLearnManager::waitingForCc:
            return "Touch a MIDI control to begin";

        case MidiLearnManager::waitingForControl:
            return "Now touch a control in the plugin";

        case MidiLearnManager::mapped:
        {
            // pendingCc and pendingChannel are read as they stand when the text is drawn.
            const auto name = parameterNameOf != nullptr ? parameterNameOf (manager.lastMappedParamId)
                                                         : manager.lastMappedParamId;
            return name + " is now mapped to CC " + juce::String (manager.pendingCc)
                   + "  (Ch " + juce::String (manager.pendingChannel) + ")";
        }

        case MidiLearnManager::idle:
        default:
            return {};
    }
}

void MidiLearnOverlay::paint (juce::Graphics& g)
{
    g.fillAll (shadeColour);

    const auto panel = getPanelBounds();
    g.setColour (panelColour);
    g.fillRoundedRectangle (panel.toFloat(), panelCornerSize);
    g.setColour (juce::Colours::white.withAlpha (panelOutlineAlpha));
    g.drawRoundedRectangle (panel.toFloat(), panelCornerSize, panelOutlineThickness);

    g.setColour (panelTextColour);
    // Font height is 16 % of the panel height, capped at 22: a 135-high panel gives 21.6.
    g.setFont (font.withHeight (std::min ((float) panel.getHeight() * 0.16f, 22.0f)));

    // Margins are clamped at zero, and the button strip is taken off the bottom: 135 - 32 = 103,
    // minus 44 leaves 59 px of text height, ending above the button.
    const auto textHeightRoom = std::max (0, panel.getHeight() - 2 * textMarginY);
    const juce::Rectangle<int> textArea (panel.getX() + textMarginX,
                                         panel.getY() + textMarginY,
                                         std::max (0, panel.getWidth() - 2 * textMarginX),
                                         textHeightRoom - std::min (textHeightRoom, buttonStripHeight));

    g.drawFittedText (getStatusText(), textArea, juce::Justification::centred, maxTextLines);
}

void MidiLearnOverlay::mouseDown (const juce::MouseEvent& e)
{
    // In every other state the click is absorbed and does nothing.
    if (manager.learnState.load() != MidiLearnManager::waitingForControl)
        return;

    // The panel lies over the top row of buttons and the envelope graph; a click on it is
    // never taken as a choice of control.
    const juce::Point<int> position (e.x, e.y);

    if (getPanelBounds().contains (position) || parameterIdAt == nullptr)
        return;

    // The position is passed as it stands, since the overlay shares the page's coordinates.
    const auto paramId = parameterIdAt (position);

    // A click that hits no control leaves the learn waiting for another.
    if (paramId.isNotEmpty())
        manager.assignPendingTo (paramId);
}
