#pragma once

#include <QString>

#include <stdexcept>

// The program's one error type. It ends where the user action that raised it began, shown
// there; one that gets past everything ends the program in main, told on the error output.
class TError : public std::runtime_error
{
public:
    explicit TError(const QString& message) : std::runtime_error(message.toStdString()) {}

    QString Message() const { return QString::fromStdString(what()); }
};
