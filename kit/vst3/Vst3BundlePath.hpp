// Where the module's bundle is, worked out from the module file's own path.
#pragma once

#include <string>

namespace vst3 {

// Cuts the file name, then the folder that holds the module, then the
// bundle's "Contents" folder; "error" when the path does not end so.
std::string bundlePathFromModulePath(const std::string& modulePath, char separator);

// The path of the loaded module file that holds this code ("" if unknown).
std::string currentModulePath();

}  // namespace vst3
