#pragma once

#include <QString>
#include <QStringView>

// Names as the player reads them. The game's pages write names with character references
// (`Salt &amp; Pepper Caves`, `Ol&#39; Grim`, `Caf&eacute;`), and the data files and the
// journal keep them so, as the page wrote them; whatever shows a name decodes it here.

// Decodes numeric references (`&#39;`, `&#x27;`) and the named ones a game page uses: the
// markup five, the Latin-1 letters and signs, and the common typographic marks. The result
// is plain text: a decoded `&lt;b&gt;` is the text "<b>", never markup. A reference that is
// unknown, or lacks its ";", stays as it stands; a number that is no character becomes
// U+FFFD, as a browser shows it.
QString DecodeCharacterReferences(QStringView text);
// The same; a name without any reference, as nearly all are, comes back shared, not copied.
QString DecodeCharacterReferences(const QString& text);
