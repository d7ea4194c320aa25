#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// The program's name, version and notices.
class TDlgAbout : public QDialog
{
    Q_OBJECT

public:
    explicit TDlgAbout(QWidget* parent);

    QLabel* Image1;
    QLabel* LblVersionNum;
    QPushButton* BtnOK;
};
