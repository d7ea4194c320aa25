#pragma once

#include <QString>

// URL tests of the page-load handler. The browser reports every URL in its normalised form
// (scheme and host in lower case, characters outside ASCII and blanks percent-encoded), so
// the URLs the program builds from its settings are brought to that form before they are
// compared with what the browser reports.

// url as the browser would report it.
QString EngineUrlForm(const QString& url);

// True when url lies under base: the same scheme, host and port (a scheme's default port
// written out or left away alike), and a path that begins with base's path. Unlike a plain
// text test, another site cannot pass by carrying base inside its own path or query, nor by
// putting it before an "@".
bool UrlBeginsWith(const QString& url, const QString& base);
