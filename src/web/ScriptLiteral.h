#pragma once

#include <QString>
#include <QStringView>

// The text as the body of a single-quoted JavaScript string literal: backslash, both
// quotes and every line terminator are escaped, so whatever the text holds it stays one
// string and cannot end the literal or the statement around it. Text without those
// characters comes back unchanged.
QString JavaScriptStringBody(QStringView text);

// The same body for a "javascript:" URL, whose percent escapes are decoded before the script
// runs: every '%' is written as "%25", so the decoding gives back exactly the body above.
QString JavaScriptUrlStringBody(QStringView text);
