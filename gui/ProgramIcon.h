// The program's icon, compiled into the program as the resources :/icons/brisvel-<N>.png at the
// sizes 16, 32, 48, 64, 128 and 256 (drawn by scripts/make-icons.py; data/icons holds them).
#pragma once

#include <QIcon>

namespace brisvel::gui {

// Makes the icon's resources available; the Qt services call it when they are created.
void LoadProgramIconResources();
// Every size of the icon, for the windows of the program.
QIcon ProgramIcon();

}  // namespace brisvel::gui
