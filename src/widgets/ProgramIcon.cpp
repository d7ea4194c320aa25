#include "widgets/ProgramIcon.h"

QIcon ProgramIcon()
{
    // The resource lives in a static library; naming it keeps the linker from dropping it.
    Q_INIT_RESOURCE(ProgramIcon);
    QIcon icon(QStringLiteral(":/icons/quillmoor-logger.svg"));
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/quillmoor-logger-%1.png").arg(size),
                     QSize(size, size));
    return icon;
}
