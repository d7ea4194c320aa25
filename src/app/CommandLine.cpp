/*
 * Turns the arguments into a TCommandLine, prepares the settings folder and builds the help text.
 * ParseCommandLine and CommandLineHelp each make their own parser through SetUp, so the help lists
 * the same options that are accepted. Problems are returned as text for the caller to show, and an
 * empty string means success.
 */
#include "app/CommandLine.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace {

const QCommandLineOption HelpOption({QStringLiteral("h"), QStringLiteral("help")},
                                    QStringLiteral("Shows this help and where the files are."));
const QCommandLineOption VersionOption({QStringLiteral("v"), QStringLiteral("version")},
                                       QStringLiteral("Shows the version and ends."));
const QCommandLineOption PortableOption(
    QStringLiteral("portable"),
    QStringLiteral("Keeps every file beside the program, as when a file QuillmoorLogger.portable "
                   "stands there."));
const QCommandLineOption SettingsDirOption(
    QStringLiteral("settings-dir"),
    QStringLiteral("Keeps the settings and the kill data in <dir>; the zones and the host data "
                   "are still read from where the program was installed until a merge."),
    QStringLiteral("dir"));

void SetUp(QCommandLineParser& parser)
{
    parser.setApplicationDescription(
        QStringLiteral("Quillmoor Logger: the game Quillmoor in a window of its own, counting "
                       "every creature met."));
    parser.addOptions({HelpOption, VersionOption, PortableOption, SettingsDirOption});
}

} // namespace

TCommandLine ParseCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    SetUp(parser);
    TCommandLine line;
    // parse only reports an error, where process would print it and end the program, and would
    // need the application object.
    if (!parser.parse(arguments)) {
        line.Error = parser.errorText();
        return line;
    }
    // The program's own name is not among the positional arguments, so whatever is left here was
    // not asked for.
    if (!parser.positionalArguments().isEmpty()) {
        line.Error = QStringLiteral("Unexpected argument '%1'.")
                         .arg(parser.positionalArguments().constFirst());
        return line;
    }
    line.Help = parser.isSet(HelpOption);
    line.Version = parser.isSet(VersionOption);
    line.Portable = parser.isSet(PortableOption);
    if (parser.isSet(SettingsDirOption)) {
        line.SettingsFolder = parser.value(SettingsDirOption);
        // An empty value, as in --settings-dir=, gets past the parser but would look like an
        // option not given, so it becomes an error.
        if (line.SettingsFolder.isEmpty())
            line.Error = QStringLiteral("Option 'settings-dir' needs a folder.");
        else if (line.Portable)
            line.Error =
                QStringLiteral("Options 'portable' and 'settings-dir' exclude each other.");
    }
    return line;
}

QString PrepareSettingsFolder(const QString& folder)
{
    const QFileInfo info(folder);
    if (info.exists() && !info.isDir())
        return QStringLiteral("--settings-dir: %1 is a file, not a folder.").arg(folder);
    // Makes missing parents too, and succeeds when the folder is already there.
    if (!QDir().mkpath(folder))
        return QStringLiteral("--settings-dir: the folder %1 cannot be made.").arg(folder);
    // Asked of the system rather than read from the permission bits, so that a read-only
    // medium or an access list gives the same answer as the first write would.
    if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) != 0)
        return QStringLiteral("--settings-dir: the folder %1 cannot be written.").arg(folder);
    return QString();
}

QString CommandLineHelp()
{
    QCommandLineParser parser;
    SetUp(parser);
    return parser.helpText();
}
