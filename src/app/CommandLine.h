#pragma once

#include <QString>
#include <QStringList>

// What the program was asked for on its command line.
struct TCommandLine
{
    bool Help = false;
    bool Version = false;
    bool Portable = false;
    QString SettingsFolder; // --settings-dir; empty when not given
    QString Error;          // why the line cannot be followed; empty when it can
};

// arguments as the program got them, its own name first. Needs no application object, so
// that --version and a bad option are answered before anything else is started.
TCommandLine ParseCommandLine(const QStringList& arguments);

// Makes the folder that --settings-dir names when it is missing. Returns why it cannot hold
// the files (a file of that name, a folder that cannot be made or written); empty when it can.
QString PrepareSettingsFolder(const QString& folder);

// The usage and the options, as --help shows them above the files in use.
QString CommandLineHelp();
