/*
 * Wires the window's helpers together in one pass: the phase watch is handed to the indicators,
 * and the View menu's Effects choice switches the field effects.
 */
#include "Shell/Window/WindowFeature.h"

#include "Shell/Effects/FieldEffects.h"
#include "Shell/Window/FocusKeeper.h"
#include "Shell/Window/GamePhaseWatch.h"
#include "Platform/Field/GameViewHost.h"
#include "Shell/Window/Panel.h"
#include "Shell/Window/StateIndicators.h"
#include "Shell/Window/TitleKeyCard.h"
#include "Shell/Window/ViewMenu.h"

#include <QMainWindow>

WindowFeature WindowFeature::attach(const ShellHooks::MainWindowParts& parts, FieldSigns* signs)
{
    new FocusKeeper(parts.window, parts.host);
    Panel::applyLook(parts.window);
    auto* phase = new GamePhaseWatch(parts.window, parts.host, parts.interface);
    new StateIndicators(parts.window, parts.host, phase, signs);
    auto* viewMenu = new ViewMenu(parts.window, parts.menuBar, parts.host);
    auto* effects = new FieldEffects(parts.host, parts.window);
    // The signal tells only of later changes, so the menu's starting choice is copied over here.
    effects->setEnabled(viewMenu->effects());
    QObject::connect(viewMenu, &ViewMenu::effectsChanged, effects, &FieldEffects::setEnabled);
    // Needs the title picture still on the field, as the card takes the present one for it.
    new TitleKeyCard(parts.host, parts.window);
    return { phase, viewMenu };
}
