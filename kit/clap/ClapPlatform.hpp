// The few things of the CLAP module that differ between operating systems.
#pragma once

#ifdef _WIN32
#define KITCLAP_EXPORT __declspec(dllexport)
#else
#define KITCLAP_EXPORT __attribute__((visibility("default")))
#endif

namespace DISTRHO {

// The "clap.gui" table this build offers, or null where it has no window
// API to offer (the Linux build: the editor supports only "win32").
const void* kitClapGuiExtension() noexcept;

}  // namespace DISTRHO
