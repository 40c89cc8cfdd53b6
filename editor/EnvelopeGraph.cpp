// The amplitude envelope drawn as a curve with draggable handles, over a faint pitch envelope.
#include "EnvelopeGraph.h"

#include "ParameterIds.h"

#include <cmath>

namespace korvane
{
namespace
{
// The plot starts 14 px from the left and 30 px from the top, and leaves 28 px of width and
// 60 px of height for the margins, the title above and the value line below.
constexpr float plotLeft = 14.0f;
constexpr float plotTop = 30.0f;
constexpr int plotWidthMargin = 28;
constexpr int plotHeightMargin = 60;

// Widest share of the plot each stage can take; together at most 0.9 of the width.
constexpr float attackShare = 0.2f;
constexpr float decayShare = 0.28f;
constexpr float sustainShare = 0.14f;
constexpr float releaseShare = 0.28f;

// A press closer than this (in pixels) to a handle takes it.
constexpr float handleReach = 12.0f;

// Curve resolution: points per stage, and for the pitch curve.
constexpr int stageSteps = 24;
constexpr int pitchSteps = 40;

// Below this normalised amount the pitch envelope is too small to be worth drawing.
constexpr float pitchVisibleThreshold = 0.001f;
// The poll repaints only when one of the six values has moved by more than this.
constexpr float repaintThreshold = 1.0e-6f;

const juce::Colour boxColour (0xFF1D222A);
const juce::Colour gridColour (0xFF2B323D);
const juce::Colour titleColour (0xFF3DD6C4);
const juce::Colour pitchColour (0xFFE8E8E8);
const juce::Colour envelopeColour (0xFFD42A2A);
const juce::Colour handleFillColour (0xFF14171C);
const juce::Colour handleHighlightColour (0xFFE8E8E8);
const juce::Colour valueTextColour (0xFF8A93A0);


// Rising shape of the attack: quick at first, reaching exactly 1 at t = 1.
float attackShape (float t)
{
    return (1.0f - std::exp (-3.0f * t)) / (1.0f - std::exp (-3.0f));
}

// Falling shape of decay and release, as a fraction of the way covered.
float decayShape (float t)
{
    return 1.0f - (std::exp (-4.0f * t) - std::exp (-4.0f)) / (1.0f - std::exp (-4.0f));
}

// Limits without asserting on an empty range: a value below lo gives lo, else at most hi.
float limitToRange (float value, float lo, float hi)
{
    return value < lo ? lo : juce::jmin (value, hi);
}
} // namespace

EnvelopeGraph::EnvelopeGraph (juce::AudioProcessorValueTreeState& parameterTree)
    : apvts (parameterTree)
{
    startTimer (timerIntervalMs);
}

EnvelopeGraph::~EnvelopeGraph()
{
    stopTimer();
}

void EnvelopeGraph::setShowTitle (bool shouldShowTitle)
{
    showTitle = shouldShowTitle;
    repaint();
}

//==============================================================================
float EnvelopeGraph::getNormalised (const juce::String& paramId) const
{
    if (auto* parameter = apvts.getParameter (paramId))
        return parameter->getValue();
    return 0.0f;
}

float EnvelopeGraph::getPlain (const juce::String& paramId) const
{
    if (auto* value = apvts.getRawParameterValue (paramId))
        return value->load();
    return 0.0f;
}

void EnvelopeGraph::setNormalised (const juce::String& paramId, float value)
{
    // A plot without width or height turns the pointer into no number at all; such a value
    // must never reach the host.
    if (! std::isfinite (value))
        return;

    if (auto* parameter = apvts.getParameter (paramId))
        parameter->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, value));
}

juce::Rectangle<float> EnvelopeGraph::getPlotArea() const
{
    const auto w = (float) juce::jmax (0, getWidth() - plotWidthMargin);
    const auto h = (float) juce::jmax (0, getHeight() - plotHeightMargin);
    return { plotLeft, plotTop, w, h };
}

EnvelopeGraph::EnvelopePoints EnvelopeGraph::computePoints (juce::Rectangle<float> plot) const
{
    const auto w = plot.getWidth();
    const auto h = plot.getHeight();
    const auto bottom = plot.getBottom();

    const auto a = getNormalised (paramId::attack);
    const auto d = getNormalised (paramId::decay);
    const auto s = getNormalised (paramId::sustain);
    const auto r = getNormalised (paramId::release);

    EnvelopePoints points;
    points.p0 = { plotLeft, bottom };
    points.p1 = { plotLeft + attackShare * w * a, plotTop };
    points.p2 = { points.p1.x + decayShare * w * d, bottom - s * h };
    points.p3 = { points.p2.x + sustainShare * w, points.p2.y };
    points.p4 = { points.p3.x + releaseShare * w * r, bottom };
    return points;
}

