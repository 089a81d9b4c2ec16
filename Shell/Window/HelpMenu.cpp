/*
 * Adds the Help menu with its two entries, each of which opens a message box over the main window.
 * The key card is a fixed HTML table that the Keys box shows as it is; the About box puts the
 * build's version and licence into its text.
 */
#include "HelpMenu.h"

#include <QCoreApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>

#ifndef ROCKFIELD_VERSION
#error "ROCKFIELD_VERSION is set by the build"
#endif

// The table is written by hand, not read from the menus' actions, so a shortcut changed elsewhere
// has to be changed here too. The text is read as Latin-1, so keep to characters of that set.
const char* HelpMenu::keyCard()
{
    return "<table cellpadding='3'>"
           "<tr><td><b>Left arrow</b></td><td>turn left</td></tr>"
           "<tr><td><b>Right arrow</b></td><td>turn right</td></tr>"
           "<tr><td><b>Up arrow</b></td><td>thrust</td></tr>"
           "<tr><td><b>Space</b></td><td>fire</td></tr>"
           "<tr><td><b>Ctrl+N</b></td><td>new game</td></tr>"
           "<tr><td><b>Ctrl+P</b></td><td>pause and resume</td></tr>"
           "<tr><td><b>F11</b></td><td>full screen (Esc leaves it)</td></tr>"
           "<tr><td><b>Ctrl+Q</b></td><td>quit</td></tr>"
           "</table>"
           "<p>Shoot the rocks apart: a large one breaks into medium ones, a medium one into small ones. "
           "Clearing the field brings the next level with one rock more. A new ship is shielded for a moment.</p>";
}

void HelpMenu::add(QMainWindow* window, QMenuBar* menuBar)
{
    QMenu* menu = menuBar->addMenu(QCoreApplication::translate("HelpMenu", "&Help"));
    QAction* keys = menu->addAction(QCoreApplication::translate("HelpMenu", "&Keys"));
    QObject::connect(keys, &QAction::triggered, window, [window] {
        QMessageBox box(QMessageBox::NoIcon, QCoreApplication::translate("HelpMenu", "Rockfield Keys"), QString::fromLatin1(keyCard()),
            QMessageBox::Close, window);
        box.setTextFormat(Qt::RichText);
        // exec() waits until the box is closed, so the box can live on the stack.
        box.exec();
    });
    QAction* about = menu->addAction(QCoreApplication::translate("HelpMenu", "&About Rockfield"));
    QObject::connect(about, &QAction::triggered, window, [window] {
        // The version is joined to the literals around it at compile time, so the build must
        // define it as a quoted string.
        QMessageBox::about(window, QCoreApplication::translate("HelpMenu", "About Rockfield"),
            QStringLiteral("<h3>Rockfield " ROCKFIELD_VERSION "</h3>"
                           "<p>Steer the ship through a field of drifting, spinning rocks and shoot them apart.</p>"
                           "<p>Pictures and sounds are made by the game's own code.</p>"
                           "<p>Licence: %1</p>")
                .arg(QStringLiteral(ROCKFIELD_LICENCE)));
    });
}
