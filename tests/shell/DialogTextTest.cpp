/*
 * Opens the shell's dialogs with the longest content they may have to show and measures whether
 * any text is cut off. One helper shows a dialog, walks its visible widgets and compares the room
 * each needs with the room the layout gave it. The tests choose the content: preferences with and
 * without a refusal, a very wide player name, and a full score table.
 */
#include "Shell/Scores/HighScoresDialog.h"
#include "Shell/Scores/NameDialog.h"
#include "Shell/Settings/Preferences.h"
#include "Shell/Settings/PreferencesDialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Run once at each screen ratio (QT_SCALE_FACTOR 1, 1.5, 2: see CMakeLists.txt): each line of
// a dialog is whole, however the ratio rounds the text's size.
namespace {

// Added to each failure message, since the same tests run several times and only the ratio tells
// the runs apart.
std::string ratio()
{
    return "at ratio " + std::to_string(qApp->devicePixelRatio());
}

// Every label and button shows all its text inside the dialog; a table shows all its rows
// and every cell's text, with no scrolling.
void expectEveryLineWhole(QDialog& dialog, const char* what)
{
    dialog.show();
    // The layout has to be carried out first; before that the widgets do not have their final
    // sizes.
    QApplication::processEvents();
    const QRect inside = dialog.rect();
    int looked = 0;
    for (QWidget* widget : dialog.findChildren<QWidget*>()) {
        // Leaves out widgets that are hidden within the dialog: they take no room, and their size
        // says nothing about what the player sees.
        if (!widget->isVisibleTo(&dialog))
            continue;
        std::string name = std::string(what) + " " + widget->metaObject()->className() + " \"" + widget->objectName().toStdString() + "\" " + ratio();
        // A child's own position is relative to its parent, which may be nested several levels
        // deep, so it is mapped to the dialog's coordinates before the comparison.
        QRect place(widget->mapTo(&dialog, QPoint(0, 0)), widget->size());
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            ++looked;
            EXPECT_TRUE(inside.contains(place)) << name << ": outside the dialog";
            // A wrapping label can trade width for height, so what counts is the height its text
            // needs at the width it was given. A label on one line has to fit in both directions.
            if (label->wordWrap()) {
                EXPECT_LE(label->heightForWidth(label->width()), label->height()) << name << ": " << label->text().toStdString();
            } else {
                EXPECT_LE(label->sizeHint().width(), label->width()) << name << ": " << label->text().toStdString();
                EXPECT_LE(label->sizeHint().height(), label->height()) << name << ": " << label->text().toStdString();
            }
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            ++looked;
            EXPECT_TRUE(inside.contains(place)) << name << ": outside the dialog";
            EXPECT_LE(button->sizeHint().width(), button->width()) << name << ": " << button->text().toStdString();
            EXPECT_LE(button->sizeHint().height(), button->height()) << name << ": " << button->text().toStdString();
        } else if (auto* table = qobject_cast<QTableWidget*>(widget)) {
            ++looked;
            EXPECT_TRUE(inside.contains(place)) << name << ": outside the dialog";
            // A scroll bar whose maximum is 0 has nowhere to scroll, which means all rows are in
            // view; the next line does the same for the columns.
            EXPECT_EQ(table->verticalScrollBar()->maximum(), 0) << name << ": rows out of sight";
            EXPECT_EQ(table->horizontalScrollBar()->maximum(), 0) << name << ": columns out of sight";
            for (int row = 0; row < table->rowCount(); ++row) {
                for (int column = 0; column < table->columnCount(); ++column) {
                    // A cell without an item is null here and has no text to measure.
                    if (QTableWidgetItem* item = table->item(row, column)) {
                        int needed = table->fontMetrics().horizontalAdvance(item->text());
                        EXPECT_LE(needed, table->columnWidth(column)) << name << ": cell " << row << "," << column << " " << item->text().toStdString();
                    }
                }
            }
        }
    }
    // Guards against passing without looking at anything: at least three labels, buttons or tables
    // must have been measured.
    EXPECT_GT(looked, 2) << what << ": nothing was measured";
}

TEST(DialogText, PreferencesShowEveryLineAlsoWithARefusal)
{
    QTemporaryDir folder;
    Preferences preferences(folder.filePath(QStringLiteral("rockfield.conf")));
    PreferencesDialog dialog(&preferences);
    expectEveryLineWhole(dialog, "Preferences");

    // Space for thrust: Space is the fire key, and a line says so.
    KeySlot* thrust = dialog.slot(KeyBindings::Action::Thrust, 1);
    // The click makes the slot wait for a key, and the key press is then sent to the slot itself.
    thrust->click();
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
    QApplication::sendEvent(thrust, &space);
    // Without a message the second measurement would only repeat the first, so the test stops
    // here.
    ASSERT_FALSE(dialog.message()->text().isEmpty()) << "no refusal shown";
    expectEveryLineWhole(dialog, "Preferences with a refusal");
}

TEST(DialogText, TheNameDialogShowsEveryLine)
{
    // The largest 32-bit score and forty of the widest letter stretch the lines as far as they are
    // likely to go.
    NameDialog dialog(nullptr, 2147483647, 10, QString(40, QLatin1Char('W')));
    expectEveryLineWhole(dialog, "the name dialog");
}

TEST(DialogText, HighScoresShowEveryEntryWhole)
{
    ScoreTable table;
    for (int i = 0; i < 10; ++i) {
        ScoreEntry entry;
        // Names of the greatest length, made from one wide character each in turn: entry 0 is all
        // W, entry 3 all @, and entry 5 all M again.
        entry.name = std::string(ScoreTable::longestName, "WMQ@"[i % 4]);
        entry.score = 2147483647 - i;
        // Runs from 99999 to 100008, so both five-digit and six-digit levels are measured.
        entry.level = 99999 + i;
        entry.date = "2026-12-23T21:30:0" + std::to_string(i) + "Z";
        // Every second entry has a replay, so rows with and without one are both laid out.
        entry.replay = i % 2 ? "game.replay" : "";
        table.add(entry);
    }
    HighScoresDialog dialog(nullptr, table, [](const ScoreEntry&) {});
    expectEveryLineWhole(dialog, "High Scores");
}

}
