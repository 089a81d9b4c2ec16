#pragma once

#include "Records/ScoreTable.h"

#include <QDialog>
#include <functional>

class QTabWidget;

// The ten best games, best first, each with a Watch button that plays its replay; other
// tables (a board's) on pages of their own beside it.
class HighScoresDialog : public QDialog {
    Q_OBJECT

public:
    using Watch = std::function<void(const ScoreEntry& entry)>;
    HighScoresDialog(QWidget* parent, const ScoreTable& table, Watch watch);

    // The dialog takes the page.
    void addPage(QWidget* page, const QString& title);

private:
    QTabWidget* m_pages;
};
