#include "core/files/FileNames.h"

#include <QFileInfo>

QString FileNameBesideProgram(const QString& programFile, const QString& suffix)
{
    const QFileInfo info(programFile);
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    // A leading dot names a hidden file, not an extension.
    const QString base = dot > 0 ? name.left(dot) : name;
    const QString folder = info.path();
    return (folder.isEmpty() || folder == QLatin1String(".") ? QString() : folder + u'/') + base +
           suffix;
}
