// One dialog of the program on its own, for the screen-reader check that reads it through
// the desktop's accessibility bus. It runs until it is ended.
//
// accessdialog <preferences|inventory|progress>

#include "MemorySecretStore.h"
#include "core/service/DataService.h"
#include "core/settings/Settings.h"
#include "core/site/InventoryPage.h"
#include "gui/inventory/DlgCubeProgress.h"
#include "gui/inventory/DlgInventory.h"
#include "gui/settings/DlgPreferences.h"

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // With no argument or more than one, the text stays empty, matches no branch below and ends in
    // the usage message and status 2.
    const QString kind = argc == 2 ? QString::fromLocal8Bit(argv[1]) : QString();
    QTemporaryDir folder;
    if (!folder.isValid())
        return 2;
    const QString program = folder.filePath(QStringLiteral("QuillmoorLogger"));
    TMemorySecretStore secrets;
    TSettings config(program, secrets);
    config.ReadValues();
    // The function passed here returns 1000 on each call, so nothing the service takes from it
    // differs between runs.
    TDataService service(program, TFileLayout(), [] { return qint64(1000); });
    TInvItemList items;
    items.AddItem(QStringLiteral("/char/5/recycle/1/"), QStringLiteral("Bent Spoon"), 1, 3, 10);
    QStringList urls;

    // Declared after the settings, the service and the item lists, so it is destroyed before the
    // objects its dialog was built from.
    std::unique_ptr<QDialog> dialog;
    if (kind == u"preferences") {
        dialog = std::make_unique<TDlgPreferences>(config, service, nullptr);
    } else if (kind == u"inventory") {
        // Kept under its own type until the charges are set, since a QDialog pointer does not
        // offer those setters.
        auto inventory = std::make_unique<TDlgInventory>(config, items, urls);
        inventory->SetCubeCurCharges(3);
        inventory->SetCubeMaxCharges(5);
        inventory->UpdateSelection();
        dialog = std::move(inventory);
    } else if (kind == u"progress") {
        auto progress = std::make_unique<TDlgCubeProgress>();
        progress->SetMaxValue(5);
        progress->SetCurValue(1);
        dialog = std::move(progress);
    } else {
        std::fprintf(stderr, "usage: accessdialog <preferences|inventory|progress>\n");
        return 2;
    }
    dialog->show();
    // By default Qt leaves this loop when the last window closes, so closing the dialog also ends
    // the program.
    const int status = QApplication::exec();
    return status;
}
