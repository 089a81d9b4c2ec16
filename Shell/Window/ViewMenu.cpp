#include "Shell/Window/ViewMenu.h"

#include "Shell/Window/FullScreenSupport.h"
#include "Platform/Field/GameViewHost.h"

#include <QAction>
#include <QEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>

ViewMenu::ViewMenu(QMainWindow* window, QMenuBar* menuBar, GameViewHost* host)
    : QObject(window)
    , m_window(window)
    , m_host(host)
{
    setObjectName(QStringLiteral("viewMenu"));
    QMenu* menu = menuBar->addMenu(tr("&View"));
    m_fullScreen = menu->addAction(tr("&Full Screen"));
    m_fullScreen->setCheckable(true);
    m_fullScreen->setShortcut(QKeySequence(Qt::Key_F11));
    m_fullScreen->setShortcutContext(Qt::WindowShortcut);
    // Also there while the menu bar is hidden in full screen.
    window->addAction(m_fullScreen);
    connect(m_fullScreen, &QAction::triggered, this, &ViewMenu::setFullScreen);

    m_leaveFullScreen = new QAction(tr("Leave Full Screen"), window);
    m_leaveFullScreen->setShortcut(QKeySequence(Qt::Key_Escape));
    m_leaveFullScreen->setEnabled(false);
    window->addAction(m_leaveFullScreen);
    connect(m_leaveFullScreen, &QAction::triggered, this, [this] { setFullScreen(false); });

    m_pixelExact = menu->addAction(tr("&Pixel-Exact Scaling"));
    m_pixelExact->setCheckable(true);
    m_pixelExact->setChecked(host->wholeNumberScaling());
    connect(m_pixelExact, &QAction::toggled, this, &ViewMenu::setPixelExact);

    m_effects = menu->addAction(tr("&Effects"));
    m_effects->setCheckable(true);
    m_effects->setChecked(true);
    connect(m_effects, &QAction::toggled, this, [this](bool shown) { emit effectsChanged(shown); });

    window->installEventFilter(this);
}

bool ViewMenu::isFullScreen() const
{
    return m_window && (m_window->isFullScreen() || m_coveringScreen);
}

void ViewMenu::setFullScreen(bool fullScreen)
{
    if (!m_window || fullScreen == isFullScreen())
        return;
    if (!FullScreenSupport::windowSystemDoesIt()) {
        coverScreen(fullScreen);
        return;
    }
    if (fullScreen)
        m_window->setWindowState(m_window->windowState() | Qt::WindowFullScreen);
    else
        m_window->setWindowState(m_window->windowState() & ~Qt::WindowFullScreen);
    // Checked once the window is full screen, as the window manager may answer later.
    m_fullScreen->setChecked(isFullScreen());
}

// With no window manager to do it, the window takes the whole screen itself, and gives it
// back at the place and size it had.
void ViewMenu::coverScreen(bool cover)
{
    if (cover) {
        QScreen* screen = m_window->screen();
        if (!screen)
            return;
        m_normalGeometry = m_window->geometry();
        m_coveringScreen = true;
        followFullScreen(true);
        m_window->setGeometry(screen->geometry());
    } else {
        m_coveringScreen = false;
        followFullScreen(false);
        m_window->setGeometry(m_normalGeometry);
    }
}

bool ViewMenu::pixelExact() const
{
    return m_host && m_host->wholeNumberScaling();
}

void ViewMenu::setPixelExact(bool pixelExact)
{
    if (!m_host || m_host->wholeNumberScaling() == pixelExact)
        return;
    m_host->setWholeNumberScaling(pixelExact);
    m_pixelExact->setChecked(pixelExact);
    emit pixelExactChanged(pixelExact);
}

bool ViewMenu::effects() const
{
    return m_effects->isChecked();
}

void ViewMenu::setEffects(bool shown)
{
    m_effects->setChecked(shown);
}

void ViewMenu::keepShortcuts(QWidget* menus)
{
    for (QAction* action : menus->actions()) {
        if (QMenu* menu = action->menu())
            keepShortcuts(menu);
        else if (!action->shortcut().isEmpty() && !m_window->actions().contains(action))
            m_window->addAction(action);
    }
}

// The window system may change the window's state too (its own full-screen key): the menu
// follows what the window is. The type is asked first: the window also reports its children
// going while it is being destroyed, when it is a QMainWindow no more.
bool ViewMenu::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::WindowStateChange && watched == m_window)
        followFullScreen(isFullScreen());
    return QObject::eventFilter(watched, event);
}

void ViewMenu::followFullScreen(bool fullScreen)
{
    if (fullScreen == m_wasFullScreen)
        return;
    m_wasFullScreen = fullScreen;
    m_leaveFullScreen->setEnabled(fullScreen);
    m_fullScreen->setChecked(fullScreen);
    auto* mainWindow = qobject_cast<QMainWindow*>(m_window.data());
    if (QMenuBar* bar = mainWindow ? mainWindow->menuBar() : nullptr) {
        // A hidden menu bar's shortcuts are off: the window takes them over.
        if (fullScreen)
            keepShortcuts(bar);
        bar->setVisible(!fullScreen);
    }
    emit fullScreenChanged(fullScreen);
}
