// The parameter list and the factory programs, shared by the processing
// class and the editor. Constant data only, so both can include it freely.
#pragma once

#include <cstdint>

namespace DISTRHO {

enum ParameterId : uint32_t {
    kInput = 0,
    kImprove,
    kLow,
    kPunch,
    kClean,
    kDefinition,
    kCharacter,
    kMix,
    kOutput,
    kBypass,
    kInPeak,
    kOutPeak,
    kPeakGr,
    kLowGr,
};

static constexpr uint32_t kParameterCount = 14;
// Indices below this are set by the host; the rest are meters.
static constexpr uint32_t kInputParameterCount = 10;

struct ParameterSpec {
    const char* name;
    const char* symbol;
    const char* unit;
    float min;
    float max;
    float def;
};

inline constexpr ParameterSpec kParameterTable[kParameterCount] = {
    {"Entrada", "input", "dB", -18.0f, 18.0f, 0.0f},
    {"Mejorar", "improve", "%", 0.0f, 100.0f, 45.0f},
    {"Graves firmes", "low", "%", 0.0f, 100.0f, 35.0f},
    {"Pegada", "punch", "%", 0.0f, 100.0f, 25.0f},
    {"Limpieza", "clean", "%", 0.0f, 100.0f, 35.0f},
    {"Definicion", "definition", "%", 0.0f, 100.0f, 0.0f},
    {"Caracter", "character", "%", 0.0f, 100.0f, 15.0f},
    {"Original / efecto", "mix", "%", 0.0f, 100.0f, 100.0f},
    {"Salida", "output", "dB", -24.0f, 6.0f, 0.0f},
    {"Bypass", "bypass", "", 0.0f, 1.0f, 0.0f},
    {"Entrada pico", "in_peak", "dB", -90.0f, 12.0f, -90.0f},
    {"Salida pico", "out_peak", "dB", -90.0f, 12.0f, -90.0f},
    {"Control de picos", "peak_gr", "dB", 0.0f, 30.0f, 0.0f},
    {"Control graves", "low_gr", "dB", 0.0f, 12.0f, 0.0f},
};

static constexpr uint32_t kPresetCount = 5;

inline constexpr const char* kPresetNames[kPresetCount] = {
    "01 - Instrumental equilibrada",
    "02 - Graves y 808",
    "03 - Bateria con pegada",
    "04 - Beat ya procesado",
    "05 - Referencia original",
};

// Values of parameters kInput to kBypass, in their own units.
inline constexpr float kPresetValues[kPresetCount][kInputParameterCount] = {
    {0.0f, 45.0f, 35.0f, 25.0f, 35.0f, 0.0f, 15.0f, 100.0f, 0.0f, 0.0f},
    {0.0f, 55.0f, 65.0f, 20.0f, 30.0f, 0.0f, 20.0f, 100.0f, 0.0f, 0.0f},
    {0.0f, 50.0f, 25.0f, 55.0f, 25.0f, 0.0f, 15.0f, 100.0f, 0.0f, 0.0f},
    {0.0f, 20.0f, 15.0f, 10.0f, 15.0f, 0.0f, 0.0f, 100.0f, 0.0f, 0.0f},
    {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 100.0f, 0.0f, 1.0f},
};

// Limits a value to the range of parameter index: max first, then min, so a
// negative zero against a minimum of 0 comes out as 0.
constexpr float clampToParameterRange(uint32_t index, float value) noexcept {
    const float v = value < kParameterTable[index].max ? value : kParameterTable[index].max;
    return v > kParameterTable[index].min ? v : kParameterTable[index].min;
}

}  // namespace DISTRHO
