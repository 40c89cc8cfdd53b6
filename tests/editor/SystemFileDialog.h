// Drives the system's own file dialog, for the page's file dialog tests on systems where JUCE
// opens it (Windows) in place of its own dialog box.
#pragma once

#include <juce_core/juce_core.h>

namespace korvane::dialogtest
{
/** True where the page's file choosers open the system's dialog, not the framework's dialog box. */
bool usesSystemFileDialog();

/** The title of this program's open system file dialog; empty while none is open. */
juce::String systemFileDialogTitle();

/** Types the text into the open system dialog's file name box and confirms, or cancels it;
    false when no dialog is open. */
bool finishSystemFileDialog (const juce::String& fileName, bool confirm);
} // namespace korvane::dialogtest
