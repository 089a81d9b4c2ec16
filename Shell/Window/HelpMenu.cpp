/*
 * Builds the Help menu and the rich-text key card behind its Keys item. The card is an HTML table
 * put together row by row: the steering keys come from the table through BoundKeys, while the
 * commands' keys are spelled out here and must be kept in step with the real shortcuts by hand.
 * Plain keys that double as commands drop out of the card when the table holds them. The card is
 * built anew each time Keys is chosen, so it shows the keys in force at that moment.
 */
#include "Shell/Window/HelpMenu.h"

#include "Shell/Window/BoundKeys.h"
#include "Platform/Field/GameViewHost.h"

#include <QCoreApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>

#ifndef ROCKFIELD_VERSION
#error "ROCKFIELD_VERSION is set by the build"
#endif

QString HelpMenu::keyCard(const KeyFilter::Table& table)
{
    const QString either = QCoreApplication::translate("HelpMenu", " or ");
    auto row = [](const QString& keys, const QString& what) {
        // Key names are escaped because a key such as < or & would otherwise be read as markup.
        // The two-argument arg() fills both places in one pass, so a percent sign in a key's name
        // cannot disturb the second.
        return QStringLiteral("<tr><td><b>%1</b></td><td>%2</td></tr>").arg(keys.toHtmlEscaped(), what);
    };
    // A key the player gave the game is the game's, and no longer does what it does by default.
    auto unlessBound = [&table](std::initializer_list<const char*> keys) {
        // With P bound to the game, { "P", "Pause" } comes back as { "Pause" }, and the row reads
        // "Ctrl+P, Pause". With both bound the list is empty and "Ctrl+P" stands alone.
        QStringList free;
        for (const char* key : keys) {
            QKeySequence sequence(QString::fromLatin1(key));
            // The table is looked up by bare key, so the modifiers are left off the parsed
            // sequence.
            if (!table.count(sequence[0].key()))
                free << QString::fromLatin1(key);
        }
        return free;
    };
    QString text = QStringLiteral("<table cellpadding='3'>");
    text += row(BoundKeys::names(table, BoundKeys::turnLeft(), either, false), QCoreApplication::translate("HelpMenu", "turn left"));
    text += row(BoundKeys::names(table, BoundKeys::turnRight(), either, false), QCoreApplication::translate("HelpMenu", "turn right"));
    text += row(BoundKeys::names(table, BoundKeys::thrust(), either, false), QCoreApplication::translate("HelpMenu", "thrust"));
    text += row(BoundKeys::names(table, BoundKeys::fire(), either, false),
        QCoreApplication::translate("HelpMenu", "fire (held, five shots; let go to fire again)"));
    text += row((QStringList { QStringLiteral("Ctrl+N") } + unlessBound({ "Return", "Enter" })).join(QStringLiteral(", ")),
        QCoreApplication::translate("HelpMenu", "new game (Return and Enter at the title and after a game over)"));
    text += row((QStringList { QStringLiteral("Ctrl+P") } + unlessBound({ "P", "Pause" })).join(QStringLiteral(", ")),
        QCoreApplication::translate("HelpMenu", "pause and resume"));
    // Esc and F1 have no second key to fall back on, so their whole row goes when the game has the
    // key.
    if (!table.count(Qt::Key_Escape))
        text += row(QStringLiteral("Esc"), QCoreApplication::translate("HelpMenu", "pause (first it leaves full screen or a replay)"));
    text += row(QStringLiteral("F11"), QCoreApplication::translate("HelpMenu", "full screen"));
    text += row(QStringLiteral("Ctrl+H"), QCoreApplication::translate("HelpMenu", "high scores"));
    if (!table.count(Qt::Key_F1))
        text += row(QStringLiteral("F1"), QCoreApplication::translate("HelpMenu", "these keys"));
    text += row(QStringLiteral("Ctrl+Q"), QCoreApplication::translate("HelpMenu", "quit"));
    text += QStringLiteral("</table>");
    text += QCoreApplication::translate("HelpMenu",
        "<p>Shoot the rocks apart: a large one breaks into medium ones, a medium one into small ones. "
        "Clearing the field brings the next level with one rock more. A new ship is shielded for a moment.</p>");
    return text;
}

void HelpMenu::add(QMainWindow* window, QMenuBar* menuBar, GameViewHost* host)
{
    QMenu* menu = menuBar->addMenu(QCoreApplication::translate("HelpMenu", "&Help"));
    QAction* keys = menu->addAction(QCoreApplication::translate("HelpMenu", "&Keys"));
    keys->setShortcut(QKeySequence(Qt::Key_F1));
    keys->setShortcutContext(Qt::WindowShortcut);
    // The action belongs to the menu and may outlive the field; the guarded pointer then turns
    // null and the card falls back to the default keys.
    QPointer<GameViewHost> field = host;
    QObject::connect(keys, &QAction::triggered, window, [window, field] {
        QMessageBox box(QMessageBox::NoIcon, QCoreApplication::translate("HelpMenu", "Rockfield Keys"),
            keyCard(field ? field->gameKeys() : KeyFilter::defaultTable()), QMessageBox::Close, window);
        box.setTextFormat(Qt::RichText);
        box.exec();
    });
    QAction* about = menu->addAction(QCoreApplication::translate("HelpMenu", "&About Rockfield"));
    QObject::connect(about, &QAction::triggered, window, [window] {
        QMessageBox::about(window, QCoreApplication::translate("HelpMenu", "About Rockfield"),
            QStringLiteral("<h3>Rockfield " ROCKFIELD_VERSION "</h3>"
                           "<p>Steer the ship through a field of drifting, spinning rocks and shoot them apart.</p>"
                           "<p>Pictures and sounds are made by the game's own code.</p>"
                           "<p>Licence: %1</p>")
                .arg(QStringLiteral(ROCKFIELD_LICENCE)));
    });
}
