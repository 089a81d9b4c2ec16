// The window's own part of the shell, attached to the main window first: the field keeps the
// keyboard, the game's state is shown (title, Resume, signs, panel), the panel's look, the
// View menu and the effects over the field it switches, and the title's key card with the keys
// bound; the Help menu comes last, after every other feature's menus.
#include "FieldEffects.h"
#include "FocusKeeper.h"
#include "GameViewHost.h"
#include "HelpMenu.h"
#include "Panel.h"
#include "ShellHooks.h"
#include "StateIndicators.h"
#include "TitleKeyCard.h"
#include "ViewMenu.h"

#include <QMainWindow>

namespace {

const bool window = ShellHooks::addWindowFeature(ShellHooks::order::window, [](const ShellHooks::MainWindowParts& parts) {
    new FocusKeeper(parts.window, parts.host);
    Panel::applyLook(parts.window);
    new StateIndicators(parts.window, parts.host, parts.interface);
    auto* view = new ViewMenu(parts.window, parts.menuBar, parts.host);
    auto* effects = new FieldEffects(parts.host, parts.window);
    effects->setEnabled(view->effects());
    QObject::connect(view, &ViewMenu::effectsChanged, effects, &FieldEffects::setEnabled);
    new TitleKeyCard(parts.host, parts.window);
});

const bool help = ShellHooks::addWindowFeature(ShellHooks::order::help, [](const ShellHooks::MainWindowParts& parts) {
    HelpMenu::add(parts.window, parts.menuBar, parts.host);
});

}
