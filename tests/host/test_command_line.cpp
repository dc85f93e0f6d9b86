// plughost's and editor-shot's command lines as a user meets them, through
// the real processes: the help, what each mistake is told and with which
// exit status, failed writes, and the notices of runs that go on.
#include <gtest/gtest.h>

#include <algorithm>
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

// A file that every write fails on, as on a full disk.
#ifdef _WIN32
const char* const kFullDisk = "Z:\\dev\\full";
#else
// On Linux, every write to /dev/full fails with "no space left". Under wine, Z: maps the host's
// root, so the Windows build reaches the same device.
const char* const kFullDisk = "/dev/full";
#endif

enum class Tool { Plughost, EditorShot };

// status is the expected exit status. present and absent are substrings that must, or must not,
// appear in the combined output.
struct Case {
    const char* what;
    Tool tool;
    Args arguments;  // "{module}" runs the case once with each module
    int status;
    std::vector<std::string> present;  // fragments of the output
    std::vector<std::string> absent;
};

class CommandLine : public ::testing::Test {
protected:
    // One scratch directory is shared by the whole suite. It is filled once in SetUpTestSuite and
    // removed in TearDownTestSuite.
    static std::string dir;

    static void SetUpTestSuite() {
        dir = testsupport::makeScratchDir("command-line-test").u8string();
        // The argument "1" is passed to the demo-loop tool as is. A non-zero exit stops the
        // suite's setup, since later tests read loop.wav.
        const RunResult r = toolrun::run(QR_MAKE_DEMO_LOOP, {path("loop.wav"), "1"});
        ASSERT_EQ(r.status, 0) << r.out;
        // A short file at 96 kHz.
        plughost::WavAudio audio;
        audio.sampleRate = 96000;
        audio.channels = 2;
        // Two channels of 960 frames each, 10 ms at 96 kHz, all at 0.25. This is the input whose
        // rate differs from the --rate used in the notices test.
        audio.samples.assign(2 * 960, 0.25f);
        std::string error;
        ASSERT_TRUE(plughost::writeWavFile(path("loop96k.wav"), audio, error)) << error;
        // Saves a state file from the CLAP module so that some.state exists on disk before any
        // test runs.
        const RunResult state = toolrun::run(QR_PLUGHOST, {"state", "save", QR_CLAP_MODULE, path("some.state")});
        ASSERT_EQ(state.status, 0) << state.out;
    }
    static void TearDownTestSuite() {
        // The error_code overload keeps a failed removal from throwing during teardown.
        std::error_code ec;
        std::filesystem::remove_all(plughost::pathFromUtf8(dir), ec);
    }
    static std::string path(const char* name) { return (plughost::pathFromUtf8(dir) / name).u8string(); }

    // Runs each case (with each module where it names one) and checks the
    // status and the output; a usage error is one line that points to the help.
    static void check(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            // Only cases that name "{module}" run twice. The break at the end of the inner loop
            // stops the others after the first pass.
            const bool perModule =
                std::find(c.arguments.begin(), c.arguments.end(), "{module}") != c.arguments.end();
            for (const char* module : {QR_CLAP_MODULE, QR_VST3_BUNDLE}) {
                Args arguments = c.arguments;
                std::replace(arguments.begin(), arguments.end(), std::string("{module}"), std::string(module));
                const bool isPlughost = c.tool == Tool::Plughost;
                const RunResult r = toolrun::run(isPlughost ? QR_PLUGHOST : QR_EDITOR_SHOT, arguments);
                // A fault may print without end: the trace keeps the start.
                SCOPED_TRACE(std::string(c.what) + (perModule ? std::string(" with ") + module : "") + "\n" +
                             r.out.substr(0, 2000));
                EXPECT_EQ(r.status, c.status);
                for (const std::string& text : c.present)
                    EXPECT_NE(r.out.find(text), std::string::npos) << text;
                for (const std::string& text : c.absent)
                    EXPECT_EQ(r.out.find(text), std::string::npos) << text;
                // Exit status 2 marks a usage error. Its output must start with "plughost: " or
                // "editor-shot: ", hold a single newline at its very end, and finish with the help
                // hint.
                if (c.status == 2) {
                    const std::string name = isPlughost ? "plughost" : "editor-shot";
                    EXPECT_EQ(r.out.compare(0, name.size() + 2, name + ": "), 0);
                    EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << "one line";
                    const std::string hint = "(see " + name + " --help)\n";
                    EXPECT_TRUE(r.out.size() >= hint.size() &&
                                r.out.compare(r.out.size() - hint.size(), hint.size(), hint) == 0);
                }
                if (!perModule)
                    break;
            }
        }
    }
};

