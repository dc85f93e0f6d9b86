/*
 * Builds the tool help's parameter and program tables straight from the compiled DISTRHO tables,
 * and maps a host-side index and name back to the table's symbol. parameterTableText lists the
 * input parameters with their defaults, then the remaining entries as read-only meters.
 * programTableText numbers the presets from 1. Every number goes through cmdline::formatNumber, so
 * the help shows values the way the command line reads them.
 */
#include "ProductTable.hpp"

#include <cstdio>

#include "CommandLine.hpp"
#include "QuorbelParameters.hpp"

namespace plughost {

namespace {

std::string columns(const char* symbol, const char* name, const char* unit, const std::string& range,
                    const std::string& def) {
    char line[160];
    // Fixed widths line the columns up: 11, 19, 4 and 11 characters, each padded on the right.
    std::snprintf(line, sizeof(line), "  %-11s %-19s %-4s %-11s %s", symbol, name, unit, range.c_str(), def.c_str());
    std::string text = line;
    // A row without a default ends in padding, which is removed here.
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text + "\n";
}

std::string row(const DISTRHO::ParameterSpec& p, bool withDefault) {
    return columns(p.symbol, p.name, p.unit, cmdline::formatNumber(p.min) + " to " + cmdline::formatNumber(p.max),
                   withDefault ? cmdline::formatNumber(p.def) : std::string());
}

std::string parameterTableText() {
    std::string text = columns("symbol", "name", "unit", "range", "default");
    // Indices below kInputParameterCount are inputs and show a default; the rest, up to
    // kParameterCount, are meters without one.
    for (uint32_t i = 0; i < DISTRHO::kInputParameterCount; ++i)
        text += row(DISTRHO::kParameterTable[i], true);
    text += "meters (read only):\n";
    for (uint32_t i = DISTRHO::kInputParameterCount; i < DISTRHO::kParameterCount; ++i)
        text += row(DISTRHO::kParameterTable[i], false);
    return text;
}

std::string programTableText() {
    std::string text;
    for (uint32_t p = 0; p < DISTRHO::kPresetCount; ++p)
        text += "  " + std::to_string(p + 1) + "  " + DISTRHO::kPresetNames[p] + "\n";
    return text;
}

}  // namespace

std::string tablesHelpText(const std::string& heading) {
    return heading + "\n" + parameterTableText() + "\nprograms (--program N):\n" + programTableText();
}

uint32_t factoryProgramCount() { return DISTRHO::kPresetCount; }

std::string builtInSymbol(uint32_t index, const std::string& name) {
    // Empty for an index past the table or for a name that differs, so callers fall back on their
    // own text.
    if (index >= DISTRHO::kParameterCount || name != DISTRHO::kParameterTable[index].name)
        return std::string();
    return DISTRHO::kParameterTable[index].symbol;
}

}  // namespace plughost
