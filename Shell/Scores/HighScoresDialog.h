#pragma once

#include "ScoreTable.h"

#include <QDialog>
#include <functional>

// The ten best games, best first, each with a Watch button that plays its replay.
class HighScoresDialog : public QDialog {
    Q_OBJECT

public:
    using Watch = std::function<void(const ScoreEntry& entry)>;
    HighScoresDialog(QWidget* parent, const ScoreTable& table, Watch watch);
};
