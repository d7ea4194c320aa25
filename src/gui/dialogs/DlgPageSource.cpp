/*
 * Shows text in an unwrapped, fixed-width box with an OK button. SetMemo appends to the box, and
 * an event filter on it handles Ctrl+A and Escape before the box sees them.
 */
#include "gui/dialogs/DlgPageSource.h"

#include "widgets/DesignScale.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>

TDlgPageSource::TDlgPageSource(QWidget* parent) : QDialog(parent)
{
    setObjectName("DlgPageSource");
    setWindowTitle("Page source");

    FSourceText = new QPlainTextEdit(this);
    FSourceText->setObjectName("Memo1");
    FSourceText->setAccessibleName("Page source");
    // Page text has long lines; scrolling sideways keeps the markup readable as it stands.
    // Markup lines up in the desktop's fixed-width font, indentation included.
    FSourceText->setLineWrapMode(QPlainTextEdit::NoWrap);
    FSourceText->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    FSourceText->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    FSourceText->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The box has the focus and would receive the keys itself, so the dialog watches them from
    // here.
    FSourceText->installEventFilter(this);

    BtnOK = new QPushButton("OK", this);
    BtnOK->setObjectName("BtnOK");
    BtnOK->setDefault(true);
    BtnOK->setAutoDefault(true);
    connect(BtnOK, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FSourceText, 1);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(BtnOK, QDialogButtonBox::AcceptRole);
    layout->addWidget(buttons);

    resize(TDesignScale::Of(*this).Size(763, 647));
    FSourceText->setFocus();
}

// Adds a line break first only if the text lacks one at its end: "a" followed by a memo "b" gives
// "a", "b" and a closing break, and the next memo then needs no extra one.
void TDlgPageSource::SetMemo(const QString& memo)
{
    QTextCursor cursor(FSourceText->document());
    cursor.movePosition(QTextCursor::End);
    if (!FSourceText->document()->isEmpty() && !FSourceText->toPlainText().endsWith('\n'))
        cursor.insertText("\n");
    cursor.insertText(memo + "\n");
    // Inserting went through a separate cursor; this moves the visible one, so the box shows the
    // start of the text.
    FSourceText->moveCursor(QTextCursor::Start);
}

bool TDlgPageSource::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FSourceText &&
        (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Ctrl+A selects all whatever other modifiers are held; the box would only take the
        // bare shortcut.
        if (key->key() == Qt::Key_A && key->modifiers().testFlag(Qt::ControlModifier)) {
            // Accepting the ShortcutOverride claims the key for the box, and it then arrives as a
            // KeyPress. Selecting only on the latter does the work once.
            if (event->type() == QEvent::KeyPress)
                FSourceText->selectAll();
            event->accept();
            return true;
        }
        // Closes the dialog even while the box has the focus.
        if (key->key() == Qt::Key_Escape && event->type() == QEvent::KeyPress) {
            reject();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
