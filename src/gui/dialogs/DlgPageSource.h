#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

// Shows the page text that the browser holds; edits made here go nowhere.
class TDlgPageSource : public QDialog
{
    Q_OBJECT

public:
    explicit TDlgPageSource(QWidget* parent);

    // Appends the text as a new line of the box.
    void SetMemo(const QString& memo);

    QPlainTextEdit* FSourceText;
    QPushButton* BtnOK;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
