// A shared library opened by path, and the VST3 module entry points of this platform.
#include "SharedLibrary.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace korvane::vst3host
{
namespace
{
#if defined(_WIN32)
void* openLibrary (const std::string& path, std::string& error)
{
    // With a length of -1 the first call returns the needed size, terminator included, or 0 on
    // failure.
    const auto length = MultiByteToWideChar (CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
    // At least one wide character is kept. On a failed conversion the path is a single zero, and
    // the load then fails.
    std::wstring widePath ((size_t) (length > 0 ? length : 1), L'\0');
    MultiByteToWideChar (CP_UTF8, 0, path.c_str(), -1, widePath.data(), length);
    auto* module = LoadLibraryW (widePath.c_str());

    if (module == nullptr)
        error = "LoadLibraryW failed with error " + std::to_string (GetLastError());

    return reinterpret_cast<void*> (module);
}

void closeLibrary (void* handle) { FreeLibrary (reinterpret_cast<HMODULE> (handle)); }

void* findSymbol (void* handle, const char* name)
{
    return reinterpret_cast<void*> (GetProcAddress (reinterpret_cast<HMODULE> (handle), name));
}

// Windows modules take no argument: InitDll and ExitDll.
bool callModuleEntry (void* handle)
{
    using Entry = bool (*)();
    auto entry = reinterpret_cast<Entry> (findSymbol (handle, "InitDll"));
    // A module that does not export the entry counts as entered.
    return entry == nullptr || entry();
}

void callModuleExit (void* handle)
{
    using Exit = bool (*)();
    if (auto exit = reinterpret_cast<Exit> (findSymbol (handle, "ExitDll")))
        exit();
}
#else
void* openLibrary (const std::string& path, std::string& error)
{
    // RTLD_NOW resolves every symbol at load, so a missing one fails here rather than at a later
    // call. RTLD_LOCAL keeps the module's symbols out of the global namespace.
    auto* module = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);

    if (module == nullptr)
        error = dlerror();

    return module;
}

void closeLibrary (void* handle) { dlclose (handle); }

void* findSymbol (void* handle, const char* name) { return dlsym (handle, name); }

// Linux modules are handed their own library handle: ModuleEntry and ModuleExit.
bool callModuleEntry (void* handle)
{
    using Entry = bool (*) (void*);
    auto entry = reinterpret_cast<Entry> (findSymbol (handle, "ModuleEntry"));
    // A Linux module is handed its own handle.
    return entry == nullptr || entry (handle);
}

void callModuleExit (void* handle)
{
    using Exit = bool (*)();
    if (auto exit = reinterpret_cast<Exit> (findSymbol (handle, "ModuleExit")))
        exit();
}
#endif
} // namespace

SharedLibrary::SharedLibrary (const std::string& path) : handle (openLibrary (path, openError)) {}

SharedLibrary::~SharedLibrary()
{
    // The module's exit runs before the library is closed, while its code is still loaded.
    exitVst3Module();

    if (handle != nullptr)
        closeLibrary (handle);
}

void* SharedLibrary::symbol (const char* name) const
{
    return handle != nullptr ? findSymbol (handle, name) : nullptr;
}

bool SharedLibrary::enterVst3Module()
{
    // Entered is false when the library never opened or the entry refused; a second call evaluates
    // the entry again.
    entered = handle != nullptr && callModuleEntry (handle);
    return entered;
}

void SharedLibrary::exitVst3Module()
{
    // Exit runs only after a successful entry, and clearing the flag keeps the destructor from
    // calling it a second time after an explicit exit.
    if (entered)
        callModuleExit (handle);

    entered = false;
}
} // namespace korvane::vst3host
