#pragma once

#include "Shell/Replay/ReplayFeature.h"
#include "Platform/Start/ShellHooks.h"

#include <QPointer>

class Preferences;

// The shell around the game, made and connected in one place: the command-line options, the
// window's place, and every feature attached to the main window in order, each handed what
// it uses. The program's entry hands it to ApplicationMain.
class ShellWiring : public ShellHooks::Program {
public:
    ShellWiring();

    const std::vector<ShellHooks::Option>& options() const override { return m_options; }
    void placeWindow(QMainWindow* window) override;
    void attach(const ShellHooks::MainWindowParts& parts) override;

private:
    ReplayFeature m_replays;
    std::vector<ShellHooks::Option> m_options;
    QPointer<Preferences> m_placed; // read when the window was placed, the window's
};
