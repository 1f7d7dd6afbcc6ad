// The program's icon from its resources.
#include "gui/ProgramIcon.h"

#include <QtGlobal>

// The resources' initialiser has to be named outside any namespace.
static void InitResources() {
    Q_INIT_RESOURCE(brisvel_icons);
}

namespace brisvel::gui {

void LoadProgramIconResources() {
    InitResources();
}

QIcon ProgramIcon() {
    LoadProgramIconResources();
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/brisvel-%1.png").arg(size), QSize(size, size));
    return icon;
}

}  // namespace brisvel::gui
