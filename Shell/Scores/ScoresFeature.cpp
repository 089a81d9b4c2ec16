/*
 * Ties the high scores to the main window and to each finished game. attach() makes a BoardSharing
 * and a ScoresKeeper, and the keeper then lives on signals alone. A game's end runs gameEnded(),
 * which asks the store whether the score enters the table, opens the name dialog a moment later
 * and puts the named entry in m_waiting. saveWaiting() moves entries from there to the disk, with
 * m_retry calling it again while the table is busy. Sharing with the board goes its own way
 * through share(), so a game can reach the board without entering the table.
 */
#include "Shell/Scores/ScoresFeature.h"

#include "Shell/Board/BoardPage.h"
#include "Shell/Board/BoardSharing.h"
#include "Platform/Field/GameViewHost.h"
#include "Shell/Scores/HighScoresDialog.h"
#include "Shell/Scores/NameDialog.h"
#include "Shell/Settings/Preferences.h"
#include "Shell/Replay/ReplayStore.h"
#include "Records/ScoreStore.h"
#include "Shell/Replay/WindowReplays.h"
#include "Shell/Window/GamePhaseWatch.h"

#include <QAction>
#include <QBoxLayout>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QSpacerItem>
#include <QTimer>
#include <cstdio>
#include <vector>

namespace {

// A child of the window, which deletes it. The window, panel label, board and replays belong to
// others and are held as QPointers, so each is tested before use where it may be missing or gone.
class ScoresKeeper : public QObject {
public:
    ScoresKeeper(QMainWindow* window, QMenuBar* menuBar, const ScoresFeature::Uses& uses, BoardSharing* board)
        : QObject(window)
        , m_window(window)
        , m_store(ScoreStore::defaultFolder())
        , m_board(board)
        , m_replays(uses.replays)
    {
        // A store that cannot keep scores is no reason to stop: the menu item, the panel line and
        // the board still work, and gameEnded() asks again at each game's end.
        if (std::optional<std::string> problem = m_store.problem())
            notKept(*problem);
        addMenuItem(menuBar, uses.gameMenu);
        addPanelLine(uses.panel);
        showBest(m_store.load());
        if (m_replays) {
            // A table that cannot be read gives nullopt, not an empty set: "not known" must stay
            // distinct from "no replay is in use".
            m_replays->setNamesInUse([this]() -> std::optional<QSet<QString>> {
                std::optional<ScoreTable> table = m_store.read();
                if (!table)
                    return std::nullopt;
                QSet<QString> names;
                for (const ScoreEntry& entry : table->entries())
                    names.insert(QString::fromStdString(entry.replay));
                // Games waiting for their turn at the table are in it soon.
                for (const ScoreEntry& waiting : m_waiting)
                    names.insert(QString::fromStdString(waiting.replay));
                return names;
            });
        }
        // Heard once the game is kept, out of the tick that ended it.
        if (uses.phase)
            connect(uses.phase, &GamePhaseWatch::gameEnded, this, &ScoresKeeper::gameEnded);
        // Single shot, so that saveWaiting() decides after each try whether another is needed; an
        // empty list leaves the timer at rest.
        m_retry.setSingleShot(true);
        m_retry.setInterval(retryMilliseconds);
        connect(&m_retry, &QTimer::timeout, this, &ScoresKeeper::saveWaiting);
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &ScoresKeeper::saveBeforeQuitting);
    }

private:
    static constexpr int retryMilliseconds = 100;

    // Said once: the same would be said at every game's end.
    void notKept(const std::string& reason)
    {
        if (m_saidNotKept)
            return;
        m_saidNotKept = true;
        std::fprintf(stderr, "rockfield: high scores are not kept: %s\n", reason.c_str());
    }

    void lost(const ScoreEntry& entry, const std::string& reason)
    {
        std::fprintf(stderr, "rockfield: %s's %d is not in the high-score table: %s\n", entry.name.c_str(), entry.score, reason.c_str());
    }

    // The name is remembered only once its entry is in the table. The table is then loaded again,
    // so that "Best" also takes in what other copies have added.
    void saved(const ScoreEntry& entry)
    {
        std::string error;
        if (!m_store.setLastName(entry.name, error))
            std::fprintf(stderr, "rockfield: the name %s is not kept for the next game: %s\n", entry.name.c_str(), error.c_str());
        showBest(m_store.load());
    }

    // The window never waits for the table's lock: a named game that finds it taken by
    // another copy tries again shortly, until it is in or the program ends.
    void saveWaiting()
    {
        // Each entry gets one try per round. A busy one stays and the loop steps past it; any
        // other is erased, and erase() gives the next position, so the iterator must not be
        // advanced as well.
        for (auto waiting = m_waiting.begin(); waiting != m_waiting.end();) {
            std::string error;
            ScoreStore::Added added = m_store.tryAdd(*waiting, error);
            if (added == ScoreStore::Added::Busy) {
                ++waiting;
                continue;
            }
            // Copied before the erase, which destroys the element that saved() and lost() still
            // have to report.
            ScoreEntry entry = *waiting;
            waiting = m_waiting.erase(waiting);
            if (added == ScoreStore::Added::Yes)
                saved(entry);
            else
                lost(entry, error);
        }
        if (!m_waiting.empty())
            m_retry.start();
    }

