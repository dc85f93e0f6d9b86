// Builds without a window API for the editor offer no "clap.gui".
#include "ClapPlatform.hpp"

namespace DISTRHO {

const void* kitClapGuiExtension() noexcept { return nullptr; }

}  // namespace DISTRHO