// Out-of-class definition the static member needs. It stays empty until SetUpTestSuite fills it.
std::string CommandLine::dir;

TEST_F(CommandLine, HelpDocumentsEveryOptionParameterAndProgram) {
    struct Help {
        const char* program;
        std::vector<Args> asks;
        std::vector<std::string> options;
    };
    const Help tools[] = {
        {QR_PLUGHOST,
         {{"--help"}, {"-h"}, {"help"}, {"render", "--help"}, {"state", "-h"}},
         {"info", "render", "state save", "state load", "editor", "--program", "--set", "--state", "--rate",
          "--block", "--verbose", "--scale", "--time", "--input", "--resize", "--rescale", "--png", "--bench",
          "a whole number from 1 to 768000 (Hz)", "a whole number from 1 to 1048576", "from 0.5 to 16",
          "a whole number from 1 to 5", "decimal separator", "not resampled"}},
        {QR_EDITOR_SHOT,
         {{"--help"}, {"-h"}, {"help"}},
         {"--width", "--height", "--scale", "--program", "--set", "--hover", "--out",
          "a whole number from 1 to 16384", "from 0.5 to 16", "a whole number from 1 to 5"}},
    };
    for (const Help& tool : tools) {
        std::string first;
        for (const Args& ask : tool.asks) {
            const RunResult r = toolrun::run(tool.program, ask);
            SCOPED_TRACE(std::string(tool.program) + " " + ask[0] + "\n" + r.out);
            EXPECT_EQ(r.status, 0);
            // The first way of asking becomes the reference, and every other way must print byte
            // for byte the same text.
            if (first.empty())
                first = r.out;
            EXPECT_EQ(r.out, first) << "the same help every way it is asked for";
        }
        for (const std::string& option : tool.options)
            EXPECT_NE(first.find(option), std::string::npos) << option;
        for (const DISTRHO::ParameterSpec& p : DISTRHO::kParameterTable) {
            // Each parameter symbol must appear indented by two spaces and followed by a space,
            // and each name must stand between spaces. This keeps a symbol from matching inside a
            // longer word.
            EXPECT_NE(first.find(std::string("  ") + p.symbol + " "), std::string::npos) << p.symbol;
            EXPECT_NE(first.find(std::string(" ") + p.name + " "), std::string::npos) << p.name;
        }
        // One exact row of the parameter table, spaces included, which pins the table's column
        // layout.
        EXPECT_NE(first.find("  mix         Original / efecto   %    0 to 100    100\n"), std::string::npos);
        // Programs are listed from 1, so preset index 0 appears as "  1  " followed by its name.
        for (uint32_t p = 0; p < DISTRHO::kPresetCount; ++p)
            EXPECT_NE(first.find("  " + std::to_string(p + 1) + "  " + DISTRHO::kPresetNames[p] + "\n"),
                      std::string::npos)
                << p;
    }
}

