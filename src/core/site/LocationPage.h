#pragma once

#include <QString>

enum class TSoulWarning
{
    Leave,
    Show,
    Hide
};

// What a character's location page says, read from the page text.
struct TLocationPageScan
{
    bool CharNameFound = false; // the location link and the block end were both found
    QString CharName;           // meaningful only when CharNameFound
    QString ZoneName;
    QString CreatureName;
    bool CountKill = false;
    bool SoulPage = false; // the page carries the game's note on a collected soul
    TSoulWarning SoulWarning = TSoulWarning::Leave;
};

TLocationPageScan ScanLocationPage(const QString& pageText, bool logEventCreatures,
                                   bool detectSoulStatus);
