#pragma once

#include <QIcon>

// The program's icon in every size it was drawn for.
QIcon ProgramIcon();
