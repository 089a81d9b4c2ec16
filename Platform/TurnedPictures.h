#pragma once

#include <memory>
#include <string>

class QImage;
class QPainter;
class QRectF;
class QSize;
class QTransform;

// The game's pictures, decoded from their files' bytes, and a cache with a memory budget of
// each picture as drawn once at a turn and scale it is asked for, in device pixels, so that a
// sprite drawn again at a turn seen before, or a picture with more pixels than the screen
// shows, costs a plain copy instead of a filtered draw. What is let go is made again when it
// is next drawn: a picture keeps its file's bytes, and a large one, once copied at the screen's
// size, is decoded again from them only when it is needed whole. Only Image and the painting
// context use it.
//
// Four parts: the pictures themselves, their pixels held and let go (TurnedPictures.cpp); the
// cache of the copies (TurnedCopies); drawing through the copies (TurnedDrawing.cpp); and the
// mapping of a picture onto the device's pixels that keys a copy (DeviceMapping).
namespace TurnedPictures {

class Picture {
public:
    ~Picture();
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    QSize size() const;
    int width() const { return m_width; }
    int height() const { return m_height; }
    // Its own for as long as the program runs: the key of its copies in the cache.
    long long id() const { return m_id; }
    // Whether its decoded pixels are held now, or were let go.
    bool holdsPixels() const;
    // A large picture lets its pixels go once it is copied whole, and when it has not been
    // drawn for a while (sprites keep theirs).
    bool isLarge() const;
    // Lets the decoded pixels go: drawn again, they are decoded again from the bytes.
    void letPixelsGo() const;
    // The painting pass that last asked for its pixels to draw.
    long long lastDrawn() const;

private:
    struct Held;
    Picture(std::string bytes, QImage decoded, long long id);
    friend std::shared_ptr<const Picture> picture(std::string bytes, QImage decoded);
    friend QImage pixels(const Picture& picture);
    friend QImage pixelsToLookAt(const Picture& picture);
    friend bool isOpaque(const Picture& picture);

    std::string m_bytes;
    int m_width;
    int m_height;
    long long m_id;
    // What is held of the pixels: decoded, let go and decoded again from the bytes while the
    // picture, shared as const by every image made from them, stays the same picture. Only
    // the picture's own functions above and its friends here change it.
    const std::unique_ptr<Held> m_held;
};

// The picture these bytes hold, to be shared by every image read from them (pictures are
// never changed); none if they are not a picture Qt can read.
std::shared_ptr<const Picture> picture(std::string bytes);

// What a picture's bytes decode to, on any thread (start-up decodes the title card while the
// window is built); null if they are not a picture Qt can read.
QImage decoded(const std::string& bytes);
// The picture of these bytes, given what decoded() made of them.
std::shared_ptr<const Picture> picture(std::string bytes, QImage decoded);

// The picture as decoded, premultiplied ARGB.
QImage pixels(const Picture& picture);
// The same pixels for a look that draws nothing: a picture that has let them go decodes them
// for the asker alone instead of holding them again (the backdrop, asked whether it hides the
// field at each new game, stayed whole beside its copy for the whole game).
QImage pixelsToLookAt(const Picture& picture);
// Whether every pixel is wholly opaque, so that the picture hides what it is drawn over:
// looked at once, from the pixels held then (the game view asks of each picture it shows, at
// every game over and new game, when the field's pictures have let their pixels go).
bool isOpaque(const Picture& picture);

// A new painting pass begins: what it draws is kept at least until the next.
void startPass();
// The painting pass now (how many have begun).
long long currentPass();

// Draws the `from` rectangle of `picture` as `toDevice` maps its pixels onto the painter's
// device pixels (the painter's combined transform: its widget's place in the window aside),
// with the painter's composition mode, opacity and clip: a copy of the picture drawn once
// that way, or the picture itself where it lands pixel for pixel or the mapping does not
// suit a copy.
void draw(QPainter& painter, const Picture& picture, const QRectF& from, const QTransform& toDevice, const QRectF& into);

// Whether pictures are drawn through copies (the default) or always directly: tests compare
// the two, which must give the same pixels.
void setCopying(bool copying);

// The bytes of pixels the cache holds now, and what it may hold: more while drawing for a
// denser screen or a field drawn larger (for tests and benchmarks). Counted as Qt counts
// them (qsizetype).
long long cachedBytes();
long long budgetBytes();
// How many times, so far, a picture that had let its pixels go decoded them again.
long long decodedAgain();

}
