/*
 * Shows a board's best games and plays one only after a local process has run its replay to the
 * same score. The constructor asks for the list and showGames() lays it out. A Watch button then
 * starts a chain of asynchronous steps: watch() fetches the text, verify() parses it and starts
 * the simulator, and verified() judges the outcome and hands the recording to m_watch. Errors met
 * on the way go through fail(), and m_verifying makes watch() ignore clicks while a check is under
 * way.
 */
#include "Shell/Board/BoardPage.h"

#include "Shell/Board/BoardSharing.h"

#include <QDateTime>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTableWidget>
#include <QTemporaryFile>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>
#include <memory>

BoardPage::BoardPage(BoardSharing* sharing, QString simulator, Watch watch, QWidget* parent)
    : QWidget(parent)
    , m_sharing(sharing)
    , m_simulator(std::move(simulator))
    , m_watch(std::move(watch))
    , m_message(new QLabel(this))
    , m_games(new QTableWidget(0, 6, this))
{
    setObjectName(QStringLiteral("boardPage"));
    auto* layout = new QVBoxLayout(this);
    m_message->setObjectName(QStringLiteral("boardMessage"));
    // The label shows names and messages that come from the board; left to itself, QLabel would
    // render text that looks like HTML as markup.
    m_message->setTextFormat(Qt::PlainText);
    layout->addWidget(m_message);
    m_games->setObjectName(QStringLiteral("boardGames"));
    m_games->setHorizontalHeaderLabels({ tr("#"), tr("Name"), tr("Score"), tr("Level"), tr("Date"), QString() });
    m_games->verticalHeader()->hide();
    m_games->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_games->setSelectionMode(QAbstractItemView::NoSelection);
    m_games->horizontalHeader()->setStretchLastSection(true);
    // The table is made as wide as its columns.
    m_games->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(m_games);

    QString error;
    std::optional<QUrl> board = sharing ? sharing->board(&error) : std::nullopt;
    if (!board) {
        // board() fills error only when an address was given but cannot be used. With sharing off
        // or no address it stays empty, and the hint is shown instead.
        m_message->setText(error.isEmpty() ? tr("Share scores with a board in Preferences to see its best games.") : error);
        return;
    }
    // Games left waiting go now too, the board being chosen.
    sharing->sendWaiting();
    m_message->setText(tr("Asking %1 for its best games…").arg(board->toDisplayString()));
    // The client belongs to the sharing and not to this page, so the answer may come after the
    // page is gone; the QPointer is null by then.
    sharing->client().top(*board, shown, [page = QPointer<BoardPage>(this)](const BoardClient::Top& top) {
        if (page)
            page->showGames(top);
    });
}

BoardPage::~BoardPage()
{
    // m_verifying is null when no check was started or its process has already been deleted.
    // Otherwise the simulator is stopped, as nobody is left to use its verdict.
    if (m_verifying)
        m_verifying->kill();
}

void BoardPage::showGames(const BoardClient::Top& top)
{
    if (!top.error.isEmpty()) {
        fail(top.error);
        return;
    }
    m_message->setText(top.games.empty() ? tr("No game has reached the board yet.") : QString());
    m_games->setRowCount(static_cast<int>(top.games.size()));
    for (int row = 0; row < static_cast<int>(top.games.size()); ++row) {
        const BoardClient::Game& game = top.games[static_cast<size_t>(row)];
        // A date that does not parse stays invalid through toLocalTime() and leaves its cell
        // empty; the game is listed all the same.
        QDateTime date = QDateTime::fromString(game.date, Qt::ISODate).toLocalTime();
        const QString cells[] = { QString::number(row + 1), game.name, QString::number(game.score), QString::number(game.level),
            date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QString() };
        for (int column = 0; column < 5; ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            if (column != 1)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            m_games->setItem(row, column, item);
        }
        auto* button = new QPushButton(tr("Watch"), m_games);
        button->setObjectName(QStringLiteral("boardWatch%1").arg(row + 1));
        // The lambda takes a copy of the game, because top and its vector last only as long as the
        // callback that brought them.
        connect(button, &QPushButton::clicked, this, [this, game] { watch(game); });
        m_games->setCellWidget(row, 5, button);
    }
    // The columns are measured once the cells and buttons are in place, and before the header's
    // length is read for the minimum width below.
    m_games->resizeColumnsToContents();
    m_games->horizontalHeader()->setStretchLastSection(true);
    // Every column in sight, the dialog made wider if need be.
    m_games->setMinimumWidth(m_games->horizontalHeader()->length() + m_games->verticalScrollBar()->sizeHint().width() + 2 * m_games->frameWidth());
    // The keyboard starts on the best game's Watch, as on the local table.
    if (QWidget* best = m_games->cellWidget(0, 5)) {
        // The proxy also remembers the button while the page is hidden, when focus cannot be
        // given; showEvent() then passes the focus on.
        setFocusProxy(best);
        if (isVisible())
            best->setFocus(Qt::OtherFocusReason);
    }
}

void BoardPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A list that came while the page was hidden widens the dialog now.
    m_games->updateGeometry();
    // There is no proxy until a list with at least one game has come.
    if (focusProxy())
        focusProxy()->setFocus(Qt::TabFocusReason);
}

