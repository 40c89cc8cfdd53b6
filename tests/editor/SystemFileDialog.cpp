#include "SystemFileDialog.h"

#if JUCE_WINDOWS
 #define NOMINMAX
 #define WIN32_LEAN_AND_MEAN
 #include <windows.h>

namespace korvane::dialogtest
{
namespace
{
/** The visible dialog window of this process (window class "#32770"), or null. */
HWND findDialog()
{
    struct Search { HWND found = nullptr; } search;

    EnumWindows ([] (HWND window, LPARAM data) -> BOOL
    {
        DWORD process = 0;
        GetWindowThreadProcessId (window, &process);
        wchar_t className[64] {};
        GetClassNameW (window, className, 64);

        if (process != GetCurrentProcessId() || ! IsWindowVisible (window) || wcscmp (className, L"#32770") != 0)
            return TRUE;

        reinterpret_cast<Search*> (data)->found = window;
        return FALSE;
    }, reinterpret_cast<LPARAM> (&search));

    return search.found;
}

/** The dialog's file name box: its first visible, writable edit control. */
HWND findFileNameBox (HWND dialog)
{
    struct Search { HWND found = nullptr; } search;

    EnumChildWindows (dialog, [] (HWND window, LPARAM data) -> BOOL
    {
        wchar_t className[64] {};
        GetClassNameW (window, className, 64);

        if (_wcsicmp (className, L"Edit") != 0 || ! IsWindowVisible (window)
            || (GetWindowLongW (window, GWL_STYLE) & ES_READONLY) != 0)
            return TRUE;

        reinterpret_cast<Search*> (data)->found = window;
        return FALSE;
    }, reinterpret_cast<LPARAM> (&search));

    return search.found;
}
} // namespace

bool usesSystemFileDialog() { return true; }

juce::String systemFileDialogTitle()
{
    const auto dialog = findDialog();

    if (dialog == nullptr)
        return {};

    wchar_t title[256] {};
    GetWindowTextW (dialog, title, 256);
    return juce::String (title);
}

bool finishSystemFileDialog (const juce::String& fileName, bool confirm)
{
    const auto dialog = findDialog();

    if (dialog == nullptr)
        return false;

    if (confirm)
    {
        const auto box = findFileNameBox (dialog);

        if (box == nullptr)
            return false;

        // The dialog may still be filling its boxes when it shows: type until the text stays.
        for (int attempt = 0; attempt < 20; ++attempt)
        {
            SendMessageW (box, WM_SETTEXT, 0, reinterpret_cast<LPARAM> (fileName.toWideCharPointer()));
            Sleep (100);
            wchar_t text[1024] {};
            SendMessageW (box, WM_GETTEXT, 1024, reinterpret_cast<LPARAM> (text));

            if (fileName == juce::String (text))
                break;
        }
    }

    // The dialog runs on its own thread: post the button press and let it finish there.
    return PostMessageW (dialog, WM_COMMAND, MAKEWPARAM (confirm ? IDOK : IDCANCEL, BN_CLICKED), 0) != 0;
}
} // namespace korvane::dialogtest

#else

namespace korvane::dialogtest
{
bool usesSystemFileDialog() { return false; }
juce::String systemFileDialogTitle() { return {}; }
bool finishSystemFileDialog (const juce::String&, bool) { return false; }
} // namespace korvane::dialogtest

#endif
