#pragma once

#include <QString>

// The program's files lie next to the program file and are named after it: the extension
// is replaced by the suffix ("QuillmoorLogger.exe" and "_Data.ini" give
// "QuillmoorLogger_Data.ini"); a program file without an extension gets the suffix appended.
QString FileNameBesideProgram(const QString& programFile, const QString& suffix);
