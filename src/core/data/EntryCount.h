#pragma once

#include <QString>

// A count for one entry of the local data file: the kills of one creature in one zone.
struct TEntryCount
{
    QString ZoneName;
    QString CreatureName;
    qint64 Count = 0;
};