    // The last moment: a change under way in another copy takes milliseconds.
    void saveBeforeQuitting()
    {
        // No further round may start: what is left is settled here, with add() given a second for
        // each entry where tryAdd() would answer Busy.
        m_retry.stop();
        for (const ScoreEntry& waiting : m_waiting) {
            std::string error;
            if (m_store.add(waiting, error, std::chrono::seconds(1)))
                saved(waiting);
            else
                lost(waiting, error);
        }
        m_waiting.clear();
    }

    void addMenuItem(QMenuBar* menuBar, QMenu* game)
    {
        auto* show = new QAction(tr("High Scores..."), m_window);
        show->setObjectName(QStringLiteral("actionHighScores"));
        show->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
        connect(show, &QAction::triggered, this, &ScoresKeeper::showTable);
        if (!game) {
            menuBar->addMenu(tr("&Scores"))->addAction(show);
            return;
        }
        // Before Quit, whatever else the file puts in the menu.
        QAction* quit = nullptr;
        // The Quit item is known by its "action" property, not by its text, which may be
        // translated. With none found, quit stays null and insertAction() puts the item at the end
        // of the menu.
        for (QAction* item : game->actions()) {
            if (item->property("action").toString() == QStringLiteral("terminate:"))
                quit = item;
        }
        game->insertAction(quit, show);
        if (quit)
            game->insertSeparator(quit);
    }

    // "Best" and its number under the panel's other numbers, in their look.
    void addPanelLine(QWidget* panel)
    {
        // Without a panel, or with one whose layout is not a box, there is no line: m_best stays
        // null and showBest() does nothing.
        auto* layout = panel ? qobject_cast<QBoxLayout*>(panel->layout()) : nullptr;
        if (!layout)
            return;
        auto* heading = new QLabel(tr("Best"), panel);
        heading->setObjectName(QStringLiteral("bestLabel"));
        m_best = new QLabel(panel);
        m_best->setObjectName(QStringLiteral("bestDisplay"));
        // The heading copies the look of "levelLabel" and the number that of "levelDisplay". If
        // the panel has no label of that name, the new one keeps Qt's default look.
        for (auto [made, like] : { std::pair { heading, "levelLabel" }, std::pair { m_best.data(), "levelDisplay" } }) {
            if (auto* model = panel->findChild<QLabel*>(QString::fromLatin1(like))) {
                made->setFont(model->font());
                made->setPalette(model->palette());
                made->setStyleSheet(model->styleSheet());
                made->setAlignment(model->alignment());
                made->setSizePolicy(model->sizePolicy());
                made->setMinimumWidth(model->minimumWidth());
            }
        }
        // The two labels go before the first spacer, so that they stay with the numbers above it
        // and not below the gap. With a spacer at index 4 the heading goes to 4, the number to 5
        // and the spacer moves to 6; with no spacer both go to the end.
        int place = layout->count();
        for (int i = 0; i < layout->count(); ++i) {
            if (layout->itemAt(i)->spacerItem()) {
                place = i;
                break;
            }
        }
        layout->insertWidget(place, heading);
        layout->insertWidget(place + 1, m_best);
    }

    void showBest(const ScoreTable& table)
    {
        if (m_best)
            m_best->setText(table.entries().empty() ? QStringLiteral("-") : QString::number(table.best()));
    }

    void showTable()
    {
        // The dialog gets the table as loaded now; a game added while it is open shows the next
        // time. open() returns at once, so the dialog must delete itself on closing.
        auto* dialog = new HighScoresDialog(m_window, m_store.load(), [this](const ScoreEntry& entry) { watch(entry); });
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // The page's callback holds its own QPointer to the replays and tests it when called, not
        // when the page is made.
        dialog->addPage(new BoardPage(m_board, simulator(), [replays = m_replays](Replay::Recording recording) {
            if (replays)
                replays->watch(std::move(recording));
        }),
            tr("&Board"));
        dialog->open();
    }

    void watch(const ScoreEntry& entry)
    {
        WindowReplays* replays = m_replays;
        if (!replays)
            return;
        // A replay that will not play is told twice: on standard error for the log and in a box
        // for the player, who pressed Watch and would otherwise see nothing happen.
        std::string error;
        QString path = replays->store().pathOf(QString::fromStdString(entry.replay));
        if (!replays->watch(path, error)) {
            std::fprintf(stderr, "rockfield: the replay of %s's %d cannot be played: %s\n", entry.name.c_str(), entry.score, error.c_str());
            QMessageBox::warning(m_window, tr("High Scores"), tr("This game's replay cannot be played: %1").arg(QString::fromStdString(error)));
        }
    }

