/*
 * Shows the score table in a dialog of tabbed pages, the first built here and others added through
 * addPage(). The constructor fills the grid once from the table it is given, so a later change to
 * the table does not show. A row's Watch button closes the dialog as accepted and then passes that
 * row's entry to the callback, while Close rejects the dialog.
 */
#include "Shell/Scores/HighScoresDialog.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

HighScoresDialog::HighScoresDialog(QWidget* parent, const ScoreTable& table, Watch watch)
    : QDialog(parent)
    , m_pages(new QTabWidget(this))
{
    setWindowTitle(tr("High Scores"));
    setObjectName(QStringLiteral("highScores"));
    // With this computer's table alone there are no tabs.
    m_pages->setTabBarAutoHide(true);
    auto* local = new QWidget(m_pages);
    auto* layout = new QVBoxLayout(local);
    layout->setContentsMargins(0, 0, 0, 0);
    const auto& entries = table.entries();
    if (entries.empty()) {
        layout->addWidget(new QLabel(tr("No game has entered the table yet."), this));
    } else {
        // Five columns of text and a sixth, with an empty heading, for the Watch buttons. The
        // layout later moves the grid from the dialog to the page.
        auto* grid = new QTableWidget(static_cast<int>(entries.size()), 6, this);
        grid->setHorizontalHeaderLabels({ tr("#"), tr("Name"), tr("Score"), tr("Level"), tr("Date"), QString() });
        grid->verticalHeader()->hide();
        grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
        grid->setSelectionMode(QAbstractItemView::NoSelection);
        for (int row = 0; row < static_cast<int>(entries.size()); ++row) {
            const ScoreEntry& entry = entries[static_cast<size_t>(row)];
            // A date marked as UTC is shown in the viewer's own zone: 23:30 reads 00:30 of the
            // next day one hour further east. Text that does not parse gives an invalid date,
            // which prints as an empty cell.
            QDateTime date = QDateTime::fromString(QString::fromStdString(entry.date), Qt::ISODate).toLocalTime();
            const QString cells[] = { QString::number(row + 1), QString::fromStdString(entry.name), QString::number(entry.score),
                QString::number(entry.level), date.toString(QStringLiteral("yyyy-MM-dd HH:mm")) };
            for (int column = 0; column < 5; ++column) {
                auto* item = new QTableWidgetItem(cells[column]);
                // The name keeps the default alignment; the numbers and the date line up on the
                // right.
                if (column != 1)
                    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                grid->setItem(row, column, item);
            }
            auto* button = new QPushButton(tr("Watch"), grid);
            button->setObjectName(QStringLiteral("watch%1").arg(row + 1));
            // An entry without a replay keeps its button, disabled, so the rows look alike.
            button->setEnabled(!entry.replay.empty());
            // The entry is captured as a copy, because the reference points into the table and
            // need not be valid when the click comes. The dialog is closed first so that it no
            // longer covers the window when the callback runs.
            connect(button, &QPushButton::clicked, this, [this, watch, entry] {
                accept();
                watch(entry);
            });
            grid->setCellWidget(row, 5, button);
            // The keyboard starts on the best game's Watch: Return plays it.
            if (row == 0 && button->isEnabled()) {
                // Only the first row is considered: if the best game has no replay, no other row's
                // button takes its place.
                button->setDefault(true);
                setFocusProxy(button);
            }
        }
        grid->resizeColumnsToContents();
        grid->horizontalHeader()->setStretchLastSection(true);
        // Measured after the columns are fitted to their contents, so this must follow
        // resizeColumnsToContents(): columns 500 pixels wide in all give a minimum of 540.
        grid->setMinimumWidth(grid->horizontalHeader()->length() + 40);
        // Every entry in sight, with no scrolling.
        grid->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
        grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        layout->addWidget(grid);
    }
    m_pages->addTab(local, tr("This &Computer"));
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(m_pages);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // The Close button has the reject role, so its click arrives as rejected and needs no
    // connection of its own.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    outer->addWidget(buttons);
}

void HighScoresDialog::addPage(QWidget* page, const QString& title)
{
    // The tab widget takes ownership of the page. A second page also brings the tab bar into view,
    // since auto-hide applies only below two tabs.
    m_pages->addTab(page, title);
}
