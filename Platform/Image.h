#pragma once

#include "Platform/Geometry.h"
#include "Platform/Graphics.h"
#include "Platform/Object.h"

#include <memory>
#include <string>

class QImage;
namespace TurnedPictures {
class Picture;
}

class Image : public Object {
public:
    Image();

    // The shared image of that name among the program's resources, or none. The image stays
    // held by the program: callers that keep it take a reference of their own.
    static Image* imageNamed(const std::string& name);
    // Lets tests that change the resource folder look the named images up afresh; what was
    // decoded ahead and not taken goes too (waited for first).
    static void forgetNamedImages();
    // Starts reading and decoding the named image on a thread of its own: start-up decodes the
    // title card while the window is built and shown. An image made from that file meanwhile
    // takes the picture when it is first measured or drawn, waiting for it if need be (and
    // draws nothing, measuring 0 by 0, if the file turned out unreadable). Only ever called on
    // the main thread, as every image is.
    static void decodeAhead(const std::string& name);

    // This image, read from the file; none (and the object freed) if it cannot be read.
    Image* initWithContentsOfFile(const std::string& path);

    Size size() const;
    // Draws the source rectangle of the image (y up) scaled into the destination rectangle
    // of the current context; fraction scales the image's alpha.
    void drawInRect(const Rect& destination, const Rect& source, CompositingOperation operation, float fraction) const;

    // The pixels, decoded.
    QImage qImage() const;
    // Whether it hides whatever it is drawn over (every pixel wholly opaque); no pixels are
    // decoded or kept to answer it again.
    bool isOpaque() const;

protected:
    ~Image() override;

private:
    // The picture, once taken from a decode ahead if it came from one.
    const TurnedPictures::Picture* picture() const;

    mutable std::shared_ptr<const TurnedPictures::Picture> m_picture;
    mutable std::string m_decodingAhead; // its file, until the picture is taken
};
