/*
 * MeterSummary files each reported meter value under the second of audio it falls in, keeping per
 * second an event count and a min/max per symbol; text then prints one line per second and a
 * total. renderWav drives the block loop that feeds it: it reads a block of stereo input, runs
 * processBlock, writes the output block, then adds the block's reports with the block's start
 * frame. Any failure returns false at once with the message, leaving the output unfinished.
 */
#include "Render.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace plughost {

// A linear search; a new symbol is appended, so indices follow the order of first report across
// the whole render.
uint32_t MeterSummary::symbolIndex(const std::string& symbol) {
    for (size_t i = 0; i < fSymbols.size(); ++i)
        if (fSymbols[i] == symbol)
            return static_cast<uint32_t>(i);
    fSymbols.push_back(symbol);
    return static_cast<uint32_t>(fSymbols.size() - 1);
}

void MeterSummary::add(uint64_t blockStart, const ReportedValue& value) {
    // The index comes from the absolute frame divided by the rate and truncated. For example, at
    // 48000 Hz a value at frame 300 of the block starting at 95744 is at frame 96044, which is in
    // second 2.
    const size_t second = static_cast<size_t>(static_cast<double>(blockStart + value.frame) / fRate);
    // Growing fills any skipped seconds with empty entries, so text prints a line for every second
    // up to the last report.
    if (fSeconds.size() <= second)
        fSeconds.resize(second + 1);
    Second& s = fSeconds[second];
    ++s.events;
    const uint32_t symbol = symbolIndex(value.symbol);
    // A repeated report widens that symbol's range within this second.
    for (Range& r : s.ranges) {
        if (r.symbol == symbol) {
            r.min = std::min(r.min, value.plainValue);
            r.max = std::max(r.max, value.plainValue);
            return;
        }
    }
    s.ranges.push_back(Range{symbol, value.plainValue, value.plainValue});
}

std::string MeterSummary::text() const {
    std::string out = "meter events per second of audio (min..max of the reported values):\n";
    char line[160];
    size_t total = 0;
    for (size_t i = 0; i < fSeconds.size(); ++i) {
        const Second& s = fSeconds[i];
        total += s.events;
        // Seconds are numbered from 0, padded to three places, and event counts to five.
        std::snprintf(line, sizeof line, "  %3zu s: %5zu events", i, s.events);
        out += line;
        for (const Range& r : s.ranges) {
            std::snprintf(line, sizeof line, " %.2f..%.2f", r.min, r.max);
            out += "  " + fSymbols[r.symbol] + line;
        }
        out += '\n';
    }
    std::snprintf(line, sizeof line, "  total: %zu events\n", total);
    return out + line;
}

bool renderWav(HostedPlugin& plugin, WavReader& input, const std::string& outPath, double sampleRate,
               uint32_t maxBlock, MeterSummary& summary, std::string& error) {
    // Rounds to the nearest whole rate, so 44100.4 is labelled 44100. The negated test also
    // rejects a NaN rate.
    const double labelled = std::floor(sampleRate + 0.5);
    if (!(labelled >= kWavMinSampleRate && labelled <= kWavMaxSampleRate)) {
        error = "cannot write " + outPath + ": the rate " + std::to_string(sampleRate) + " Hz is not one a WAV file holds";
        return false;
    }
    const uint64_t total = input.frames();
    WavWriter output;
    if (!output.open(outPath, static_cast<uint32_t>(labelled), 2, total, error))
        return false;

    // A maxBlock of 0 is treated as 1. A single allocation holds four block-long buffers: input
    // left and right, then output left and right.
    const size_t block = std::max<uint32_t>(1, maxBlock);
    std::vector<float> buffers(4 * block);
    float* const left = buffers.data();
    float* const right = left + block;
    const float* inputs[2] = {left, right};
    float* outputs[2] = {right + block, right + 2 * block};
    std::vector<ReportedValue> reported;
    uint64_t position = 0;
    while (position < total) {
        // The last block takes what remains.
        const size_t frames = static_cast<size_t>(std::min<uint64_t>(block, total - position));
        size_t got = 0;
        if (!input.readStereo(left, right, frames, got, error))
            return false;
        // A short read means the file holds fewer frames than its header says.
        if (got != frames) {
            error = "the input ended at frame " + std::to_string(position + got) + ", before the length its header gives";
            return false;
        }
        // Cleared for each block. The reports are added to the summary only after the block's
        // output is written.
        reported.clear();
        if (!plugin.processBlock(inputs, outputs, static_cast<uint32_t>(frames), reported, error)) {
            error += " at frame " + std::to_string(position);
            return false;
        }
        if (!output.writeStereo(outputs[0], outputs[1], frames, error))
            return false;
        for (const ReportedValue& r : reported)
            summary.add(position, r);
        position += frames;
    }
    // Closed first, so that the output may replace it (Windows renames
    // nothing over an open file).
    input.close();
    return output.finish(error);
}

}  // namespace plughost
