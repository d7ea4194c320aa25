#pragma once

#include <QString>

// The program's name as its windows and messages show it.
inline QString ProgramTitle()
{
    return QStringLiteral("Quillmoor Logger");
}
