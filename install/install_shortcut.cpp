#include "install/install_shortcut.h"

namespace multisum {

void InstallShortcut(std::string_view) {}

}  // namespace multisum
