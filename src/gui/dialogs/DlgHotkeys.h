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

private:
    // Limits of the outer height for the font in use, and the client height the texts need.
    int FMinOuterHeight = 0;
    int FMaxOuterHeight = 0;
    int FContentHeight = 0;
};
