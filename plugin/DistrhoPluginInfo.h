// Build-time plug-in information that the kit reads to publish the modules.
#pragma once

#define DISTRHO_PLUGIN_BRAND "Quorbel"
#define DISTRHO_PLUGIN_NAME "Quorbel Rumbelo"
// d_cconst packs the four characters into one 32-bit constant; the brand ID below is built the
// same way.
#define DISTRHO_PLUGIN_UNIQUE_ID d_cconst('Q', 'r', 'b', '1')
#define DISTRHO_PLUGIN_BRAND_ID d_cconst('Q', 'r', 'b', 'l')

#define DISTRHO_PLUGIN_CLAP_ID "audio.quorbel.rumbelo"
// Expands to a list of separate strings, so each feature stays its own entry.
#define DISTRHO_PLUGIN_CLAP_FEATURES "audio-effect", "compressor", "equalizer", "stereo"
#define DISTRHO_PLUGIN_VST3_CATEGORIES "Fx|Dynamics|EQ"

// Two inputs and two outputs, one stereo pair each way.
#define DISTRHO_PLUGIN_NUM_INPUTS 2
#define DISTRHO_PLUGIN_NUM_OUTPUTS 2

#define DISTRHO_PLUGIN_WANT_PROGRAMS 1
#define DISTRHO_PLUGIN_WANT_STATE 0
#define DISTRHO_PLUGIN_WANT_MIDI_INPUT 0
#define DISTRHO_PLUGIN_WANT_MIDI_OUTPUT 0
#define DISTRHO_PLUGIN_WANT_LATENCY 0
#define DISTRHO_PLUGIN_WANT_TIMEPOS 0

#define DISTRHO_PLUGIN_HAS_UI 1
// The user may resize the editor, which opens at the default size below.
#define DISTRHO_UI_USER_RESIZABLE 1
#define DISTRHO_UI_DEFAULT_WIDTH 780
#define DISTRHO_UI_DEFAULT_HEIGHT 520
