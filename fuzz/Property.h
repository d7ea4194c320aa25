#pragma once

#include <QString>

// A property that a fuzz target checks. A broken one ends the run the way a crash does, so
// libFuzzer keeps the input as a reproducer; the message says which property and why.
void CheckProperty(bool holds, const char* property, const QString& detail = QString());

// The text with line breaks, control characters, surrogates and the no-break space written as
// \u{XXXX}, so a message shows exactly what was read.
QString Escaped(const QString& text);
