/*
 * Wraps one platform module handle. open loads a file with LoadLibraryW or dlopen, symbol looks up
 * its exports, and close unloads it; the destructor also runs close. Each open first closes any
 * module already held, so an object holds at most one handle. A failed open leaves the object
 * closed, with the reason in error, and symbol gives null while nothing is open.
 */
#include "ModuleLibrary.hpp"

#include "Utf8Path.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace plughost {

ModuleLibrary::~ModuleLibrary() { close(); }

#ifdef _WIN32

bool ModuleLibrary::open(const std::string& path, std::string& error) {
    close();
    // Wide, so that a module in a folder outside the ANSI code page loads.
    HMODULE module = LoadLibraryW(wideFromUtf8(path).c_str());
    if (module == nullptr) {
        error = "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    fHandle = reinterpret_cast<void*>(module);
    return true;
}

void* ModuleLibrary::symbol(const char* name) const {
    if (fHandle == nullptr)
        return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(fHandle), name));
}

void ModuleLibrary::close() {
    if (fHandle != nullptr)
        FreeLibrary(static_cast<HMODULE>(fHandle));
    fHandle = nullptr;
}

#else

bool ModuleLibrary::open(const std::string& path, std::string& error) {
    // Opening again first releases the module already held.
    close();
    // A bare file name would make dlopen search the library path.
    const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    // RTLD_NOW resolves every undefined symbol at load time, so a missing one fails here rather
    // than later. RTLD_LOCAL keeps the module's symbols out of later lookups by other libraries.
    fHandle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (fHandle == nullptr) {
        const char* message = dlerror();
        error = "cannot load " + path + ": " + (message != nullptr ? message : "unknown error");
        return false;
    }
    return true;
}

void* ModuleLibrary::symbol(const char* name) const {
    return fHandle != nullptr ? dlsym(fHandle, name) : nullptr;
}

void ModuleLibrary::close() {
    if (fHandle != nullptr)
        dlclose(fHandle);
    // Reset, so that a second close and the destructor do nothing.
    fHandle = nullptr;
}

#endif

}  // namespace plughost
