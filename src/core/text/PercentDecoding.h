#pragma once

#include <QString>
#include <QStringView>

// Decodes the percent escapes of a typed "javascript:" URL as a browser's address bar does:
// a '%' followed by two hexadecimal digits stands for that byte (the bytes read as UTF-8);
// any other '%' stays as it is, so "alert('100%')" keeps its quote and bracket.
QString DecodeValidPercentEscapes(QStringView text);
