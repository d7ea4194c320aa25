/*
 * Turns a TError from the daily backup into text for the caller.
 */
#include "core/backup/DailyBackup.h"

#include "core/Error.h"
#include "core/backup/Backups.h"

#include <utility>

TDailyBackup::TDailyBackup(TBackups& backups) : FBackups(backups) {}

QString TDailyBackup::AfterCountedKill()
{
    try {
        FBackups.BackUpDaily();
        FFailureTold = false;
    } catch (const TError& error) {
        // The exchange sets the flag and yields its old value, so a repeated failure falls through
        // to the empty string.
        if (!std::exchange(FFailureTold, true))
            return QStringLiteral("No backup could be made: %1").arg(error.Message());
    }
    return QString();
}
