// The plug-in's own parameter and program tables, compiled into the host
// tools from the header the modules are built from, so the tools' help
// texts cannot drift from the plug-in. The VST3 module publishes no
// parameter symbols: its meters' symbols come from here too, for a
// parameter whose title is the table's name at the same index.
#pragma once

#include <cstdint>
#include <string>

namespace plughost {

// The end of a tool's help: under heading, the parameters (symbol, name,
// unit, range, default), the meters, then the programs for --program,
// numbered as their names are.
std::string tablesHelpText(const std::string& heading);

uint32_t factoryProgramCount();

// The table's symbol for parameter index when the table's name there is
// name; empty otherwise.
std::string builtInSymbol(uint32_t index, const std::string& name);

}  // namespace plughost
