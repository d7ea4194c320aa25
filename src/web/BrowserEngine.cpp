#include "web/BrowserEngine.h"

#include <QByteArray>
#include <QtGlobal>

#include <unistd.h>

void PrepareBrowserEngine()
{
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}
