#pragma once

#include <QDialog>

class QPushButton;

// The keys that the game's own pages answer to; the program handles none of them.
class TDlgHotkeys : public QDialog
{
    Q_OBJECT

public:
    explicit TDlgHotkeys(QWidget* parent);

    QPushButton* BtnOK;

protected:
    void showEvent(QShowEvent* event) override;
};
