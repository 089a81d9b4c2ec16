#include "Shell/Program/ShellWiring.h"

#include "Shell/Conventions/ConventionsFeature.h"
#include "Shell/Window/FieldSigns.h"
#include "Shell/Window/HelpMenu.h"
#include "Shell/Settings/Preferences.h"
#include "Shell/Scores/ScoresFeature.h"
#include "Shell/Settings/SettingsFeature.h"
#include "Shell/Window/WindowFeature.h"
#include "Shell/Replay/WindowReplays.h"

#include <QMainWindow>
#include <QMenu>

ShellWiring::ShellWiring()
    : m_options(m_replays.options())
{
}

void ShellWiring::placeWindow(QMainWindow* window)
{
    m_placed = SettingsFeature::place(window);
}

// The menus stand in the order they are attached: Game (the interface file's), View, Sound,
// then Scores when the file has no Game menu, and Help last.
void ShellWiring::attach(const ShellHooks::MainWindowParts& parts)
{
    // The interface file's own parts, by the names the file gives them.
    auto* gameMenu = parts.window->findChild<QMenu*>(QStringLiteral("gameMenu"));
    auto* panel = parts.window->findChild<QWidget*>(QStringLiteral("panel"));
    // Settings read for a window that was not this one's are read again.
    Preferences* placed = m_placed && m_placed->parent() == parts.window ? m_placed.data() : nullptr;

    // The field's one set of signs, on which the window's part shows the game's state.
    FieldSigns* signs = parts.host ? new FieldSigns(parts.host) : nullptr;

    WindowFeature window = WindowFeature::attach(parts, signs);
    ConventionsFeature::attach(parts, window.phase);
    SettingsFeature::attach(parts, { placed, gameMenu, window.viewMenu, window.phase });
    WindowReplays* replays = m_replays.attach(parts, window.phase);
    ScoresFeature::attach(parts, { gameMenu, panel, window.phase, replays });
    HelpMenu::add(parts.window, parts.menuBar, parts.host);
}
