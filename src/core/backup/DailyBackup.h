#pragma once

#include <QString>

class TBackups;

// The day's first counted kill backs the player's files up. A backup that fails never stops
// the counting, and is told once: silence until a kill meets no failure (its backup made, or
// none due).
class TDailyBackup
{
public:
    // The backups must outlive this object.
    explicit TDailyBackup(TBackups& backups);

    // After a kill the data file took: the text to show when the day's backup failed and the
    // failure has not been told yet; empty otherwise.
    QString AfterCountedKill();

private:
    TBackups& FBackups;
    bool FFailureTold = false;
};
