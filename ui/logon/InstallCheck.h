#pragma once

#include <ostream>

namespace oru {

// wimblo --check-install: finds the client's sounds, music and skins where the running program looks
// for them (beside it, or in its installed data folder) and loads each package, printing one line per
// part. 0 when every part was found and loaded, else 1. Needs the QApplication.
int CheckInstallation(std::ostream& out);

} // namespace oru