// Every mistake: exit 2, one line that names it and points to the help.
TEST_F(CommandLine, MistakesAreNamedWithExitTwo) {
    const std::string loop = path("loop.wav"), out = path("out.wav"), state = path("x.state");
    const std::string rate = "--rate expects a whole number from 1 to 768000 (Hz)";
    const std::string block = "--block expects a whole number from 1 to 1048576";
    const std::string program = "--program expects a whole number from 1 to 5";
    const std::string scale = "--scale expects a number from 0.5 to 16";
    // The symbol list must be given in this order, and it holds input parameters only.
    const std::string symbols =
        "the symbols are input, improve, low, punch, clean, definition, character, mix, output, bypass";
    const Tool P = Tool::Plughost;
    std::vector<Case> cases = {
        {"no command", P, {}, 2, {"no command"}, {}},
        {"unknown command", P, {"mix", "it"}, 2, {"unknown command \"mix\""}, {}},
        {"state without action", P, {"state"}, 2, {"state needs save or load"}, {}},
        {"unknown option", P, {"info", "{module}", "--loud"}, 2, {"unknown option --loud"}, {}},
        {"another command's option", P, {"info", "{module}", "--rate", "48000"}, 2, {"--rate is not an option of info"}, {}},
        {"set on load", P, {"state", "load", "{module}", state, "--set", "mix=1"}, 2, {"not an option of state load"}, {}},
        {"missing value", P, {"render", "{module}", loop, out, "--rate"}, 2, {"--rate needs a value"}, {}},
        {"missing file", P, {"render", "{module}", loop}, 2, {"render needs MODULE IN.wav OUT.wav"}, {}},
        {"program and state", P, {"render", "{module}", loop, out, "--program", "2", "--state", state}, 2,
         {"--program and --state"}, {}},
        // Numbers out of range, not finite or not whole: never run, never converted.
        {"rate 0.001", P, {"render", "{module}", loop, out, "--rate", "0.001"}, 2, {rate, "not \"0.001\""}, {}},
        {"rate 0", P, {"render", "{module}", loop, out, "--rate", "0"}, 2, {rate}, {}},
        {"rate 1e12", P, {"render", "{module}", loop, out, "--rate", "1e12"}, 2, {rate}, {}},
        {"rate inf", P, {"render", "{module}", loop, out, "--rate", "inf"}, 2, {rate}, {}},
        {"rate nan", P, {"render", "{module}", loop, out, "--rate", "nan"}, 2, {rate}, {}},
        {"rate 768001", P, {"render", "{module}", loop, out, "--rate", "768001"}, 2, {rate}, {}},
        {"rate 44100.5", P, {"render", "{module}", loop, out, "--rate", "44100.5"}, 2, {rate}, {}},
        {"rate 44,1", P, {"render", "{module}", loop, out, "--rate", "44,1"}, 2, {rate, "use a point"}, {}},
        {"rate 48k", P, {"render", "{module}", loop, out, "--rate", "48k"}, 2, {rate}, {}},
        {"block 0", P, {"render", "{module}", loop, out, "--block", "0"}, 2, {block}, {}},
        {"block 1048577", P, {"render", "{module}", loop, out, "--block", "1048577"}, 2, {block}, {}},
        {"block -1", P, {"render", "{module}", loop, out, "--block", "-1"}, 2, {block}, {}},
        {"block 1e300", P, {"render", "{module}", loop, out, "--block", "1e300"}, 2, {block}, {}},
        {"program 0", P, {"render", "{module}", loop, out, "--program", "0"}, 2, {program}, {}},
        {"program 6", P, {"state", "save", "{module}", state, "--program", "6"}, 2, {program}, {}},
        {"program 1.5", P, {"state", "save", "{module}", state, "--program", "1.5"}, 2, {program}, {}},
        {"scale 0.4", P, {"editor", "{module}", "--scale", "0.4"}, 2, {scale}, {}},
        {"rescale 17", P, {"editor", "{module}", "--rescale", "17"}, 2, {"--rescale expects a number from 0.5 to 16"}, {}},
        {"time -1", P, {"editor", "{module}", "--time", "-1"}, 2, {"--time expects a whole number from 0 to 86400000"}, {}},
        {"bench 0", P, {"editor", "{module}", "--bench", "0"}, 2, {"--bench expects a whole number from 1 to 100000"}, {}},
        {"resize 0x400", P, {"editor", "{module}", "--resize", "0x400"}, 2, {"--resize expects a whole number from 1 to 16384"}, {}},
        {"resize 600", P, {"editor", "{module}", "--resize", "600"}, 2, {"--resize expects WxH"}, {}},
        // Values for --set: plughost's checks, then the module's.
        {"decimal comma", P, {"state", "save", "{module}", state, "--set", "mix=60,5"}, 2,
         {"--set mix=60,5: use a point as the decimal separator (mix=60.5)"}, {}},
        {"nan", P, {"state", "save", "{module}", state, "--set", "mix=nan"}, 2, {"\"nan\" is not a finite number"}, {}},
        {"-inf", P, {"state", "save", "{module}", state, "--set", "input=-inf"}, 2, {"is not a finite number"}, {}},
        {"1e400", P, {"state", "save", "{module}", state, "--set", "mix=1e400"}, 2, {"is not a finite number"}, {}},
        {"words", P, {"state", "save", "{module}", state, "--set", "mix=lots"}, 2, {"does not begin with a number"}, {}},
        {"two signs", P, {"state", "save", "{module}", state, "--set", "mix=--50"}, 2, {"does not begin with a number"}, {}},
        {"empty value", P, {"state", "save", "{module}", state, "--set", "mix="}, 2, {"does not begin with a number"}, {}},
        {"no symbol", P, {"state", "save", "{module}", state, "--set", "=5"}, 2, {"--set expects SYMBOL=VALUE"}, {}},
        {"unknown symbol", P, {"state", "save", "{module}", state, "--set", "loudness=3"}, 2,
         {"no input parameter \"loudness\"", symbols}, {}},
        {"a meter", P, {"render", "{module}", loop, out, "--set", "in_peak=3"}, 2, {"no input parameter \"in_peak\""}, {}},
        {"the kit's bypass text", P, {"state", "save", "{module}", state, "--set", "dpf_bypass=1"}, 2,
         {"no input parameter \"dpf_bypass\""}, {}},
    };
#ifdef _WIN32
    // The input script is read whole before a window opens.
    const std::vector<Case> editorCases = {
        {"move far away", P, {"editor", "{module}", "--input", "move 1e300 5"}, 2, {"--input (move X Y) expects"}, {}},
        {"button 4", P, {"editor", "{module}", "--input", "move 5 5; press 4"}, 2, {"--input (button B) expects"}, {}},
        {"bad step", P, {"editor", "{module}", "--input", "jump 5"}, 2, {"--input: bad step \"jump 5\""}, {}},
    };
#else
    const std::vector<Case> editorCases = {
        {"editor on Linux", P, {"editor", "{module}"}, 2, {"the editor window exists in the Windows build only"}, {}},
    };
#endif
    // Either platform's editor cases are appended, so a single check call covers all the plughost
    // mistakes.
    cases.insert(cases.end(), editorCases.begin(), editorCases.end());

    const Tool E = Tool::EditorShot;
    // This file is never written, since every case below stops at the usage error.
    const std::string png = path("shot.png");
    const std::vector<Case> shotCases = {
        {"no output", E, {}, 2, {"--out FILE.png is needed"}, {}},
        {"unknown option", E, {"--out", png, "--zoom", "2"}, 2, {"unknown option --zoom"}, {}},
        {"stray word", E, {"--out", png, "shot"}, 2, {"unexpected \"shot\""}, {}},
        {"missing value", E, {"--out"}, 2, {"--out needs a value"}, {}},
        {"width alone", E, {"--out", png, "--width", "900"}, 2, {"--width and --height go together"}, {}},
        {"width 0", E, {"--out", png, "--width", "0", "--height", "400"}, 2,
         {"--width expects a whole number from 1 to 16384"}, {}},
        {"height 1e30", E, {"--out", png, "--width", "600", "--height", "1e30"}, 2, {"--height expects"}, {}},
        {"scale nan", E, {"--out", png, "--scale", "nan"}, 2, {scale}, {}},
        {"scale 1,5", E, {"--out", png, "--scale", "1,5"}, 2, {scale, "use a point"}, {}},
        {"program 0", E, {"--out", png, "--program", "0"}, 2, {program}, {}},
        {"program 6", E, {"--out", png, "--program", "6"}, 2, {program}, {}},
        {"set out of range", E, {"--out", png, "--set", "mix=150"}, 2, {"--set mix expects a number from 0 to 100"}, {}},
        {"set nan", E, {"--out", png, "--set", "low=nan"}, 2, {"--set low expects"}, {}},
        {"set unknown", E, {"--out", png, "--set", "loudness=3"}, 2, {"no parameter \"loudness\""}, {}},
        {"hover unknown", E, {"--out", png, "--hover", "knob"}, 2, {"--hover: no parameter \"knob\""}, {}},
    };
    cases.insert(cases.end(), shotCases.begin(), shotCases.end());
    check(cases);
}

