/*
 * Draws the plug-in's editor offscreen from a chosen program and parameter state, and moves the
 * result to and from PNG files. render fills a ShotSource with defaults, then a factory preset,
 * then single overrides, and hands it to a UIBridge that draws into an OffscreenWindow; the
 * bridge's edits go to a sink that drops them. The frame is copied into an Image and its
 * premultiplied alpha is undone. writePng encodes the whole PNG in memory before writing the file
 * in one call, and readPng decodes any PNG as four channels.
 */
#include "EditorShot.hpp"

#include "CommandLine.hpp"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "OffscreenWindow.hpp"
#include "QuorbelUI.hpp"
#include "UIBridge.hpp"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wcast-align"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#endif
#include <stb_image.h>
#include <stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace editorshot {

namespace {

// The plug-in's side as the editor sees it: the kit's cache and program.
class ShotSource final : public DISTRHO::UIBridgeSource {
public:
    // One value per parameter, starting at the table's defaults; render overwrites them before the
    // bridge is made, and nothing changes them afterwards.
    float values[DISTRHO::kParameterCount];
    uint32_t program = 0;

    ShotSource()
    {
        for (uint32_t i = 0; i < DISTRHO::kParameterCount; ++i)
            values[i] = DISTRHO::kParameterTable[i].def;
    }
    uint32_t getParameterCount() const noexcept override { return DISTRHO::kParameterCount; }
    bool isParameterInput(uint32_t index) const noexcept override { return index < DISTRHO::kInputParameterCount; }
    float getCachedValue(uint32_t index) const noexcept override
    {
        // An index past the table reads 0 instead of running off the array.
        return index < DISTRHO::kParameterCount ? values[index] : 0.0f;
    }
    uint32_t getCurrentProgram() const noexcept override { return program; }
    // These always report no marks, since the state is fixed before the bridge reads it.
    uint64_t takeEditorMarks() noexcept override { return 0; }
    bool takeProgramMark() noexcept override { return false; }
};

// Drops every edit the editor sends, so a hover or draw can never change what the source reports.
class NullSink final : public DISTRHO::UIBridgeSink {
public:
    void editParameter(uint32_t, bool) override {}
    void setParameterValue(uint32_t, float) override {}
};

}  // namespace

// Symbols are tried before numbers, so text matching a symbol always wins over reading it as an
// index.
int parameterIndexFromText(const std::string& text)
{
    for (uint32_t i = 0; i < DISTRHO::kParameterCount; ++i)
        if (text == DISTRHO::kParameterTable[i].symbol)
            return static_cast<int>(i);
    // Without this, strtol would read nothing from "", leave end at the terminator and pass 0 as a
    // valid index.
    if (text.empty())
        return -1;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // Trailing characters fail ("3x"), as do negatives ("-1") and overflowing numbers, which
    // strtol clamps to LONG_MAX.
    if (*end != '\0' || value < 0 || value >= static_cast<long>(DISTRHO::kParameterCount))
        return -1;
    return static_cast<int>(value);
}

