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
    // Which layout of files is in use and where the files are.
    QLabel* LblFiles;
    QPushButton* BtnOK;
};
