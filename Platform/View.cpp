/*
 * Keeps a tree of views, draws it from the top down and passes redisplay requests from the bottom
 * up. A request climbs through the superviews, shifted into each one's coordinates, until the top
 * view hands it to its host; displayRect goes the other way, narrowing the area for each subview.
 * Superviews own their subviews by reference count, while the links upward and the window's first
 * responder are plain pointers.
 */
#include "Platform/View.h"

#include "Platform/EventObserver.h"
#include "Platform/Graphics.h"

#include <algorithm>

namespace {
bool s_initialisationsFail = false;
int s_initialisationsBeforeFailure = -1;

bool initialisationFails()
{
    // Counts down one per call: set to 2, it lets two calls through, fails the third and rests at
    // -1, which means no countdown.
    if (s_initialisationsBeforeFailure >= 0 && s_initialisationsBeforeFailure-- == 0)
        return true;
    return s_initialisationsFail;
}
}

bool Window::makeFirstResponder(View* responder)
{
    if (m_firstResponder == responder)
        return true;
    if (m_firstResponder && !m_firstResponder->resignFirstResponder())
        return false;
    m_firstResponder = responder;
    return true;
}

void Window::sendKeyDown(const KeyEvent& event)
{
    if (!m_firstResponder)
        return;
    m_firstResponder->keyDown(event);
    Events::keyDelivered(event.keyCode(), true);
}

void Window::sendKeyUp(const KeyEvent& event)
{
    if (!m_firstResponder)
        return;
    m_firstResponder->keyUp(event);
    Events::keyDelivered(event.keyCode(), false);
}

void Window::viewWillBeFreed(View* view)
{
    if (m_firstResponder == view)
        m_firstResponder = nullptr;
}

View::View() = default;

View::~View()
{
    if (Window* owner = window())
        owner->viewWillBeFreed(this);
    // A subview retained elsewhere outlives this view, so its link upward is cleared before the
    // release.
    for (View* subview : m_subviews) {
        subview->m_superview = nullptr;
        subview->release();
    }
}

void View::setInitialisationsFail(bool fail)
{
    s_initialisationsFail = fail;
    s_initialisationsBeforeFailure = -1;
}

void View::failOneInitialisationAfter(int successes)
{
    s_initialisationsBeforeFailure = successes;
}

std::nullptr_t View::failInitialisation()
{
    // Gives up the caller's reference, so an initialiser's caller must go on with the returned
    // pointer, not the one it called on.
    release();
    return nullptr;
}

View* View::initWithFrame(const Rect& frame)
{
    if (initialisationFails())
        return failInitialisation();
    m_frame = frame;
    m_bounds = Rect({ 0, 0 }, frame.size);
    return this;
}

View* View::initWithCoder(Coder* aDecoder)
{
    Rect frame;
    // Failing here leaves the countdown untouched, since only initWithFrame takes a step of it.
    if (!aDecoder || !aDecoder->decodeRect("frame", frame))
        return failInitialisation();
    return initWithFrame(frame);
}

void View::setFrameOrigin(const Point& origin)
{
    m_frame.origin = origin;
}

void View::setBoundsOrigin(const Point& origin)
{
    m_bounds.origin = origin;
}

void View::addSubview(View* view)
{
    if (!view)
        return;
    // Retained first, because the old superview may hold the last reference and removal releases
    // it. This retain then becomes the new superview's own.
    view->retain();
    view->removeFromSuperview();
    view->m_superview = this;
    m_subviews.push_back(view);
    view->setNeedsDisplay();
}

void View::removeFromSuperview()
{
    View* superview = m_superview;
    if (!superview)
        return;
    // Asked while the link still stands, as the request travels through the superview.
    superview->setNeedsDisplayInRect(m_frame);
    auto& siblings = superview->m_subviews;
    siblings.erase(std::find(siblings.begin(), siblings.end(), this));
    m_superview = nullptr;
    // Comes last: it may free this view.
    release();
}

void View::setNeedsDisplayInRect(const Rect& rect)
{
    if (m_superview) {
        // With the frame at (10, 20) and the bounds origin at (0, 5), a rect at (3, 7) becomes
        // (13, 22) in the superview.
        m_superview->setNeedsDisplayInRect(rect.offsetBy(m_frame.origin.x - m_bounds.origin.x, m_frame.origin.y - m_bounds.origin.y));
        return;
    }
    if (m_host)
        m_host->viewNeedsDisplayInRect(rect.offsetBy(-m_bounds.origin.x, -m_bounds.origin.y));
}

void View::setNeedsDisplay()
{
    setNeedsDisplayInRect(m_bounds);
}

void View::setNeedsDisplay(bool flag)
{
    if (flag)
        setNeedsDisplay();
}

void View::drawRect(const Rect&)
{
}

void View::displayRect(const Rect& rect)
{
    GraphicsContext* context = GraphicsContext::current();
    if (!context)
        return;
    Rect area = rect.intersection(m_bounds);
    if (area.isEmpty())
        return;

    // A view is always drawn whole and clipped to the area, so that what it derives from its
    // draw rectangle (the ship's shield ring) never changes shape with the area redrawn.
    context->saveGraphicsState();
    context->clipToRect(area);
    Color::whiteColor().set();
    drawRect(m_bounds);
    context->restoreGraphicsState();

    for (View* subview : m_subviews) {
        Rect subframe = subview->m_frame;
        if (!subframe.intersects(area))
            continue;
        context->saveGraphicsState();
        context->translate(subframe.origin.x - subview->m_bounds.origin.x, subframe.origin.y - subview->m_bounds.origin.y);
        // Undoes the translation above: for a frame at (10, 20) with zero bounds origin, an area
        // at (12, 25) becomes (2, 5).
        Rect subarea = area.offsetBy(subview->m_bounds.origin.x - subframe.origin.x, subview->m_bounds.origin.y - subframe.origin.y);
        subview->displayRect(subarea);
        context->restoreGraphicsState();
    }
}

void View::keyDown(const KeyEvent&)
{
}

void View::keyUp(const KeyEvent&)
{
}

bool View::acceptsFirstResponder()
{
    return false;
}

bool View::resignFirstResponder()
{
    return true;
}

Window* View::window() const
{
    const View* top = this;
    while (top->m_superview)
        top = top->m_superview;
    // Only the top view's window counts; one set lower down is ignored.
    return top->m_window;
}

bool View::connectOutlet(const std::string&, NumberDisplay*)
{
    return false;
}

bool View::respondsToAction(const std::string&) const
{
    return false;
}

bool View::performAction(const std::string&, Object*)
{
    return false;
}