bool render(const Options& options, Image& image, std::string& error)
{
    ShotSource source;
    NullSink sink;
    // Below 0 the defaults stay and program 0 is reported. Only input parameters come from the
    // preset, so outputs keep their defaults.
    if (options.program >= 0) {
        if (options.program >= static_cast<int>(DISTRHO::kPresetCount)) {
            error = "program out of range";
            return false;
        }
        source.program = static_cast<uint32_t>(options.program);
        for (uint32_t i = 0; i < DISTRHO::kInputParameterCount; ++i)
            source.values[i] = DISTRHO::kPresetValues[options.program][i];
    }
    // Overrides come after the preset, so they win; for a repeated index, the last entry wins.
    for (const auto& entry : options.values) {
        if (entry.first >= DISTRHO::kParameterCount) {
            error = "parameter index out of range";
            return false;
        }
        source.values[entry.first] = entry.second;
    }

    // Ownership passes to the bridge through std::move. The raw pointer is used only while bridge
    // is still in scope.
    std::unique_ptr<KitPlatform::OffscreenWindow> owned(new KitPlatform::OffscreenWindow(1.0));
    KitPlatform::OffscreenWindow* const window = owned.get();
    DISTRHO::UIBridge::Options bridgeOptions;
    bridgeOptions.hostScale = options.scale;
    auto bridge = DISTRHO::UIBridge::create(source, sink, std::move(owned), bridgeOptions);
    if (!bridge) {
        error = "the editor could not be made";
        return false;
    }
    // The size changes only when both sides are given; otherwise the editor keeps its own size.
    if (options.width > 0 && options.height > 0)
        bridge->setSize(options.width, options.height);

    if (options.hover >= 0) {
        // The loop does not stop at the first match, so every knob bound to the parameter gets a
        // motion event, and the last one is where the pointer ends.
        for (const DISTRHO::KnobSpec& knob : DISTRHO::kKnobLayout) {
            if (knob.param != options.hover)
                continue;
            // Design coordinates are scaled to the window: knob.x 100 on a 400-wide design in an
            // 800-wide window gives px 200.
            const double px = knob.x * window->getWidth() / DISTRHO::kDesignWidth;
            const double py = knob.y * window->getHeight() / DISTRHO::kDesignHeight;
            window->mouseMotion(px, py);
        }
    }

    window->expose();
    if (window->getFrame().empty()) {
        error = "nothing was drawn";
        return false;
    }

    image.width = window->getFrameWidth();
    image.height = window->getFrameHeight();
    image.rgba = window->getFrame();
    // The frame is premultiplied; PNG wants straight alpha.
    for (size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
        // Alpha 0 would divide by zero and 255 needs no change. For example, v 64 with a 128 gives
        // (16320 + 64) / 128 = 128.
        const unsigned a = image.rgba[i + 3];
        if (a == 0 || a == 255)
            continue;
        for (size_t c = 0; c < 3; ++c) {
            const unsigned v = (image.rgba[i + c] * 255u + a / 2u) / a;
            // The clamp covers a channel larger than its alpha, which would otherwise exceed 255.
            image.rgba[i + c] = static_cast<unsigned char>(v > 255u ? 255u : v);
        }
    }
    return true;
}

bool writePng(const std::string& path, const Image& image, std::string* error)
{
    // This default message stays only if the size check fails. It is also passed to writeWholeFile
    // as its error text.
    std::string message = "nothing to write to " + path;
    bool written = false;
    // The buffer must be exactly width × height × 4 bytes, so the row stride of width × 4 below
    // matches.
    if (image.width != 0 && image.height != 0 && image.rgba.size() == size_t(image.width) * image.height * 4u) {
        std::vector<unsigned char> bytes;
        const auto append = [](void* context, void* data, int size) {
            auto* out = static_cast<std::vector<unsigned char>*>(context);
            out->insert(out->end(), static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size);
        };
        // Because of the short-circuit, no file is touched when encoding fails.
        written = stbi_write_png_to_func(append, &bytes, static_cast<int>(image.width),
                                         static_cast<int>(image.height), 4, image.rgba.data(),
                                         static_cast<int>(image.width * 4)) != 0 &&
                  cmdline::writeWholeFile(path, bytes.data(), bytes.size(), message);
    }
    if (!written && error != nullptr)
        *error = message;
    return written;
}

bool readPng(const std::string& path, Image& image)
{
    int w = 0, h = 0, channels = 0;
    // The last argument forces four bytes per pixel whatever the file holds. On failure, image is
    // left untouched.
    unsigned char* const data = stbi_load(path.c_str(), &w, &h, &channels, 4);
    if (data == nullptr)
        return false;
    image.width = static_cast<uint32_t>(w);
    image.height = static_cast<uint32_t>(h);
    image.rgba.assign(data, data + size_t(w) * size_t(h) * 4u);
    stbi_image_free(data);
    return true;
}

}  // namespace editorshot