EnvelopeGraph::Handle EnvelopeGraph::hitTestHandle (juce::Point<float> position) const
{
    const auto points = computePoints (getPlotArea());

    const auto within = [position] (juce::Point<float> centre)
    {
        return std::hypot (position.x - centre.x, position.y - centre.y) < handleReach;
    };

    // When handles overlap the earlier stage wins.
    if (within (points.p1)) return attack;
    if (within (points.p2)) return decaySustain;
    if (within (points.p4)) return release;
    return none;
}

juce::StringArray EnvelopeGraph::parametersForHandle (Handle handle) const
{
    switch (handle)
    {
        case attack:       return { paramId::attack };
        case decaySustain: return { paramId::decay, paramId::sustain };
        case release:      return { paramId::release };
        case none:         break;
    }
    return {};
}

juce::String EnvelopeGraph::formatTime (const juce::String& paramId) const
{
    const auto ms = getPlain (paramId);

    if (ms >= 1000.0f)
        return juce::String (ms / 1000.0f, 2) + "s";
    if (ms < 10.0f)
        return juce::String (ms, 1) + "ms";
    return juce::String (ms, 0) + "ms";
}

juce::String EnvelopeGraph::getValueLineText() const
{
    return "A " + formatTime (paramId::attack)
         + "   D " + formatTime (paramId::decay)
         + "   S " + juce::String (getPlain (paramId::sustain), 0) + "%"
         + "   R " + formatTime (paramId::release);
}

//==============================================================================
void EnvelopeGraph::mouseMove (const juce::MouseEvent& e)
{
    const auto handle = hitTestHandle (e.position);

    if (handle != hoverHandle)
    {
        hoverHandle = handle;
        repaint();
    }

    setMouseCursor (handle != none ? juce::MouseCursor::DraggingHandCursor
                                   : juce::MouseCursor::NormalCursor);
}

void EnvelopeGraph::mouseExit (const juce::MouseEvent&)
{
    if (hoverHandle != none)
    {
        hoverHandle = none;
        repaint();
    }
}

void EnvelopeGraph::mouseDown (const juce::MouseEvent& e)
{
    dragHandle = hitTestHandle (e.position);

    for (const auto& paramId : parametersForHandle (dragHandle))
        if (auto* parameter = apvts.getParameter (paramId))
            parameter->beginChangeGesture();

    // The handle jumps to the pointer at once.
    mouseDrag (e);
}

void EnvelopeGraph::mouseDrag (const juce::MouseEvent& e)
{
    if (dragHandle == none)
        return;

    const auto plot = getPlotArea();
    const auto w = plot.getWidth();
    const auto h = plot.getHeight();
    const auto bottom = plot.getBottom();

    const auto x = limitToRange (e.position.x, plotLeft, plotLeft + w);
    const auto y = limitToRange (e.position.y, plotTop, bottom);

    const auto a = getNormalised (paramId::attack);
    const auto d = getNormalised (paramId::decay);

    // The mapping is absolute: each stage's width is measured from where the previous
    // stage ends, so the handle follows the pointer.
    switch (dragHandle)
    {
        case attack:
            setNormalised (paramId::attack, (x - plotLeft) / (attackShare * w));
            break;

        case decaySustain:
            setNormalised (paramId::decay, (x - (plotLeft + attackShare * w * a)) / (decayShare * w));
            setNormalised (paramId::sustain, (bottom - y) / h);
            break;

        case release:
            setNormalised (paramId::release, (x - (plotLeft + attackShare * w * a + decayShare * w * d + sustainShare * w))
                                          / (releaseShare * w));
            break;

        case none:
            break;
    }

    repaint();
}

void EnvelopeGraph::mouseUp (const juce::MouseEvent&)
{
    for (const auto& paramId : parametersForHandle (dragHandle))
        if (auto* parameter = apvts.getParameter (paramId))
            parameter->endChangeGesture();

    dragHandle = none;
}

//==============================================================================
void EnvelopeGraph::timerCallback()
{
    // Each value on its own: opposite moves of two values would leave a sum where it was.
    bool moved = false;
    size_t i = 0;

    for (const auto* id : { paramId::attack, paramId::decay, paramId::sustain, paramId::release, paramId::pitchAmount, paramId::pitchTime })
    {
        const auto value = getNormalised (id);
        moved = moved || std::abs (value - lastParamValues[i]) > repaintThreshold;
        lastParamValues[i++] = value;
    }

    if (moved)
        repaint();
}

