// The main window in a recycle run, for the tests that end the program in the middle of one.
// It opens the character's location page on the site its settings name, lists the
// inventory, ticks every item and confirms; then it runs until it is ended, by a signal as a
// session end does, or by a line "close" on its standard input, which closes the window as
// its close box does.
//
// recyclerun <program file> <character id>

#include "MemorySecretStore.h"
#include "ModalWindows.h"
#include "app/Application.h"
#include "app/SignalCloser.h"
#include "core/Workspace.h"
#include "gui/inventory/DlgInventory.h"
#include "gui/main/MainWindow.h"
#include "web/BrowserEngine.h"
#include "web/WebBrowser.h"
#include "widgets/ListView.h"

#include <QAction>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: recyclerun <program file> <character id>\n");
        return 2;
    }
    PrepareBrowserEngine();
    TApplication app(argc, argv);
    TMemorySecretStore secrets;
    TWorkspace workspace(QString::fromLocal8Bit(argv[1]), TFileLayout(), secrets);
    TMainWindow window(workspace);
    TSignalCloser closer(window);
    auto* browser = window.findChild<TWebBrowser*>(QStringLiteral("WebBrowser1"));
    auto* list = window.findChild<QAction*>(QStringLiteral("ActInventoryList"));
    const QString character = QString::fromLocal8Bit(argv[2]);

    bool located = false;
    QObject::connect(browser, &TWebBrowser::PageCompleted, &window, [&](const QString& url) {
        if (!located && !url.contains(QStringLiteral("/char/"))) {
            located = true;
            QTimer::singleShot(0, &window, [&] {
                browser->Navigate(browser->LocationURL() + QStringLiteral("char/") + character +
                                  QStringLiteral("/"));
            });
        } else if (url.endsWith(QStringLiteral("/char/") + character + QStringLiteral("/"))) {
            QTimer::singleShot(0, list, &QAction::trigger);
        }
    });

    const TEachShown<TDlgInventory> dialogs([](TDlgInventory& dialog) {
        auto* items = dialog.findChild<TListView*>(QStringLiteral("LvInventory"));
        for (int i = 0; i < items->RowCount(); ++i)
            items->Row(i)->setCheckState(0, Qt::Checked);
        dialog.findChild<QPushButton*>(QStringLiteral("BtnOK"))->click();
    });

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &window, [&] {
        char line[64] = {};
        const ssize_t size = ::read(STDIN_FILENO, line, sizeof line - 1);
        if (size <= 0)
            input.setEnabled(false);
        else if (QByteArray(line, int(size)).trimmed() == "close")
            window.close();
    });

    window.show();
    return app.exec();
}
