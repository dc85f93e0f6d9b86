// Texts that a host passes for a parameter value, and what the kit makes of
// them: the core's reader and both modules' entries answer the same table.
#pragma once

namespace testsupport {

struct TypedText {
    const char* text;
    bool accepted;
    double value;  // the number read, when accepted
};

// Accepted: a number first (after white space), anything after it ignored.
// Refused: no number, a second sign, a lone sign or point, an infinity or
// not-a-number, a number beyond the largest 32-bit float.
inline constexpr TypedText kTypedTexts[] = {
    {"60", true, 60.0},
    {" \t60", true, 60.0},
    {"60%", true, 60.0},
    {"60 %", true, 60.0},
    {"12.5", true, 12.5},
    {"12.5 %", true, 12.5},
    {"12.5 anything", true, 12.5},
    {" -6 dB", true, -6.0},
    {"-3 dB", true, -3.0},
    {"-3dB", true, -3.0},
    {"+6", true, 6.0},
    {".5", true, 0.5},
    {"5.", true, 5.0},
    {"1e1", true, 10.0},
    {"1e", true, 1.0},
    {"0x10", true, 16.0},
    {"0x", true, 0.0},  // the number 0, then an x
    {"1,5", true, 1.0},  // a comma is no decimal separator here
    {"150", true, 150.0},
    {"-50", true, -50.0},
    {"1e38", true, 1e38},
    {"1e-400", true, 0.0},
    {"", false, 0.0},
    {"   ", false, 0.0},
    {"abc", false, 0.0},
    {"dB", false, 0.0},
    {"%60", false, 0.0},
    {",5", false, 0.0},
    {"--1", false, 0.0},
    {"+-1", false, 0.0},
    {"- 1", false, 0.0},
    {"-", false, 0.0},
    {".", false, 0.0},
    {"-.", false, 0.0},
    {".e1", false, 0.0},
    {"nan", false, 0.0},
    {"-nan(1)", false, 0.0},
    {"inf", false, 0.0},
    {"-Infinity dB", false, 0.0},
    {"1e400", false, 0.0},
    {"-1e400 dB", false, 0.0},
    {"1e39", false, 0.0},
};

}  // namespace testsupport
