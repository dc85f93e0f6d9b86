// Whole-screen pictures against tests/golden/, with a small per-pixel
// tolerance. On a mismatch the rendered picture and a difference image are
// written into the build folder (golden-diff/). The goldens are made with
// the editor-shot tool, with the arguments listed in each case.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <filesystem>

#include "EditorShot.hpp"
#include "Environment.hpp"
#include "QuorbelParameters.hpp"

namespace {

using namespace DISTRHO;

// Largest difference of one channel that still counts as the same pixel:
// room for rounding in the rasterizer across compilers, not for a moved edge.
constexpr int kChannelTolerance = 8;

struct ShotCase {
    const char* name;  // tests/golden/<name>.png
    editorshot::Options options;
};

std::vector<ShotCase> shotCases()
{
    std::vector<ShotCase> cases;
    // editor-shot --out editor-default.png
    cases.push_back({"editor-default", {}});
    {
        // editor-shot --set bypass=1 --set in_peak=-30 --set out_peak=-30
        //             --set peak_gr=9 --set low_gr=9 --hover mix --out editor-bypass-hover.png
        editorshot::Options o;
        o.values = {{kBypass, 1.0f}, {kInPeak, -30.0f}, {kOutPeak, -30.0f}, {kPeakGr, 9.0f}, {kLowGr, 9.0f}};
        o.hover = kMix;
        cases.push_back({"editor-bypass-hover", o});
    }
    {
        // editor-shot --width 600 --height 400 --out editor-600x400.png
        editorshot::Options o;
        o.width = 600;
        o.height = 400;
        cases.push_back({"editor-600x400", o});
    }
    {
        // editor-shot --scale 2 --out editor-scale2.png
        editorshot::Options o;
        o.scale = 2.0;
        cases.push_back({"editor-scale2", o});
    }
    {
        // editor-shot --width 900 --height 520 --out editor-900x520.png
        editorshot::Options o;
        o.width = 900;
        o.height = 520;
        cases.push_back({"editor-900x520", o});
    }
    return cases;
}

class UiScreenshot : public testing::TestWithParam<ShotCase> {};

TEST_P(UiScreenshot, MatchesGolden)
{
    testsupport::clearEnvironment("DPF_SCALE_FACTOR");
    const ShotCase& c = GetParam();
    editorshot::Image shot;
    std::string error;
    ASSERT_TRUE(editorshot::render(c.options, shot, error)) << error;

    const uint32_t expectW = c.options.width ? c.options.width : uint32_t(780 * c.options.scale);
    const uint32_t expectH = c.options.height ? c.options.height : uint32_t(520 * c.options.scale);
    EXPECT_EQ(shot.width, expectW);
    EXPECT_EQ(shot.height, expectH);

    const std::string diffDir = QR_DIFF_DIR;
    const std::string goldenPath = std::string(QR_GOLDEN_DIR) + "/" + c.name + ".png";
    editorshot::Image golden;
    if (!editorshot::readPng(goldenPath, golden)) {
        std::filesystem::create_directories(diffDir);
        editorshot::writePng(diffDir + "/" + c.name + ".actual.png", shot);
        FAIL() << "no golden at " << goldenPath << "; rendered picture in " << diffDir;
    }
    ASSERT_EQ(golden.width, shot.width);
    ASSERT_EQ(golden.height, shot.height);

    editorshot::Image diff;
    diff.width = shot.width;
    diff.height = shot.height;
    diff.rgba.assign(shot.rgba.size(), 0);
    size_t bad = 0;
    int worst = 0;
    for (size_t i = 0; i < shot.rgba.size(); i += 4) {
        int d = 0;
        for (size_t ch = 0; ch < 4; ++ch)
            d = std::max(d, std::abs(int(shot.rgba[i + ch]) - int(golden.rgba[i + ch])));
        worst = std::max(worst, d);
        const bool over = d > kChannelTolerance;
        bad += over;
        // Faint grey where close, red where over the tolerance.
        diff.rgba[i + 0] = over ? 255 : static_cast<unsigned char>(std::min(255, d * 16));
        diff.rgba[i + 1] = over ? 0 : static_cast<unsigned char>(std::min(255, d * 16));
        diff.rgba[i + 2] = over ? 0 : static_cast<unsigned char>(std::min(255, d * 16));
        diff.rgba[i + 3] = 255;
    }
    if (bad != 0) {
        std::filesystem::create_directories(diffDir);
        editorshot::writePng(diffDir + "/" + c.name + ".actual.png", shot);
        editorshot::writePng(diffDir + "/" + c.name + ".diff.png", diff);
    }
    EXPECT_EQ(bad, 0u) << "pixels over the tolerance; worst channel difference " << worst << "; see " << diffDir;
}

INSTANTIATE_TEST_SUITE_P(Editor, UiScreenshot, testing::ValuesIn(shotCases()),
                         [](const testing::TestParamInfo<ShotCase>& p) {
                             std::string n = p.param.name;
                             for (char& ch : n)
                                 if (ch == '-')
                                     ch = '_';
                             return n;
                         });

}  // namespace
