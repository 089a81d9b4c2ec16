#pragma once

#include <tuple>

class QImage;
class QPoint;

// The cache of the pictures' copies, each drawn once at a turn and scale in device pixels,
// with a memory budget (see TurnedPictures.h): least recently used first out, once the pixels
// held pass the budget, a copy drawn again getting a second round; but what the current
// painting pass has drawn stays, and so does the latest copy of each of the field's pictures.
// Only the pictures' drawing uses it.
namespace TurnedCopies {

// One copy: of which picture, which rectangle of it, and how it lies on the device's pixels
// (the linear part and the fraction of the translation, as steps of the mapping's grid).
struct Key {
    long long picture;
    std::tuple<double, double, double, double> from;
    std::tuple<long long, long long, long long, long long, long long, long long> mapping;
    bool operator==(const Key&) const = default;
};

// Whether the copy is held: then it comes to the front, drawn in this pass, and `pixels` and
// `offset` (of the pixels from the whole-pixel part of the translation) are set to it. Drawn
// as one of the field's pictures (`fieldPicture`), the copies of the others not drawn in this
// pass go.
bool find(const Key& key, bool fieldPicture, QImage& pixels, QPoint& offset);
// Keeps a copy just made for a key not held, letting the least used go past the budget.
void keep(const Key& key, bool fieldPicture, const QImage& pixels, const QPoint& offset);

// While copies are not kept, the same drawing again within a pass is made once a pass: what
// was drawn afresh in it.
bool findAfresh(const Key& key, QImage& pixels, QPoint& offset);
void keepAfresh(const Key& key, const QImage& pixels, const QPoint& offset);
void forgetAfresh();

// The budget for drawing at this ratio of device pixels to the painter's, and this many
// device pixels a point of the field: the last size drawn at.
void drawingAt(double ratio, double pixelsPerPoint);
long long bytes();
long long budget();

// A new painting pass begins.
void startPass();
// A field's picture that is gone: its copy may go too.
void forget(long long picture);

}
