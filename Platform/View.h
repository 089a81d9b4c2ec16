#pragma once

#include "Platform/Geometry.h"
#include "Platform/Object.h"

#include <cstdint>
#include <string>
#include <vector>

class Coder;
class NumberDisplay;
class GraphicsContext;
class View;

class KeyEvent {
public:
    explicit KeyEvent(uint16_t keyCode)
        : m_keyCode(keyCode)
    {
    }
    // The key's virtual code: 49 space, 123 left, 124 right, 126 up arrow.
    uint16_t keyCode() const { return m_keyCode; }

private:
    uint16_t m_keyCode;
};

// Where the redisplay requests of a window's top view go: the screen, or a test's record.
class DisplayHost {
public:
    virtual ~DisplayHost() = default;
    virtual void viewNeedsDisplayInRect(const Rect& rectInTopView) = 0;
};

// Holds a tree of views and the one that key events go to.
class Window {
public:
    View* firstResponder() const { return m_firstResponder; }
    // The current first responder is asked to give up the focus first; it may refuse.
    bool makeFirstResponder(View* responder);
    void sendKeyDown(const KeyEvent& event);
    void sendKeyUp(const KeyEvent& event);
    // A window forgets a first responder that is freed.
    void viewWillBeFreed(View* view);

private:
    View* m_firstResponder { nullptr }; // not owned
};

class View : public Object {
public:
    View();

    // This view, or none (and the object freed) when the view cannot be made.
    View* initWithFrame(const Rect& frame);
    // Decodes the frame ("frame") from an interface file; none when it cannot.
    virtual View* initWithCoder(Coder* aDecoder);

    Rect frame() const { return m_frame; }
    Rect bounds() const { return m_bounds; }
    void setFrameOrigin(const Point& origin);
    void setBoundsOrigin(const Point& origin);

    View* superview() const { return m_superview; }
    const std::vector<View*>& subviews() const { return m_subviews; }
    // The superview holds a reference to each subview; later subviews are drawn over earlier.
    void addSubview(View* view);
    void removeFromSuperview();

    void setNeedsDisplayInRect(const Rect& rect);
    void setNeedsDisplay();
    void setNeedsDisplay(bool flag);

    // Draws this view's own content; rect is the area being drawn, in its own coordinates.
    virtual void drawRect(const Rect& rect);
    // Draws the view and the subviews that meet the area (own coordinates) into the current
    // context, clipped to the area.
    void displayRect(const Rect& rect);

    virtual void keyDown(const KeyEvent& keyEvent);
    virtual void keyUp(const KeyEvent& keyEvent);
    virtual bool acceptsFirstResponder();
    virtual bool resignFirstResponder();
    Window* window() const;

    // The interface file connects displays and commands by name; false for an unknown name.
    virtual bool connectOutlet(const std::string& name, NumberDisplay* display);
    virtual bool respondsToAction(const std::string& action) const;
    // Carries the command out; false for a command the view does not know.
    virtual bool performAction(const std::string& action, Object* sender);

    // Set on the top view of a window by whatever shows it.
    void setWindow(Window* window) { m_window = window; }
    void setDisplayHost(DisplayHost* host) { m_host = host; }

    // Makes every view initialisation fail while set, so that tests can take the paths of
    // initialisers that give none.
    static void setInitialisationsFail(bool fail);
    // Lets the next `successes` view initialisations through and makes the one after fail, once.
    static void failOneInitialisationAfter(int successes);

protected:
    ~View() override;

    // The common ending of an initialiser that cannot go on.
    std::nullptr_t failInitialisation();

private:
    Rect m_frame;
    Rect m_bounds;
    View* m_superview { nullptr }; // not owned
    std::vector<View*> m_subviews; // each holds one retain
    Window* m_window { nullptr }; // not owned
    DisplayHost* m_host { nullptr }; // not owned
};

// Reads what an interface file says about one object.
class Coder {
public:
    virtual ~Coder() = default;
    virtual bool decodeRect(const std::string& key, Rect& rect) const = 0;
    // Empty when the file says nothing under the key.
    virtual std::string decodeString(const std::string& key) const = 0;
};
