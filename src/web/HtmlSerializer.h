#pragma once

#include <QString>
#include <QStringView>

// The page readers' markers are written for a serialisation with tag names in capitals and
// the quotes dropped from simple attribute values. The engine's own outerHTML (lower-case
// tags, every value double-quoted, text already escaped) is brought to that form here.
// Simple values are made only of ASCII letters, digits, '-' and '_'; every other value,
// the empty one included, stays in double quotes with only '&' and '"' escaped. The text of
// raw-text elements (script, style and the like) is copied untouched.
QString RewriteOuterHtml(QStringView outerHtml);
