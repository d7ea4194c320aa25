#include "platform/Application.h"
#include "platform/KeychainSecretStore.h"
#include "platform/SignalCloser.h"
#include "shell/FrmMain.h"

#include <QWebEngineProfile>

int main(int argc, char* argv[])
{
    TApplication::PrepareBrowserEngine();
    TApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("QuillmoorLogger"));

    // A named profile keeps cookies and cache under the user's data folder, so the player
    // stays logged in between runs as in any desktop browser. It outlives the window's page.
    QWebEngineProfile profile(QStringLiteral("QuillmoorLogger"));
    TKeychainSecretStore secrets;
    TFrmQuillmoorBrowser window(QCoreApplication::applicationFilePath(), secrets, &profile);
    TSignalCloser closer(window);
    window.show();
    return app.exec();
}
