#pragma once

#include <QString>

// What the main interface file may make: the classes the window is built of, and nothing
// else. The file is data, so a class that is not here (a Qt Designer plugin, a web or script
// view, a file browser) is never made and the file is refused. When you add a widget or a
// layout class to MainWindow.ui, add it here too.
namespace InterfaceAllowList {

bool allowsWidgetClass(const QString& className);
bool allowsLayoutClass(const QString& className);

}
