#pragma once

#include "core/views/WhereToHunt.h"

#include <QDialog>

class QLabel;
class QPushButton;
class TListView;

// Where to hunt one creature type: the zones ranked by the lower end of its share's range,
// each with its share and range, and about how many more kills would tell the first two
// apart. Made for one look, from the analysis or the session window.
class TDlgWhereToHunt : public QDialog
{
    Q_OBJECT

public:
    TDlgWhereToHunt(QWidget* parent, const QString& creature, std::vector<THuntingPlace> places);

    TListView* LvPlaces = nullptr;
    QLabel* LblTellApart = nullptr;
    QPushButton* BtnClose = nullptr;
};
