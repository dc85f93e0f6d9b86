// plughost as a process, on the built modules.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Process.hpp"
#include "QuorbelParameters.hpp"
#include "ToolRun.hpp"
#include "Utf8Path.hpp"
#include "WavFile.hpp"

namespace {

using toolrun::Args;
using toolrun::RunResult;
using toolrun::readBytes;
using toolrun::operator+;

RunResult run(const Args& arguments) { return toolrun::run(QR_PLUGHOST, arguments); }

struct Wav {
    int rate = 0;
    int channels = 0;
    std::vector<float> samples;  // interleaved
};

bool readWav(const std::string& path, Wav& wav) {
    plughost::WavAudio audio;
    std::string error;
    if (!plughost::readWavFile(path, audio, error))
        return false;
    wav.rate = static_cast<int>(audio.sampleRate);
    wav.channels = static_cast<int>(audio.channels);
    wav.samples = std::move(audio.samples);
    return true;
}

bool writeMonoWav(const std::string& path, const std::vector<float>& samples, int rate) {
    plughost::WavAudio audio;
    audio.sampleRate = static_cast<uint32_t>(rate);
    audio.channels = 1;
    audio.samples = samples;
    std::string error;
    return plughost::writeWavFile(path, audio, error);
}

class Plughost : public ::testing::Test {
protected:
    static std::string dir;
    static std::string loop;

