/*
 * Puts the convention keys and the dialog pause on the main window, which owns both as their
 * QObject parent.
 */
#include "Shell/Conventions/ConventionsFeature.h"

#include "Shell/Conventions/ConventionKeys.h"
#include "Shell/Conventions/DialogPause.h"

#include <QMainWindow>

void ConventionsFeature::attach(const ShellHooks::MainWindowParts& parts, GamePhaseWatch* phase)
{
    if (!parts.host)
        return;
    new ConventionKeys(parts.window, parts.host, parts.interface, phase);
    new DialogPause(parts.window, parts.host, parts.interface, phase);
}
