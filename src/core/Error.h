#pragma once

#include <QString>

#include <stdexcept>

// The program's one error type. Whatever escapes an event handler is shown by the
// application object's default error display.
class TError : public std::runtime_error
{
public:
    explicit TError(const QString& message) : std::runtime_error(message.toStdString()) {}

    QString Message() const { return QString::fromStdString(what()); }
};
