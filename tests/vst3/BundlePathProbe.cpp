// A module that holds only the kit's bundle-path code and tells what it
// finds, so a test can place it in any folder and read the answer the VST3
// module would work out there.
#include <string>

#include "Vst3BundlePath.hpp"
#include "Vst3Platform.hpp"

#if QR_VST3_WINDOWS
#define QR_PROBE_EXPORT extern "C" __declspec(dllexport)
#else
#define QR_PROBE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

QR_PROBE_EXPORT const char* qrProbeBundlePath() {
    static std::string path;
    path = vst3::bundlePathFromModulePath(vst3::currentModulePath(), vst3::kPathSeparator);
    return path.c_str();
}
