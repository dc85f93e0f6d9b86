// The Windows modules against the Linux ones: plughost of each platform
// saves states, prints information and renders audio through its own
// platform's modules, and the results are compared. The Windows programs run
// under wine, through the Windows build's wine wrapper.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "Process.hpp"
#include "WavFile.hpp"

namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// A Linux path as a Windows program under wine sees it.
std::string windowsPath(const fs::path& path) {
    // For example, /tmp/x.state becomes Z:\tmp\x.state.
    std::string p = fs::absolute(path).string();
    std::replace(p.begin(), p.end(), '/', '\\');
    return "Z:" + p;
}

// name is used in traces and in the names of saved files. windows chooses whether plughost runs
// through wine.
struct Platform {
    const char* name;
    bool windows;
    std::string clap;
    std::string vst3;

    // On Linux the native plughost runs directly. On Windows the wrapper script runs with
    // plughost.exe as its first argument, followed by the test's own arguments.
    testsupport::ProcessResult plughost(const Args& args) const {
        if (!windows)
            return testsupport::runProcess(QR_NATIVE_OUT "/plughost", args);
        Args wineArgs{QR_WINDOWS_BUILD "/out/plughost.exe"};
        wineArgs.insert(wineArgs.end(), args.begin(), args.end());
        return testsupport::runProcess(QR_WINDOWS_BUILD "/wine-run.sh", wineArgs);
    }
    // Only paths passed to the Windows program are converted. Linux paths go through unchanged.
    std::string path(const fs::path& p) const { return windows ? windowsPath(p) : p.string(); }
};

const Platform kLinux{"linux", false, QR_NATIVE_OUT "/Quorbel-Rumbelo.clap", QR_NATIVE_OUT "/Quorbel-Rumbelo.vst3"};
// The module paths are converted in advance because they are passed as arguments to plughost.exe.
const Platform kWindows{"windows", true, windowsPath(QR_WINDOWS_BUILD "/out/Quorbel-Rumbelo.clap"),
                        windowsPath(QR_WINDOWS_BUILD "/out/Quorbel-Rumbelo.vst3")};

