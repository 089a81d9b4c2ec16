#include "ConventionsFeature.h"

#include "ConventionKeys.h"
#include "DialogPause.h"

#include <QMainWindow>

void ConventionsFeature::attach(const ShellHooks::MainWindowParts& parts)
{
    if (!parts.host)
        return;
    new ConventionKeys(parts.window, parts.host, parts.interface);
    new DialogPause(parts.window, parts.host, parts.interface);
}