// A write that fails, here on a full disk, is a failure (exit 1) that names
// the file, and nothing claims success.
TEST_F(CommandLine, FailedWritesAreFailures) {
    // A failed write must exit 1, name the file, and print none of the absent fragments, "saved"
    // for state save and "780x520" for editor-shot.
    check({
        {"state save", Tool::Plughost, {"state", "save", "{module}", kFullDisk}, 1,
         {std::string("cannot write ") + kFullDisk}, {"saved"}},
        {"editor-shot", Tool::EditorShot, {"--out", kFullDisk}, 1, {std::string("cannot write ") + kFullDisk},
         {"780x520"}},
    });
}

// Runs that go on, with what they must tell and what they must not.
TEST_F(CommandLine, NoticesOfRunsThatGoOn) {
    const std::string state = path("x.state"), loop96k = path("loop96k.wav"), out = path("out.wav");
    // Out-of-range values still run with exit 0. The warning names the bound the plug-in holds,
    // while a value exactly at the bound must warn nothing.
    check({
        {"mix above its range", Tool::Plughost, {"state", "save", "{module}", state, "--set", "mix=150"}, 0,
         {"plughost: warning: --set mix=150 is outside 0 to 100: the plug-in holds 100", "saved"}, {}},
        {"input above its range", Tool::Plughost, {"state", "save", "{module}", state, "--set", "input=25 dB"}, 0,
         {"warning: --set input=25 dB is outside -18 to 18: the plug-in holds 18"}, {}},
        {"output below its range", Tool::Plughost, {"state", "save", "{module}", state, "--set", "output=-30"}, 0,
         {"holds -24"}, {}},
        {"inside the range", Tool::Plughost, {"state", "save", "{module}", state, "--set", "output=-24"}, 0, {},
         {"warning"}},
        {"another rate", Tool::Plughost, {"render", "{module}", loop96k, out, "--rate", "48000"}, 0,
         {"warning: " + loop96k + " is at 96000 Hz and the plug-in runs at 48000 Hz (--rate): "
          "the audio is not resampled, and " + out + " is labelled 48000 Hz"},
         {}},
        {"the file's rate", Tool::Plughost, {"render", "{module}", loop96k, out, "--rate", "96000"}, 0, {},
         {"warning"}},
    });
    // The output is labelled with the rate the plug-in ran at.
    for (const char* rate : {"48000", "96000"}) {
        // Only the CLAP module renders here. The read-back rate must equal --rate, not the input
        // file's 96000 Hz.
        ASSERT_EQ(toolrun::run(QR_PLUGHOST, {"render", QR_CLAP_MODULE, loop96k, out, "--rate", rate}).status, 0);
        plughost::WavAudio rendered;
        std::string error;
        ASSERT_TRUE(plughost::readWavFile(out, rendered, error)) << error;
        EXPECT_EQ(std::to_string(rendered.sampleRate), rate);
    }
}

