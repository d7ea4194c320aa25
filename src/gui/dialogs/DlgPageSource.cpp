/*
 * Shows text in an unwrapped, fixed-width box and handles two keys before the box sees them.
 * SetMemo appends to the box's document, and the event filter installed in the constructor deals
 * with Ctrl+A and Escape while passing other events on to the base class.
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

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName("Memo1");
    Memo1->setAccessibleName("Page source");
    // Page text has long lines; scrolling sideways keeps the markup readable as it stands.
    // Markup lines up in the desktop's fixed-width font, indentation included.
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The box has the keyboard focus, so its key events have to be caught here, before it handles
    // them itself.
    Memo1->installEventFilter(this);

    BtnOK = new QPushButton("OK", this);
    BtnOK->setObjectName("BtnOK");
    BtnOK->setDefault(true);
    BtnOK->setAutoDefault(true);
    connect(BtnOK, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Memo1, 1);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(BtnOK, QDialogButtonBox::AcceptRole);
    layout->addWidget(buttons);

    resize(TDesignScale::Of(*this).Size(763, 647));
    Memo1->setFocus();
}

void TDlgPageSource::SetMemo(const QString& memo)
{
    // A separate cursor does the inserting, so the text goes to the end wherever the user's own
    // cursor or selection is.
    QTextCursor cursor(Memo1->document());
    cursor.movePosition(QTextCursor::End);
    // A line break is added first only if the present text lacks one at its end. "a" and then "b"
    // gives "a\nb\n", and an empty box gets no blank first line.
    if (!Memo1->document()->isEmpty() && !Memo1->toPlainText().endsWith('\n'))
        cursor.insertText("\n");
    cursor.insertText(memo + "\n");
    // Brings the view back to the top, so the reader starts at the first line.
    Memo1->moveCursor(QTextCursor::Start);
}

bool TDlgPageSource::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Memo1 &&
        (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Ctrl+A selects all whatever other modifiers are held; the box would only take the
        // bare shortcut.
        if (key->key() == Qt::Key_A && key->modifiers().testFlag(Qt::ControlModifier)) {
            // Qt sends ShortcutOverride before the key press. Accepting it makes the key arrive as
            // an ordinary KeyPress, and the selecting waits for that second event.
            if (event->type() == QEvent::KeyPress)
                Memo1->selectAll();
            event->accept();
            return true;
        }
        if (key->key() == Qt::Key_Escape && event->type() == QEvent::KeyPress) {
            reject();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