    // The simulator beside the program, as installed; in the build tree it has a folder.
    static QString simulator()
    {
        QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/rockfield-sim");
        QString built = QCoreApplication::applicationDirPath() + QStringLiteral("/tools/sim/rockfield-sim");
        // The build tree's simulator is taken only when it exists and none stands beside the
        // program. With neither there, the installed path is returned, though no file is at it.
        return QFile::exists(beside) || !QFile::exists(built) ? beside : built;
    }

    // The finished game to the board, if the player shares scores with one.
    void share(const QByteArray& replay, const std::string& name)
    {
        // A player who has never given a name is shared as "Player". An empty replay, which is
        // also what replayOf() returns on failure, is not shared.
        if (m_board && !replay.isEmpty())
            m_board->share(QString::fromStdString(name.empty() ? std::string("Player") : name), replay);
    }

    QByteArray replayOf(const FinishedGame& game) const
    {
        WindowReplays* replays = m_replays;
        if (!replays || game.replayFile.isEmpty())
            return {};
        QFile file(replays->store().pathOf(game.replayFile));
        // Reads at most one byte more than the largest replay: enough to tell a file that is too
        // large from one that just fits, without loading all of it.
        return file.open(QIODevice::ReadOnly) ? file.read(BoardQueue::largestReplay + 1) : QByteArray();
    }

    // Sorts a finished game: one that was not played to its end is ignored, one that cannot enter
    // the table is shared at once under the last name, and one that can waits for the name dialog.
    // Each way out after the first calls share() once.
    void gameEnded(const FinishedGame& game)
    {
        if (!game.over)
            return;
        // Read now, before the dialog's delay, and carried along in the lambdas; without a board
        // the file is not opened at all.
        QByteArray replay = m_board && m_board->board() ? replayOf(game) : QByteArray();
        if (game.score <= 0) {
            share(replay, m_store.lastName());
            return;
        }
        if (std::optional<std::string> problem = m_store.problem()) {
            notKept(*problem);
            share(replay, m_store.lastName());
            return;
        }
        // Loaded afresh, since another copy may have changed the table during the game.
        ScoreTable table = m_store.load();
        showBest(table);
        if (!table.admits(game.score)) {
            share(replay, m_store.lastName());
            return;
        }
        // Equal scores already in the table stay ahead. With 500, 300, 300 and 100 there, a new
        // 300 counts three entries at or above it and gets rank 4.
        int rank = 1;
        for (const ScoreEntry& entry : table.entries())
            rank += entry.score >= game.score ? 1 : 0;
        ScoreEntry entry;
        entry.score = game.score;
        entry.level = game.level;
        entry.date = game.ended.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ")).toStdString();
        entry.replay = game.replayFile.toStdString();
        // A moment after the game's end, once "Game Over" has been seen and the keys of the
        // game have been let go of.
        QTimer::singleShot(NameDialog::openingDelayMilliseconds, this, [this, entry, rank, replay]() mutable {
            // The last name is read as the dialog opens, so a name saved during the delay is
            // already the one offered.
            auto* dialog = new NameDialog(m_window, entry.score, rank, QString::fromStdString(m_store.lastName()));
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            // Cancel keeps the game out of the table only; the board still gets it, under the last
            // name.
            connect(dialog, &QDialog::rejected, this, [this, replay] { share(replay, m_store.lastName()); });
            connect(dialog, &QDialog::accepted, this, [this, dialog, entry, replay]() mutable {
                entry.name = dialog->name().toStdString();
                // Shared before the table is tried, so the board does not wait for another copy to
                // let go of the table.
                share(replay, entry.name);
                m_waiting.push_back(entry);
                saveWaiting();
            });
            dialog->open();
        });
    }

    QPointer<QMainWindow> m_window;
    QPointer<QLabel> m_best;
    ScoreStore m_store;
    std::vector<ScoreEntry> m_waiting; // named, not yet in the table: another copy had it
    QTimer m_retry;
    QPointer<BoardSharing> m_board; // the window's
    QPointer<WindowReplays> m_replays; // the window's
    bool m_saidNotKept { false };
};

}

void ScoresFeature::attach(const ShellHooks::MainWindowParts& parts, const Uses& uses)
{
    // The player's board choice is read from the settings file before each sending, as the
    // Preferences dialog last wrote it.
    auto* board = new BoardSharing([path = Preferences::defaultPath()] {
        Preferences::BoardChoice choice = Preferences::boardChoiceIn(path);
        return BoardSharing::Choice { choice.share, choice.address };
    },
        BoardQueue(BoardQueue::defaultFolder()), parts.window);
    // Not stored anywhere: the window, as its parent, keeps it alive and deletes it.
    new ScoresKeeper(parts.window, parts.menuBar, uses, board);
}