// The file is read in binary mode, so the saved state's NULs and other bytes are compared
// unchanged.
std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Only the Windows output goes through this, so its line ends can match the Linux text.
std::string withoutCarriageReturns(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

class LinuxAndWindows : public ::testing::Test {
protected:
    const testsupport::ScratchDir scratch{"qr-crossplatform"};
    // dir refers to the scratch directory's path, so it must be declared after scratch, which is
    // initialised first.
    const fs::path& dir = scratch.path();
};

// Each setting is passed as its own "--set" argument. For example, {"mix=70"} appends "--set" and
// then "mix=70".
Args withSettings(Args args, const Args& settings) {
    for (const std::string& s : settings) {
        args.push_back("--set");
        args.push_back(s);
    }
    return args;
}

// Values at the edges of what the number texts must carry alike.
const std::vector<Args> kStateSettings = {
    {},
    {"mix=33.3", "input=-0.125"},
    {"input=1e-7", "output=-0", "low=1.401298464324817e-45"},
    {"improve=99.99999", "punch=0.005", "clean=12.345678901234", "definition=1e-30", "character=66.6666666"},
    {"input=-17.999999", "output=5.9999995", "mix=0.0000001", "bypass=1"},
};

TEST_F(LinuxAndWindows, SavedStatesHoldTheSameBytes) {
    for (const Args& settings : kStateSettings) {
        std::string trace;
        for (const std::string& s : settings)
            trace += s + " ";
        SCOPED_TRACE(trace);
        std::string reference;
        // Each settings set is saved four times: Linux CLAP, Linux VST3, Windows CLAP and Windows
        // VST3. The first save, from Linux CLAP, becomes the reference that the other three must
        // match exactly.
        for (const Platform* platform : {&kLinux, &kWindows}) {
            for (const bool vst3 : {false, true}) {
                SCOPED_TRACE(std::string(platform->name) + (vst3 ? " vst3" : " clap"));
                // Each save has its own file name, so no save overwrites another within one
                // settings set.
                const fs::path file = dir / (std::string(platform->name) + (vst3 ? ".vst3" : ".clap") + ".state");
                const testsupport::ProcessResult r = platform->plughost(
                    withSettings({"state", "save", vst3 ? platform->vst3 : platform->clap, platform->path(file)}, settings));
                ASSERT_EQ(r.status, 0) << r.output;
                const std::string bytes = readBytes(file);
                ASSERT_FALSE(bytes.empty());
                if (reference.empty())
                    reference = bytes;
                EXPECT_EQ(bytes, reference);
            }
        }
    }
    // What the texts are, for the record of the edge values.
    const fs::path file = dir / "edges.state";
    // Settings set 2 holds the edge values. It is saved again here so their texts can be checked
    // directly.
    ASSERT_EQ(kWindows.plughost(withSettings({"state", "save", kWindows.clap, windowsPath(file)}, kStateSettings[2])).status, 0);
    const std::string bytes = readBytes(file);
    const std::pair<const char*, const char*> pairs[] = {
        {"input", "1.00000001169e-07"}, {"output", "-0"}, {"low", "1.40129846432e-45"}};
    for (const auto& pair : pairs) {
        const std::string entry = std::string(pair.first) + '\0' + pair.second + '\0';
        EXPECT_NE(bytes.find(entry), std::string::npos) << pair.first << " " << pair.second;
    }
}

TEST_F(LinuxAndWindows, ModulesDescribeThemselvesAlike) {
    for (const bool vst3 : {false, true}) {
        SCOPED_TRACE(vst3 ? "vst3" : "clap");
        const testsupport::ProcessResult linux = kLinux.plughost({"info", vst3 ? kLinux.vst3 : kLinux.clap});
        const testsupport::ProcessResult windows = kWindows.plughost({"info", vst3 ? kWindows.vst3 : kWindows.clap});
        ASSERT_EQ(linux.status, 0) << linux.output;
        ASSERT_EQ(windows.status, 0) << windows.output;
        // The VST3 description names the module file, which differs.
        auto withoutModuleLine = [](const std::string& text) {
            std::string out;
            size_t at = 0;
            while (at < text.size()) {
                // When no newline follows, find returns npos and the minimum cuts the last line at
                // the end of the text.
                const size_t end = std::min(text.find('\n', at), text.size());
                const std::string line = text.substr(at, end - at);
                if (line.find("\"module\": \"") == std::string::npos || line.find("\"id\"") != std::string::npos)
                    out += line + "\n";
                at = end + 1;
            }
            return out;
        };
        EXPECT_EQ(withoutModuleLine(withoutCarriageReturns(windows.output)), withoutModuleLine(linux.output));
    }
}

// The chain's own arithmetic is the same code on both platforms; the C
// libraries' powf, log10f, exp, pow, sin and cos may round their last bit
// differently, and that is all that may differ.
TEST_F(LinuxAndWindows, RendersAgreeWithinTheLibrariesRounding) {
    const fs::path input = dir / "in.wav";
    // The same input file feeds every render in every case.
    const testsupport::ProcessResult made = testsupport::runProcess(QR_NATIVE_OUT "/make-demo-loop", {input.string(), "3"});
    ASSERT_EQ(made.status, 0) << made.output;
    const std::vector<Args> settings = {
        {},
        {"improve=100", "low=100", "punch=100", "clean=100", "definition=100", "character=100"},
        {"input=18", "output=6", "mix=70"},
        {"input=-6", "improve=30", "definition=55", "output=-3"},
    };
    // Every Windows render must be within this absolute distance of the Linux render, sample by
    // sample.
    constexpr float kTolerance = 4.8e-7f;
    for (size_t c = 0; c < settings.size(); ++c) {
        const Args& s = settings[c];
        std::string trace;
        for (const std::string& a : s)
            trace += a + " ";
        SCOPED_TRACE(trace);
        std::vector<plughost::WavAudio> renders;
        const struct {
            const Platform* platform;
            bool vst3;
        } runs[] = {{&kLinux, false}, {&kWindows, false}, {&kWindows, true}};
        for (const auto& run : runs) {
            // All runs write the same output file. Each render is read into memory before the next
            // run overwrites it.
            const fs::path out = dir / "out.wav";
            const testsupport::ProcessResult r = run.platform->plughost(withSettings(
                {"render", run.vst3 ? run.platform->vst3 : run.platform->clap, run.platform->path(input),
                 run.platform->path(out), "--block", "160"},
                s));
            ASSERT_EQ(r.status, 0) << r.output;
            plughost::WavAudio audio;
            std::string error;
            ASSERT_TRUE(plughost::readWavFile(out.string(), audio, error)) << error;
            renders.push_back(std::move(audio));
        }
        for (size_t k = 1; k < renders.size(); ++k) {
            // The sample counts must match before samples are compared index by index.
            ASSERT_EQ(renders[k].samples.size(), renders[0].samples.size());
            float worst = 0.0f;
            size_t differing = 0;
            for (size_t i = 0; i < renders[0].samples.size(); ++i) {
                const float d = std::fabs(renders[k].samples[i] - renders[0].samples[i]);
                worst = std::max(worst, d);
                // The number of samples that differ at all is counted, so a failure or record
                // shows how widespread the differences are.
                differing += d != 0.0f;
            }
            EXPECT_LE(worst, kTolerance) << differing << " of " << renders[0].samples.size() << " samples differ";
            char note[96];
            std::snprintf(note, sizeof(note), "%.3g in %zu of %zu samples", static_cast<double>(worst), differing,
                          renders[0].samples.size());
            // The largest difference and the count of differing samples are recorded in the test's
            // report for each case and each compared render, even when the test passes.
            RecordProperty("case_" + std::to_string(c) + "_difference_" + std::to_string(k), note);
        }
        // The two Windows modules run the same chain: equal bit for bit.
        EXPECT_TRUE(renders[1].samples == renders[2].samples);
    }
}

}  // namespace
