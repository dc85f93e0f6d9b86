// plughost as a process, on the built CLAP module.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct RunResult {
    int status;
    std::string out;
};

std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

RunResult run(const std::string& arguments) {
    const std::string command = quote(QR_PLUGHOST) + " " + arguments + " 2>&1";
    RunResult r{-1, {}};
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return r;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        r.out.append(buffer, n);
    const int status = pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

struct Wav {
    int rate = 0;
    int channels = 0;
    std::vector<float> samples;  // interleaved
};

bool readWav(const std::string& path, Wav& wav) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (f == nullptr)
        return false;
    wav.rate = info.samplerate;
    wav.channels = info.channels;
    wav.samples.resize(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
    const sf_count_t got = sf_readf_float(f, wav.samples.data(), info.frames);
    sf_close(f);
    return got == info.frames;
}

bool writeMonoWav(const std::string& path, const std::vector<float>& samples, int rate) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (f == nullptr)
        return false;
    sf_writef_float(f, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(f);
    return true;
}

class Plughost : public ::testing::Test {
protected:
    static std::string dir;
    static std::string loop;

    static void SetUpTestSuite() {
        char pattern[] = "/tmp/plughost-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        loop = dir + "/loop.wav";
        const std::string command = quote(QR_MAKE_DEMO_LOOP) + " " + quote(loop) + " 2 >/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    static void TearDownTestSuite() {
        const std::string command = "rm -rf " + quote(dir);
        (void)std::system(command.c_str());
    }
    static std::string module() { return quote(QR_CLAP_MODULE); }
    static std::string path(const char* name) { return dir + "/" + name; }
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
        const RunResult r = run("render " + module() + " " + quote(loop) + " " + quote(out) + " --set " + setting +
                          " --block 100");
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
    const RunResult r = run("render " + module() + " " + quote(loop) + " " + quote(out));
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
    const RunResult r = run("render " + module() + " " + quote(in) + " " + quote(out) + " --set mix=0");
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
    const RunResult r = run("info " + module());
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
    RunResult r = run("state save " + module() + " " + quote(file) + " --set mix=12.5 --set bypass=1 --set input=25");
    ASSERT_EQ(r.status, 0) << r.out;
    std::ifstream saved(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
    EXPECT_NE(bytes.find(std::string("mix\0" "12.5\0", 9)), std::string::npos);
    EXPECT_NE(bytes.find(std::string("input\0" "18\0", 9)), std::string::npos);  // the plug-in clamped it

    r = run("state load " + module() + " " + quote(file));
    ASSERT_EQ(r.status, 0) << r.out;
    for (const char* line : {"mix = 12.5\n", "bypass = 1\n", "input = 18\n", "low = 35\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
    EXPECT_NE(r.out.find("rescan"), std::string::npos) << r.out;

    // A render from that state is bypassed from the start.
    const std::string out = path("state-out.wav");
    r = run("render " + module() + " " + quote(loop) + " " + quote(out) + " --state " + quote(file));
    ASSERT_EQ(r.status, 0) << r.out;
    Wav in, rendered;
    ASSERT_TRUE(readWav(loop, in));
    ASSERT_TRUE(readWav(out, rendered));
    EXPECT_TRUE(rendered.samples == in.samples);
}

TEST_F(Plughost, RefusalsGiveAFailingExitCode) {
    const std::string empty = path("empty.bin");
    { std::ofstream(empty, std::ios::binary); }
    const std::string twoPrograms = path("two-programs.bin");
    {
        std::ofstream f(twoPrograms, std::ios::binary);
        f.write("__dpf_program__\0" "1\0" "__dpf_program__\0" "2\0\xFE", 38);
    }
    struct Case {
        const char* what;
        std::string arguments;
    };
    const Case cases[] = {
        {"empty state", "state load " + module() + " " + quote(empty)},
        {"second program entry", "state load " + module() + " " + quote(twoPrograms)},
        {"missing state file", "state load " + module() + " " + quote(path("nothing.bin"))},
        {"unknown symbol", "state save " + module() + " " + quote(path("x.bin")) + " --set loudness=3"},
        {"output parameter", "state save " + module() + " " + quote(path("x.bin")) + " --set in_peak=3"},
        {"bad value", "state save " + module() + " " + quote(path("x.bin")) + " --set mix=lots"},
        {"not a module", "info " + quote(loop)},
        {"missing module", "info " + quote(path("none.clap"))},
        {"missing input", "render " + module() + " " + quote(path("none.wav")) + " " + quote(path("o.wav"))},
        {"no command", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RunResult r = run(c.arguments);
        EXPECT_NE(r.status, 0) << r.out;
        EXPECT_NE(r.out.find("plughost"), std::string::npos) << r.out;
    }
}

}  // namespace
