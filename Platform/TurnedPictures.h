#pragma once

#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QTransform>

// Pictures drawn once at each turn and scale they are asked for, in device pixels, so that a
// sprite drawn again at a turn seen before, or a picture with more pixels than the screen
// shows, costs a plain copy instead of a filtered draw. Only Image uses it.
namespace TurnedPictures {

// Draws the `from` rectangle of `picture` as `toDevice` maps its pixels onto the painter's
// device pixels (the painter's combined transform: its widget's place in the window aside),
// with the painter's composition mode, opacity and clip. False when the mapping does not suit
// a copy (then the caller draws directly).
bool draw(QPainter& painter, const QImage& picture, const QRectF& from, const QTransform& toDevice);

}
