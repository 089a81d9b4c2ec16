#include "WindowFeature.h"

#include "FieldSigns.h"
#include "FocusKeeper.h"
#include "GamePhaseWatch.h"
#include "GameViewHost.h"
#include "Panel.h"
#include "StateIndicators.h"
#include "TitleKeyCard.h"
#include "ViewMenu.h"

#include <QMainWindow>

WindowFeature WindowFeature::attach(const ShellHooks::MainWindowParts& parts)
{
    new FocusKeeper(parts.window, parts.host);
    Panel::applyLook(parts.window);
    auto* phase = new GamePhaseWatch(parts.window, parts.host, parts.interface);
    new StateIndicators(parts.window, parts.host, phase);
    auto* viewMenu = new ViewMenu(parts.window, parts.menuBar, parts.host);
    FieldSigns::of(parts.host).setBeneath(new TitleKeyCard(parts.host));
    return { phase, viewMenu };
}