// --set hands the text to the module, which reads what a user types into
// a host: a number, optionally followed by the unit or anything else.
TEST_F(CommandLine, SetTakesWhatTheModuleReads) {
    struct Text {
        const char* setting;
        const char* line;  // as state load prints it
    };
    const Text texts[] = {
        {"mix=60%", "mix = 60\n"},         {"input=-3 dB", "input = -3\n"}, {"output=  -1.5", "output = -1.5\n"},
        {"low=1e1", "low = 10\n"},         {"punch=+7.25", "punch = 7.25\n"}, {"clean=.5", "clean = 0.5\n"},
        {"character=12.5xyz", "character = 12.5\n"},
    };
    for (const char* module : {QR_CLAP_MODULE, QR_VST3_BUNDLE}) {
        // improve is set twice so that loading can show the later value wins.
        Args save = {"state", "save", module, path("texts.state"), "--set", "improve=10", "--set", "improve=20"};
        for (const Text& t : texts)
            save = toolrun::operator+(save, {"--set", t.setting});
        const RunResult saved = toolrun::run(QR_PLUGHOST, save);
        ASSERT_EQ(saved.status, 0) << module << "\n" << saved.out;
        // state load prints each parameter as "symbol = value", which is what the texts table
        // matches against.
        const RunResult loaded = toolrun::run(QR_PLUGHOST, {"state", "load", module, path("texts.state")});
        ASSERT_EQ(loaded.status, 0) << loaded.out;
        for (const Text& t : texts)
            EXPECT_NE(loaded.out.find(t.line), std::string::npos) << module << " " << t.setting << "\n" << loaded.out;
        EXPECT_NE(loaded.out.find("improve = 20\n"), std::string::npos) << "the last --set of a symbol wins";
    }
}

// editor-shot's --program counts as the program names do: 1 is "01 - ...",
// the defaults.
TEST_F(CommandLine, EditorShotCountsProgramsFromOne) {
    const std::string plain = path("plain.png"), first = path("first.png"), second = path("second.png");
    ASSERT_EQ(toolrun::run(QR_EDITOR_SHOT, {"--out", plain}).status, 0);
    ASSERT_EQ(toolrun::run(QR_EDITOR_SHOT, {"--out", first, "--program", "1"}).status, 0);
    ASSERT_EQ(toolrun::run(QR_EDITOR_SHOT, {"--out", second, "--program", "2"}).status, 0);
    // Program 1 must give byte-identical PNG output to no --program at all, and program 2 must
    // differ.
    EXPECT_EQ(readBytes(first), readBytes(plain));
    EXPECT_NE(readBytes(second), readBytes(plain));
}

}  // namespace
