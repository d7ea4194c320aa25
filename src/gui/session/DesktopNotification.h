#pragma once

#include <QString>

// A desktop notification through the freedesktop notification service on the session bus.
// Sent without waiting for an answer; where no such service runs, nothing is shown.
void ShowDesktopNotification(const QString& summary, const QString& body);
