#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

// The program's name, version and notices.
class TDlgAbout : public QDialog
{
    Q_OBJECT

public:
    // filesDescription: which layout of files is in use and where the files are.
    TDlgAbout(const QString& filesDescription, QWidget* parent);

    QLabel* Image1;
    QLabel* LblVersionNum;
    // Which layout of files is in use and where the files are.
    QLabel* LblFiles;
    QPushButton* BtnOK;
};
