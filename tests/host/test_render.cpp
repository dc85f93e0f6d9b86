// plughost's streaming render over a stand-in plug-in: every frame goes
// through once and in order whatever the block size, the per-second summary
// puts each report in its second, and a render that fails midway leaves the
// target as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "HostedPlugin.hpp"
#include "Process.hpp"
#include "Render.hpp"
#include "Utf8Path.hpp"
#include "WavFile.hpp"

namespace {

// Passes the left channel through and writes the running frame number into
// the right. Reports "half" at the first frame of every other block (block
// 0, 2, ...; its value the block's number), then "pos" at each block's last
// frame (its value the frame's number). Fails the block given.
class StandIn final : public plughost::HostedPlugin {
public:
    explicit StandIn(int failingBlock = -1) : fFailingBlock(failingBlock) {}

    bool processBlock(const float* const* inputs, float* const* outputs, uint32_t frames,
                      std::vector<plughost::ReportedValue>& reported, std::string& error) override {
        const int block = fBlock++;
        if (block == fFailingBlock) {
            error = "process failed";
            return false;
        }
        for (uint32_t i = 0; i < frames; ++i) {
            outputs[0][i] = inputs[0][i];
            outputs[1][i] = static_cast<float>(fFrame + i);
        }
        fFrame += frames;
        if (block % 2 == 0)
            reported.push_back({0, "half", static_cast<double>(block)});
        reported.push_back({frames - 1, "pos", static_cast<double>(fFrame - 1)});
        return true;
    }

    const char* formatName() const override { return "stand-in"; }
    void writeInfoJson(std::ostream&) override {}
    plughost::TextSetting setParameterText(const std::string&, const std::string&, std::string&) override {
        return plughost::TextSetting::Refused;
    }
    bool parameterRange(const std::string&, double&, double&) override { return false; }
    bool selectProgram(uint32_t, std::string&) override { return false; }
    bool saveState(std::vector<uint8_t>&, std::string&) override { return false; }
    bool loadState(const std::vector<uint8_t>&, std::string&) override { return false; }
    void writeParameterValues(std::ostream&) override {}
    bool startProcessing(double, uint32_t, std::string&) override { return true; }
    void stopProcessing() override {}
    std::vector<std::string> inputParameterSymbols() const override { return {}; }
    bool parameterValue(const std::string&, double&) override { return false; }
    bool editorCreate(double, uint32_t&, uint32_t&, std::string&) override { return false; }
    bool editorAttach(void*, std::string&) override { return false; }
    bool editorSize(uint32_t&, uint32_t&) override { return false; }
    bool editorAdjustSize(uint32_t&, uint32_t&) override { return false; }
    bool editorSetSize(uint32_t, uint32_t) override { return false; }
    bool editorSetScale(double) override { return false; }
    bool editorTakeResizeRequest(uint32_t&, uint32_t&) override { return false; }
    void editorTakeEdits(std::vector<plughost::EditorEdit>&) override {}
    void editorClose() override {}

private:
    int fFailingBlock;
    int fBlock = 0;
    uint32_t fFrame = 0;
};

class Render : public ::testing::Test {
protected:
    std::string path(const char* name) const { return (fDir / name).u8string(); }

    // A mono input of n frames whose samples are their frame numbers / 2^20.
    std::string monoInput(size_t n) const {
        plughost::WavAudio audio;
        audio.sampleRate = 1000;
        audio.channels = 1;
        for (size_t i = 0; i < n; ++i)
            audio.samples.push_back(static_cast<float>(i) / 1048576.0f);
        const std::string file = path("in.wav");
        std::string error;
        EXPECT_TRUE(plughost::writeWavFile(file, audio, error)) << error;
        return file;
    }

    const testsupport::ScratchDir fScratch{"render-test"};
    const std::filesystem::path& fDir = fScratch.path();
};

// Blocks of one frame, of sizes that do not divide the file, and one block
// larger than the file (which is longer than the codec's buffers).
TEST_F(Render, EveryFrameGoesThroughOnceAndInOrder) {
    const size_t frames = 70001;
    const std::string in = monoInput(frames);
    for (uint32_t block : {1u, 256u, 4099u, 100000u}) {
        SCOPED_TRACE(block);
        plughost::WavReader reader;
        std::string error;
        ASSERT_TRUE(reader.open(in, error)) << error;
        StandIn plugin;
        plughost::MeterSummary summary(1000.0);
        const std::string out = path("out.wav");
        ASSERT_TRUE(plughost::renderWav(plugin, reader, out, 1000.0, block, summary, error)) << error;
        plughost::WavAudio rendered;
        ASSERT_TRUE(plughost::readWavFile(out, rendered, error)) << error;
        EXPECT_EQ(rendered.sampleRate, 1000u);
        ASSERT_EQ(rendered.channels, 2u);
        ASSERT_EQ(rendered.frames(), frames);
        for (size_t i = 0; i < frames; ++i) {
            ASSERT_EQ(rendered.samples[2 * i], static_cast<float>(i) / 1048576.0f) << i;
            ASSERT_EQ(rendered.samples[2 * i + 1], static_cast<float>(i)) << i;
        }
    }
}

// At 1000 Hz in blocks of 300: "pos" at frames 299, 599, ... 2399 and the
// short last block's 2499; "half" at frames 0, 600, 1200, 1800 and 2400.
// Each second lists the symbols in the order they first came in it.
TEST_F(Render, TheSummaryPutsEachReportInItsSecond) {
    const std::string in = monoInput(2500);
    plughost::WavReader reader;
    std::string error;
    ASSERT_TRUE(reader.open(in, error)) << error;
    StandIn plugin;
    plughost::MeterSummary summary(1000.0);
    ASSERT_TRUE(plughost::renderWav(plugin, reader, path("out.wav"), 1000.0, 300, summary, error)) << error;
    EXPECT_EQ(summary.text(),
              "meter events per second of audio (min..max of the reported values):\n"
              "    0 s:     5 events  half 0.00..2.00  pos 299.00..899.00\n"
              "    1 s:     5 events  pos 1199.00..1799.00  half 4.00..6.00\n"
              "    2 s:     4 events  pos 2099.00..2499.00  half 8.00..8.00\n"
              "  total: 14 events\n");
}

// A block the plug-in fails: the render says where and why, and the target
// keeps what it held.
TEST_F(Render, ARenderThatFailsMidwayLeavesTheTargetAsItWas) {
    const std::string in = monoInput(3000);
    struct Case {
        const char* what;
        int failingBlock;
        const char* message;
    };
    const Case cases[] = {
        {"the fourth block fails", 3, "process failed at frame 900"},
        {"the last block fails", 9, "process failed at frame 2700"},
    };
    const std::string out = path("out.wav");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        { std::ofstream(plughost::pathFromUtf8(out), std::ios::binary) << "an earlier render"; }
        plughost::WavReader reader;
        std::string error;
        ASSERT_TRUE(reader.open(in, error)) << error;
        StandIn plugin(c.failingBlock);
        plughost::MeterSummary summary(1000.0);
        EXPECT_FALSE(plughost::renderWav(plugin, reader, out, 1000.0, 300, summary, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        std::ifstream kept(plughost::pathFromUtf8(out), std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), std::istreambuf_iterator<char>()),
                  "an earlier render");
        size_t files = 0;
        for (const auto& entry : std::filesystem::directory_iterator(fDir))
            files += entry.is_regular_file();
        EXPECT_EQ(files, 2u);  // in.wav and out.wav, no temporary
    }
}

}  // namespace
