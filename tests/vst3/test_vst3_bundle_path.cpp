// The rule that finds the bundle folder from the module file's path.
#include <gtest/gtest.h>

#include "Vst3BundlePath.hpp"

namespace {

struct PathCase {
    const char* modulePath;
    char separator;
    const char* bundle;
};

TEST(Vst3BundlePath, CutsFileArchitectureFolderAndContents) {
    const PathCase cases[] = {
        {"/usr/lib/vst3/Q.vst3/Contents/x86_64-linux/Q.so", '/', "/usr/lib/vst3/Q.vst3"},
        {"C:\\VST3\\Q.vst3\\Contents\\x86_64-win\\Q.vst3", '\\', "C:\\VST3\\Q.vst3"},
        {"rel/Q.vst3/Contents/x86_64-linux/Q.so", '/', "rel/Q.vst3"},
        // A bundle folder right at the root leaves an empty text.
        {"/Contents/x86_64-linux/Q.so", '/', ""},
        // Not in a bundle: one level too few, another folder name, no folders.
        {"/tmp/plain/Q.so", '/', "error"},
        {"/tmp/Q.vst3/Inhalt/x86_64-linux/Q.so", '/', "error"},
        {"/tmp/Q.vst3/xContents/x86_64-linux/Q.so", '/', "error"},
        {"/tmp/Q.vst3/contents/x86_64-linux/Q.so", '/', "error"},
        {"Q.so", '/', "error"},
        {"x86_64-linux/Q.so", '/', "error"},
        {"", '/', "error"},
        // The other platform's separator does not count.
        {"/tmp/Q.vst3/Contents/x86_64-linux/Q.so", '\\', "error"},
    };
    for (const PathCase& c : cases)
        EXPECT_EQ(vst3::bundlePathFromModulePath(c.modulePath, c.separator), c.bundle) << c.modulePath;
}

}  // namespace
