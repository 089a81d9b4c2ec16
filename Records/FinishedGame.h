#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>

// A game played to its end or left, once it is kept, with the file its replay went to: what
// the high-score table and the board are handed of each game.
struct FinishedGame {
    int32_t score { 0 };
    int32_t level { 0 };
    bool over { false }; // to its last ship; not left for a replay or the program's end
    QDateTime ended;
    QString replayFile; // the file name in the replay folder; empty when none was written
};