void EnvelopeGraph::drawHandle (juce::Graphics& g, juce::Point<float> centre, bool highlighted) const
{
    const auto radius = highlighted ? 7.0f : 5.0f;
    const juce::Rectangle<float> square (centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius);

    g.setColour (handleFillColour);
    g.fillEllipse (square);
    g.setColour (highlighted ? handleHighlightColour : envelopeColour);
    g.drawEllipse (square, 2.0f);
}

void EnvelopeGraph::paint (juce::Graphics& g)
{
    const auto width = getWidth();
    const auto height = getHeight();
    const auto plot = getPlotArea();
    const auto w = plot.getWidth();
    const auto h = plot.getHeight();
    const auto bottom = plot.getBottom();

    if (showTitle)
    {
        g.setColour (boxColour);
        g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 8.0f);
        g.setColour (gridColour);
        g.drawRoundedRectangle (0.5f, 0.5f, (float) juce::jmax (0, width - 1), (float) juce::jmax (0, height - 1), 8.0f, 1.0f);

        const juce::Rectangle<float> titleArea (12.0f, 0.0f, (float) juce::jmax (0, width - 24),
                                                (float) juce::jmax (0, juce::jmin (height, 22)));
        g.setColour (titleColour);
        g.setFont (juce::Font (11.0f, juce::Font::plain));
        g.drawText ("AMP ENVELOPE", titleArea, juce::Justification::centredLeft, true);
    }

    // Grid: five lines at quarters of the plot's height.
    g.setColour (gridColour.withAlpha (0.5f));
    for (int i = 0; i <= 4; ++i)
    {
        const auto y = (int) (plotTop + (float) i * h * 0.25f);
        if (w > 0.0f)
            g.drawHorizontalLine (y, plotLeft, plotLeft + w);
    }

    // Pitch envelope: an exponential fall from the amount, its length following the time.
    const auto pitchAmount = getNormalised (paramId::pitchAmount);
    if (pitchAmount > pitchVisibleThreshold)
    {
        const auto pitchTime = getNormalised (paramId::pitchTime);
        const auto depth = h * pitchAmount;
        const auto length = juce::jmax (6.0f, (0.5f * pitchTime + 0.12f) * w);

        juce::Path pitchPath;
        pitchPath.startNewSubPath (plotLeft, bottom - depth);
        for (int i = 1; i <= pitchSteps; ++i)
        {
            const auto t = (float) i / (float) pitchSteps;
            pitchPath.lineTo (plotLeft + t * length, bottom - std::exp (-4.0f * t) * depth);
        }

        g.setColour (pitchColour.withAlpha (0.6f));
        g.strokePath (pitchPath, juce::PathStrokeType (1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }

    // Amplitude envelope.
    const auto points = computePoints (plot);
    juce::Path envelope;
    envelope.startNewSubPath (points.p0);

    const auto addStage = [&envelope] (juce::Point<float> from, juce::Point<float> to, float (*shape) (float))
    {
        for (int i = 1; i <= stageSteps; ++i)
        {
            const auto t = (float) i / (float) stageSteps;
            envelope.lineTo (from.x + t * (to.x - from.x), from.y + shape (t) * (to.y - from.y));
        }
    };

    addStage (points.p0, points.p1, attackShape);
    addStage (points.p1, points.p2, decayShape);
    envelope.lineTo (points.p3);
    addStage (points.p3, points.p4, decayShape);

    auto filled = envelope;
    filled.lineTo (points.p4.x, bottom);
    filled.lineTo (points.p0.x, bottom);
    filled.closeSubPath();

    g.setColour (envelopeColour.withAlpha (0.14f));
    g.fillPath (filled);
    g.setColour (envelopeColour);
    g.strokePath (envelope, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));

    drawHandle (g, points.p1, hoverHandle == attack);
    drawHandle (g, points.p2, hoverHandle == decaySustain);
    drawHandle (g, points.p4, hoverHandle == release);

    // Value line.
    const auto valueLineHeight = juce::jmin (height, 18);
    const juce::Rectangle<float> valueArea (12.0f, (float) (height - valueLineHeight + 2),
                                            (float) juce::jmax (0, width - 24), (float) juce::jmax (0, valueLineHeight - 4));
    g.setColour (valueTextColour);
    g.setFont (juce::Font (11.0f, juce::Font::plain));
    g.drawText (getValueLineText(), valueArea, juce::Justification::centredRight, true);
}
} // namespace korvane