    static void SetUpTestSuite() {
        const std::filesystem::path base = testsupport::makeScratchDir("plughost-test");
        dir = base.u8string();
        loop = path("loop.wav");
        const testsupport::ProcessResult r = testsupport::runProcess(QR_MAKE_DEMO_LOOP, {loop, "2"});
        ASSERT_EQ(r.status, 0) << r.output;
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        std::filesystem::remove_all(plughost::pathFromUtf8(dir), ec);
    }
    static std::string module() { return QR_CLAP_MODULE; }
    static std::string path(const char* name) { return (plughost::pathFromUtf8(dir) / name).u8string(); }
};

std::string Plughost::dir;
std::string Plughost::loop;

TEST_F(Plughost, MixZeroOrBypassFromTheStartRenderTheInputBitForBit) {
    Wav in;
    ASSERT_TRUE(readWav(loop, in));
    ASSERT_EQ(in.channels, 2);
    ASSERT_EQ(in.rate, 48000);
    for (const char* setting : {"mix=0", "bypass=1"}) {
        SCOPED_TRACE(setting);
        const std::string out = path("out.wav");
        const RunResult r = run({"render", module(), loop, out, "--set", setting, "--block", "100"});
        ASSERT_EQ(r.status, 0) << r.out;
        Wav rendered;
        ASSERT_TRUE(readWav(out, rendered));
        EXPECT_EQ(rendered.channels, 2);
        EXPECT_EQ(rendered.rate, 48000);
        EXPECT_TRUE(rendered.samples == in.samples);
    }
}

TEST_F(Plughost, DefaultRenderProcessesAndSummarisesTheMeters) {
    const std::string out = path("processed.wav");
    const RunResult r = run({"render", module(), loop, out});
    ASSERT_EQ(r.status, 0) << r.out;
    Wav in, rendered;
    ASSERT_TRUE(readWav(loop, in));
    ASSERT_TRUE(readWav(out, rendered));
    ASSERT_EQ(rendered.samples.size(), in.samples.size());
    EXPECT_FALSE(rendered.samples == in.samples);
    float peak = 0.0f;
    for (float s : rendered.samples)
        peak = std::max(peak, std::fabs(s));
    EXPECT_LE(peak, 0.5013f);  // held under -6 dBFS at mix 100 %
    // Two seconds of audio: two summary lines naming the meters.
    EXPECT_NE(r.out.find("  0 s:"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  1 s:"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("  2 s:"), std::string::npos) << r.out;
    for (const char* meter : {"in_peak", "out_peak", "peak_gr", "low_gr"})
        EXPECT_NE(r.out.find(meter), std::string::npos) << meter;
}

TEST_F(Plughost, MonoInputFeedsBothChannels) {
    std::vector<float> mono(4800);
    for (size_t i = 0; i < mono.size(); ++i)
        mono[i] = 0.3f * std::sin(0.05f * static_cast<float>(i));
    const std::string in = path("mono.wav");
    ASSERT_TRUE(writeMonoWav(in, mono, 44100));
    const std::string out = path("mono-out.wav");
    const RunResult r = run({"render", module(), in, out, "--set", "mix=0"});
    ASSERT_EQ(r.status, 0) << r.out;
    Wav rendered;
    ASSERT_TRUE(readWav(out, rendered));
    EXPECT_EQ(rendered.rate, 44100);
    ASSERT_EQ(rendered.samples.size(), 2 * mono.size());
    for (size_t i = 0; i < mono.size(); ++i) {
        ASSERT_EQ(rendered.samples[2 * i], mono[i]) << i;
        ASSERT_EQ(rendered.samples[2 * i + 1], mono[i]) << i;
    }
}

TEST_F(Plughost, InfoDescribesThePlugin) {
    const RunResult r = run({"info", module()});
    ASSERT_EQ(r.status, 0) << r.out;
    for (const char* text :
         {"\"format\": \"clap\"", "\"id\": \"audio.quorbel.rumbelo\"", "\"name\": \"Quorbel Rumbelo\"",
          "\"vendor\": \"Quorbel\"", "\"features\": [\"audio-effect\", \"compressor\", \"equalizer\", \"stereo\"]",
          "\"name\": \"Bypass\", \"module\": \"dpf_bypass\", \"min\": 0, \"max\": 1, \"default\": 0, \"flags\": 49",
          "\"name\": \"Audio Input\", \"flags\": 1, \"channel_count\": 2, \"port_type\": \"stereo\", "
          "\"in_place_pair\": 0"})
        EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n" << r.out;
    size_t parameters = 0;
    for (size_t at = r.out.find("\"module\":"); at != std::string::npos; at = r.out.find("\"module\":", at + 1))
        ++parameters;
    EXPECT_EQ(parameters, 14u);
}

TEST_F(Plughost, StateSaveAndLoadThroughFiles) {
    const std::string file = path("state.bin");
    RunResult r = run({"state", "save", module(), file, "--set", "mix=12.5", "--set", "bypass=1", "--set", "input=25"});
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string bytes = readBytes(file);
    EXPECT_NE(bytes.find(std::string("mix\0" "12.5\0", 9)), std::string::npos);
    EXPECT_NE(bytes.find(std::string("input\0" "18\0", 9)), std::string::npos);  // the plug-in clamped it

    r = run({"state", "load", module(), file});
    ASSERT_EQ(r.status, 0) << r.out;
    for (const char* line : {"mix = 12.5\n", "bypass = 1\n", "input = 18\n", "low = 35\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
    // What the plug-in asked of the host is told only with --verbose.
    EXPECT_EQ(r.out.find("rescan"), std::string::npos) << r.out;
    const RunResult verbose = run({"state", "load", module(), file, "--verbose"});
    ASSERT_EQ(verbose.status, 0) << verbose.out;
    EXPECT_NE(verbose.out.find("plughost: the plug-in asked the host to rescan parameters"), std::string::npos)
        << verbose.out;

    // A render from that state is bypassed from the start.
    const std::string out = path("state-out.wav");
    r = run({"render", module(), loop, out, "--state", file});
    ASSERT_EQ(r.status, 0) << r.out;
    Wav in, rendered;
    ASSERT_TRUE(readWav(loop, in));
    ASSERT_TRUE(readWav(out, rendered));
    EXPECT_TRUE(rendered.samples == in.samples);
}

TEST_F(Plughost, RefusalsGiveAFailingExitCode) {
    const std::string empty = path("empty.bin");
    { std::ofstream(plughost::pathFromUtf8(empty), std::ios::binary); }
    const std::string twoPrograms = path("two-programs.bin");
    {
        std::ofstream f(plughost::pathFromUtf8(twoPrograms), std::ios::binary);
        f.write("__dpf_program__\0" "1\0" "__dpf_program__\0" "2\0\xFE", 38);
    }
    struct Case {
        const char* what;
        Args arguments;
    };
    const Case cases[] = {
        {"empty state", {"state", "load", module(), empty}},
        {"second program entry", {"state", "load", module(), twoPrograms}},
        {"missing state file", {"state", "load", module(), path("nothing.bin")}},
        {"unknown symbol", {"state", "save", module(), path("x.bin"), "--set", "loudness=3"}},
        {"output parameter", {"state", "save", module(), path("x.bin"), "--set", "in_peak=3"}},
        {"bad value", {"state", "save", module(), path("x.bin"), "--set", "mix=lots"}},
        {"not a module", {"info", loop}},
        {"missing module", {"info", path("none.clap")}},
        {"missing input", {"render", module(), path("none.wav"), path("o.wav")}},
        {"no command", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RunResult r = run(c.arguments);
        EXPECT_NE(r.status, 0) << r.out;
        EXPECT_NE(r.out.find("plughost"), std::string::npos) << r.out;
    }
}

// The output may be the input itself: it replaces the file once every frame
// is read.
TEST_F(Plughost, ARenderMayReplaceItsOwnInput) {
    const std::string file = path("in-place.wav");
    std::filesystem::copy_file(plughost::pathFromUtf8(loop), plughost::pathFromUtf8(file),
                               std::filesystem::copy_options::overwrite_existing);
    const RunResult r = run({"render", module(), file, file, "--set", "mix=0"});
    ASSERT_EQ(r.status, 0) << r.out;
    Wav in, rendered;
    ASSERT_TRUE(readWav(loop, in));
    ASSERT_TRUE(readWav(file, rendered));
    EXPECT_TRUE(rendered.samples == in.samples);
}

// An output that cannot be written fails the render, named, and the render
// never says it was done.
TEST_F(Plughost, ARenderThatCannotWriteItsOutputFails) {
    std::vector<std::string> outputs = {path("no-such-folder/out.wav")};
#ifndef _WIN32
    outputs.push_back("/dev/full");
#endif
    for (const std::string& out : outputs) {
        SCOPED_TRACE(out);
        const RunResult r = run({"render", module(), loop, out});
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_NE(r.out.find("plughost: cannot write " + out), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("rendered"), std::string::npos) << r.out;
    }
}

// The same renders and states through the VST3 bundle and the CLAP module.
// The WAV writer puts nothing but the audio and its format into a file, so
// equal audio gives equal files.
TEST_F(Plughost, Vst3AndClapRenderAndSaveAlike) {
    const Args settings[] = {
        {},
        {"--set", "mix=50", "--set", "input=3", "--set", "low=80"},
        {"--set", "bypass=1", "--set", "output=-6"},
        {"--set", "improve=100", "--set", "punch=90", "--set", "character=70", "--set", "definition=60"},
    };
    for (const Args& setting : settings) {
        std::string trace;
        for (const std::string& a : setting)
            trace += a + " ";
        SCOPED_TRACE(trace);
        const std::string vst3Out = path("vst3.wav"), clapOut = path("clap.wav");
        RunResult r = run(Args{"render", QR_VST3_BUNDLE, loop, vst3Out, "--block", "200"} + setting);
        ASSERT_EQ(r.status, 0) << r.out;
        r = run(Args{"render", module(), loop, clapOut, "--block", "200"} + setting);
        ASSERT_EQ(r.status, 0) << r.out;
        Wav vst3, clap;
        ASSERT_TRUE(readWav(vst3Out, vst3));
        ASSERT_TRUE(readWav(clapOut, clap));
        EXPECT_TRUE(vst3.samples == clap.samples);
        EXPECT_EQ(readBytes(vst3Out), readBytes(clapOut));
    }

    // A state saved by one module restores into the other.
    const std::string vst3State = path("vst3.state"), clapState = path("clap.state");
    ASSERT_EQ(run({"state", "save", QR_VST3_BUNDLE, vst3State, "--set", "mix=33.3"}).status, 0);
    ASSERT_EQ(run({"state", "save", module(), clapState, "--set", "mix=33.3"}).status, 0);
    EXPECT_EQ(readBytes(vst3State), readBytes(clapState));
    const RunResult vst3Values = run({"state", "load", QR_VST3_BUNDLE, clapState});
    const RunResult clapValues = run({"state", "load", module(), vst3State});
    ASSERT_EQ(vst3Values.status, 0) << vst3Values.out;
    ASSERT_EQ(clapValues.status, 0) << clapValues.out;
    // Both print the same values; the CLAP host also notes the rescan request.
    auto values = [](const std::string& out) {
        std::string kept;
        for (size_t at = 0; at < out.size();) {
            const size_t end = out.find('\n', at);
            const std::string line = out.substr(at, end == std::string::npos ? std::string::npos : end - at + 1);
            if (line.compare(0, 9, "plughost:") != 0)
                kept += line;
            at = end == std::string::npos ? out.size() : end + 1;
        }
        return kept;
    };
    EXPECT_EQ(values(vst3Values.out), values(clapValues.out));
    EXPECT_NE(vst3Values.out.find("mix = 33.2999992371\n"), std::string::npos) << vst3Values.out;
}

// Each factory program renders, through both modules, exactly as its ten
// values set one by one do; a --set after --program overrides one value.
TEST_F(Plughost, ProgramsRenderAsTheirValuesSetOneByOne) {
    const std::string modules[] = {module(), QR_VST3_BUNDLE};
    for (uint32_t p = 0; p < DISTRHO::kPresetCount; ++p) {
        for (const bool overridden : {false, true}) {
            Args values;
            for (uint32_t k = 0; k < DISTRHO::kInputParameterCount; ++k) {
                const float v = overridden && k == DISTRHO::kLow ? 80.0f : DISTRHO::kPresetValues[p][k];
                values = values + Args{"--set", std::string(DISTRHO::kParameterTable[k].symbol) + "=" +
                                                    std::to_string(v)};
            }
            const Args program = overridden ? Args{"--program", std::to_string(p + 1), "--set", "low=80"}
                                            : Args{"--program", std::to_string(p + 1)};
            for (const std::string& m : modules) {
                SCOPED_TRACE(m + " program " + std::to_string(p + 1) + (overridden ? " low=80" : ""));
                const std::string byProgram = path("by-program.wav"), byValues = path("by-values.wav");
                RunResult r = run(Args{"render", m, loop, byProgram, "--block", "300"} + program);
                ASSERT_EQ(r.status, 0) << r.out;
                r = run(Args{"render", m, loop, byValues, "--block", "300"} + values);
                ASSERT_EQ(r.status, 0) << r.out;
                EXPECT_EQ(readBytes(byProgram), readBytes(byValues));
            }
        }
    }
}

// A saved program restores as that program's values in both modules; the
// CLAP module, which reaches a program only through a restored state,
// also stores it as the current program.
TEST_F(Plughost, StateSaveHoldsTheProgram) {
    for (const std::string& m : {module(), std::string(QR_VST3_BUNDLE)}) {
        SCOPED_TRACE(m);
        const std::string file = path("program.state");
        RunResult r = run({"state", "save", m, file, "--program", "3", "--set", "mix=40"});
        ASSERT_EQ(r.status, 0) << r.out;
        r = run({"state", "load", m, file});
        ASSERT_EQ(r.status, 0) << r.out;
        for (const char* line : {"improve = 50\n", "low = 25\n", "punch = 55\n", "clean = 25\n", "mix = 40\n"})
            EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
        if (m == module()) {
            EXPECT_NE(readBytes(file).find(std::string("__dpf_program__\0" "2\0", 18)), std::string::npos);
        }
    }
}

// info names every parameter by the symbol that --set takes, in both
// formats, and the render summary names the meters alike.
TEST_F(Plughost, BothFormatsNameParametersBySymbol) {
    std::string summaries[2];
    const std::string modules[] = {module(), QR_VST3_BUNDLE};
    for (int f = 0; f < 2; ++f) {
        SCOPED_TRACE(modules[f]);
        const RunResult info = run({"info", modules[f]});
        ASSERT_EQ(info.status, 0) << info.out;
        Args settings;
        for (uint32_t i = 0; i < DISTRHO::kParameterCount; ++i) {
            const std::string symbol = DISTRHO::kParameterTable[i].symbol;
            EXPECT_NE(info.out.find("\"symbol\": \"" + symbol + "\""), std::string::npos) << symbol << info.out;
            if (i < DISTRHO::kInputParameterCount)
                settings = settings + Args{"--set", symbol + "=" + std::to_string(DISTRHO::kParameterTable[i].def)};
        }
        const RunResult save = run(Args{"state", "save", modules[f], path("symbols.state")} + settings);
        EXPECT_EQ(save.status, 0) << save.out;

        const RunResult render = run({"render", modules[f], loop, path("summary.wav")});
        ASSERT_EQ(render.status, 0) << render.out;
        // The summary's words, without its numbers.
        for (char c : render.out.substr(render.out.find('\n') + 1))
            if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-'))
                summaries[f] += c;
    }
    EXPECT_NE(summaries[1].find("in_peak"), std::string::npos) << summaries[1];
    EXPECT_EQ(summaries[0], summaries[1]);
}

}  // namespace
