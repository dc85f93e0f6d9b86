// A loaded module file (a shared object on Linux, a DLL on Windows) and the
// symbols it exports.
#pragma once

#include <string>

namespace plughost {

class ModuleLibrary {
public:
    ModuleLibrary() = default;
    ~ModuleLibrary();
    ModuleLibrary(const ModuleLibrary&) = delete;
    ModuleLibrary& operator=(const ModuleLibrary&) = delete;

    // False with a message when the file cannot be loaded.
    bool open(const std::string& path, std::string& error);
    // The exported symbol, or null.
    void* symbol(const char* name) const;
    void close();
    // The platform's handle (dlopen's, or the HMODULE), null when closed.
    void* handle() const { return fHandle; }

private:
    void* fHandle = nullptr;
};

}  // namespace plughost
