/*
 * Scans the caption once, looking for the letter while checking that no mnemonic is there yet.
 */
#include "widgets/Mnemonic.h"

QString WithMnemonic(const QString& caption, QChar key)
{
    const QChar wanted = key.toLower();
    qsizetype found = -1;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption.at(i) == u'&') {
            if (i + 1 < caption.size() && caption.at(i + 1) == u'&') {
                ++i;
                continue;
            }
            return caption;
        }
        // The scan goes on after a match, since a later single ampersand ("Save &As") still leaves
        // the caption unchanged.
        if (found < 0 && caption.at(i).toLower() == wanted)
            found = i;
    }
    if (found < 0)
        return caption;
    QString marked = caption;
    marked.insert(found, u'&');
    return marked;
}