void BoardPage::watch(const BoardClient::Game& game)
{
    // The choice is read again at each click, since the player may have turned sharing off after
    // the list came.
    std::optional<QUrl> board = m_sharing ? m_sharing->board() : std::nullopt;
    if (!board || m_verifying)
        return;
    m_message->setText(tr("Fetching %1's %2…").arg(game.name).arg(game.score));
    m_sharing->client().replay(*board, game.id, [page = QPointer<BoardPage>(this), game](const BoardClient::Replay& replay) {
        if (!page)
            return;
        if (!replay.error.isEmpty())
            page->fail(replay.error);
        else
            page->verify(game, replay.text);
    });
}

void BoardPage::verify(const BoardClient::Game& game, const QByteArray& text)
{
    // Read here first: what is not a replay never reaches the simulator.
    Replay::ReadResult read = Replay::read(std::string_view(text.constData(), static_cast<size_t>(text.size())));
    // read() gives either the reason for refusing the text or the recording itself.
    if (auto* refusal = std::get_if<std::string>(&read)) {
        fail(tr("the board's replay of this game is not one: %1").arg(QString::fromStdString(*refusal)));
        return;
    }
    // The finished handler is a const lambda, so a recording captured by value could only be
    // copied out of it; through the shared pointer it can be moved.
    auto recording = std::make_shared<Replay::Recording>(std::get<Replay::Recording>(std::move(read)));
    // The temporary file is deleted with its last owner. The finished handler holds it, so it
    // exists for as long as the process object does.
    auto file = std::make_shared<QTemporaryFile>();
    // The simulator opens the file by name, so flush() has to push out the buffered bytes before
    // it starts.
    if (!file->open() || file->write(text) != text.size() || !file->flush()) {
        fail(tr("the replay cannot be written for the simulator: %1").arg(file->errorString()));
        return;
    }
    auto* process = new QProcess(this);
    m_verifying = process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // With the offscreen platform a Qt GUI program needs no display and opens no visible window.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process->setProcessEnvironment(environment);
    // As a child of the process the timer goes with it, and cannot fire for a check that has been
    // cleared away.
    auto* limit = new QTimer(process);
    limit->setSingleShot(true);
    connect(limit, &QTimer::timeout, process, [process] { process->kill(); });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        // A process that never started emits no finished, so this case is cleaned up here. A crash
        // or a kill does reach the finished handler, and reporting it here too would give two
        // messages.
        if (error != QProcess::FailedToStart)
            return;
        process->deleteLater();
        fail(tr("the replay cannot be checked: %1 cannot be started").arg(m_simulator));
    });
    connect(process, &QProcess::finished, this, [this, process, limit, file, game, recording](int status, QProcess::ExitStatus how) {
        process->deleteLater();
        if (how != QProcess::NormalExit) {
            // A single-shot timer is inactive once it has fired. Still active means the simulator
            // died by itself, say after 5 of its 60 seconds; inactive means the time limit killed
            // it.
            fail(limit->isActive() ? tr("the simulator ended before it had checked the replay") : tr("the replay could not be checked in time"));
            return;
        }
        // The verdict is the simulator's last line of output; what it says on stderr only
        // when it gives none.
        QString said = QString::fromUtf8(process->readAllStandardOutput()).trimmed();
        if (said.isEmpty())
            said = QString::fromUtf8(process->readAllStandardError()).trimmed();
        verified(game, std::move(*recording), status, said);
    });
    message()->setText(tr("Checking %1's %2…").arg(game.name).arg(game.score));
    limit->start(verifyTimeoutMs);
    process->start(m_simulator, { QStringLiteral("--verify"), file->fileName() });
}

void BoardPage::verified(const BoardClient::Game& game, Replay::Recording recording, int status, const QString& said)
{
    // said was trimmed before, so the part after the last line break is real text and not an empty
    // piece behind a final newline.
    QString last = said.section(QLatin1Char('\n'), -1).simplified();
    // The scratch file's name means nothing to the player.
    if (last.startsWith(QLatin1Char('"')) && last.indexOf(QStringLiteral("\": ")) > 0)
        last = last.mid(last.indexOf(QStringLiteral("\": ")) + 3);
    last = last.left(300);
    if (status != 0) {
        fail(tr("the board's replay does not hold: %1").arg(last));
        return;
    }
    // The board's number must be the one the game itself reaches.
    QRegularExpressionMatch reached = QRegularExpression(QStringLiteral(", score (\\d+), level (\\d+)$")).match(last);
    // The line must end in the form ", score 1200, level 4"; the captured 1200 is compared with
    // the score the board listed. A line without that ending fails as well, even though the exit
    // status was 0.
    if (!reached.hasMatch() || reached.captured(1).toInt() != game.score) {
        fail(tr("the replay reaches %1 points, not the board's %2").arg(reached.hasMatch() ? reached.captured(1) : tr("no")).arg(game.score));
        return;
    }
    m_message->clear();
    // When the page sits in a dialog, that is closed before the replay is handed over; in any
    // other window the cast gives null and only the hand-over happens.
    if (auto* dialog = qobject_cast<QDialog*>(window()))
        dialog->accept();
    m_watch(std::move(recording));
}

void BoardPage::fail(const QString& line)
{
    // Error texts may span several lines; folded into one, they fit the label and stay a single
    // line on stderr.
    QString one = line.simplified();
    m_message->setText(one);
    std::fprintf(stderr, "rockfield: board: %s\n", one.toUtf8().constData());
}
