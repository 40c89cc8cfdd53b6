// A shared library opened by path, and the VST3 module entry points of this platform.
#pragma once

#include <string>

namespace korvane::vst3host
{
/** Opens the library (dlopen, or LoadLibraryW on Windows) and closes it when it goes. */
class SharedLibrary
{
public:
    explicit SharedLibrary (const std::string& path);
    ~SharedLibrary();
    SharedLibrary (const SharedLibrary&) = delete;
    SharedLibrary& operator= (const SharedLibrary&) = delete;

    bool isOpen() const { return handle != nullptr; }
    /** The exported function or object, or nullptr. */
    void* symbol (const char* name) const;
    /** Why the library did not open (empty when it did). */
    const std::string& error() const { return openError; }

    /** Calls the module entry a VST3 host calls after loading (ModuleEntry on Linux, InitDll on
        Windows, when exported); false when the module refuses. */
    bool enterVst3Module();
    /** The matching exit (ModuleExit, ExitDll), once, when the entry was called. */
    void exitVst3Module();

private:
    void* handle = nullptr;
    bool entered = false;
    std::string openError;
};
} // namespace korvane::vst3host
