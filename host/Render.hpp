// plughost's render: a WAV file streamed block by block through a plug-in
// into a 32-bit float stereo file, and what the plug-in reported on the way,
// summed up per second of audio. Memory holds a few blocks and buffers and
// the summary's seconds, never the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "HostedPlugin.hpp"
#include "WavFile.hpp"

namespace plughost {

// Per second of audio: how many values the plug-in reported and, per
// symbol in order of first report, the smallest and largest.
class MeterSummary {
public:
    explicit MeterSummary(double sampleRate) : fRate(sampleRate) {}

    // A value reported in the block that starts at frame blockStart.
    void add(uint64_t blockStart, const ReportedValue& value);

    // One line per second ("  0 s:    12 events  in_peak -3.10..-0.50 ..."),
    // then the total.
    std::string text() const;

private:
    struct Range {
        uint32_t symbol;  // index into fSymbols
        double min;
        double max;
    };
    struct Second {
        size_t events = 0;
        std::vector<Range> ranges;  // in order of first report
    };

    uint32_t symbolIndex(const std::string& symbol);

    double fRate;
    std::vector<std::string> fSymbols;
    std::vector<Second> fSeconds;
};

// Streams every frame of the open reader through a plug-in that is
// processing (startProcessing done), in blocks of at most maxBlock frames,
// at sampleRate (which labels the output, rounded), into outPath. The input
// is closed after its last frame, and the output takes its name only when it
// is complete, so it may be the input. False with a message (a read, a block
// or a write that failed, and where).
bool renderWav(HostedPlugin& plugin, WavReader& input, const std::string& outPath, double sampleRate,
               uint32_t maxBlock, MeterSummary& summary, std::string& error);

}  // namespace plughost
