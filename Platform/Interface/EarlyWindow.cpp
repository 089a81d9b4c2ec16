#include "Platform/Interface/EarlyWindow.h"

#include "Platform/Interface/InterfaceAllowList.h"

#include <QLayout>
#include <QMainWindow>
#include <QXmlStreamReader>

namespace {

// The window laid out with the system's usual fonts (DejaVu Sans at 9 points, 96 dots per
// inch): the field and the panel beside it, the menus above. Only a first guess, for a player
// with no saved place: a window laid out at another size takes it before its first picture.
constexpr QSize usualSize(844, 499);

// What the file says of its window, read before Qt's loader makes anything.
struct Plan {
    bool mainWindow = false;
    bool loadable = true;
    QString name;
    QString title;
    QSize size;
};

Plan planOf(const QByteArray& file)
{
    Plan plan;
    QXmlStreamReader xml(file);
    int depth = 0;
    int windowDepth = 0; // where the window's own element is, once met
    int hosts = 0;
    QString property; // the window's own property being read
    while (!xml.atEnd()) {
        QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) {
            if (depth == windowDepth + 1)
                property.clear();
            --depth;
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        ++depth;
        QStringView element = xml.name();
        if (element == QLatin1String("widget")) {
            QString className = xml.attributes().value(QLatin1String("class")).toString();
            plan.loadable = plan.loadable && InterfaceAllowList::allowsWidgetClass(className);
            hosts += className == QLatin1String("GameViewHost");
            if (!windowDepth) {
                windowDepth = depth;
                plan.mainWindow = className == QLatin1String("QMainWindow");
                plan.name = xml.attributes().value(QLatin1String("name")).toString();
            }
        } else if (element == QLatin1String("layout")) {
            plan.loadable = plan.loadable && InterfaceAllowList::allowsLayoutClass(xml.attributes().value(QLatin1String("class")).toString());
        } else if (element == QLatin1String("property") && windowDepth && depth == windowDepth + 1) {
            property = xml.attributes().value(QLatin1String("name")).toString();
        } else if (depth > windowDepth + 1 && property == QLatin1String("windowTitle") && element == QLatin1String("string")) {
            plan.title = xml.readElementText();
            --depth;
        } else if (property == QLatin1String("geometry") && (element == QLatin1String("width") || element == QLatin1String("height"))) {
            // The element's name is the reader's until the next token: looked at before reading on.
            bool width = element == QLatin1String("width");
            int value = xml.readElementText().toInt();
            --depth;
            if (width)
                plan.size.setWidth(value);
            else
                plan.size.setHeight(value);
        }
    }
    plan.loadable = plan.loadable && !xml.hasError() && hosts == 1;
    return plan;
}

}

bool EarlyWindow::show(const QByteArray& interfaceFile, const std::function<void(QMainWindow*)>& place)
{
    Plan plan = planOf(interfaceFile);
    if (!plan.mainWindow || !plan.loadable)
        return false;
    m_shown = true;
    m_window = std::make_unique<QMainWindow>();
    m_window->setObjectName(plan.name);
    m_window->setWindowTitle(plan.title);
    if (place)
        place(m_window.get());
    m_placed = m_window->testAttribute(Qt::WA_Resized) || m_window->testAttribute(Qt::WA_Moved) || m_window->windowState() != Qt::WindowNoState;
    if (plan.size.isValid())
        m_fileSize = plan.size;
    if (!m_placed)
        m_window->resize(m_fileSize.isValid() ? m_fileSize : usualSize);
    m_window->show();
    return true;
}

// What Qt does for a widget added to a layout in a shown window, at once instead of at the next
// event: a window shown at the end shows all of these with it.
void EarlyWindow::showPending(QWidget* window)
{
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        bool hiddenOnPurpose = widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide);
        if (!widget->isWindow() && !hiddenOnPurpose && !widget->isVisible() && widget->parentWidget()->isVisible())
            widget->show();
    }
}

void EarlyWindow::takeSize(QWidget* window) const
{
    if (!m_shown)
        return;
    // Inner layouts first: each sets the least size of the widget it lays out.
    QList<QLayout*> layouts = window->findChildren<QLayout*>();
    for (auto layout = layouts.rbegin(); layout != layouts.rend(); ++layout)
        (*layout)->activate();
    if (m_placed)
        return;
    QSize least = window->minimumSize().expandedTo(window->minimumSizeHint());
    QSize size = m_fileSize.isValid() ? m_fileSize.expandedTo(least) : least;
    if (size != window->size())
        window->resize(size);
}
