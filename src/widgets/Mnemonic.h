#pragma once

#include <QChar>
#include <QString>

// The caption with the first letter key (either case) marked as its keyboard mnemonic; an
// ampersand the caption already shows ("&&") stays one. A caption without the letter, or
// with a mnemonic already, is returned as it is.
QString WithMnemonic(const QString& caption, QChar key);
