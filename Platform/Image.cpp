#include "Platform/Image.h"

#include "Platform/Bundle.h"
#include "Platform/DecodingAhead.h"
#include "Platform/ImageCaches.h"
#include "Platform/TurnedPictures.h"

#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QTransform>

Image::Image() = default;
Image::~Image() = default;

Image* Image::imageNamed(const std::string& name)
{
    if (std::optional<Image*> known = ImageCaches::named(name))
        return *known;
    std::string path = Bundle::mainBundle()->pathForResource(name, "");
    Image* image = path.empty() ? nullptr : (new Image)->initWithContentsOfFile(path);
    ImageCaches::keepNamed(name, image);
    return image;
}

void Image::forgetNamedImages()
{
    ImageCaches::forgetNamed();
    DecodingAhead::forget();
}

void Image::decodeAhead(const std::string& name)
{
    std::string path = Bundle::mainBundle()->pathForResource(name, "");
    if (path.empty())
        return;
    DecodingAhead::start(path);
}

Image* Image::initWithContentsOfFile(const std::string& path)
{
    // A picture still decoding ahead is waited for when it is first measured or drawn: the
    // window can be shown meanwhile.
    if (!path.empty() && DecodingAhead::isDecoding(path)) {
        m_decodingAhead = path;
        return this;
    }
    m_picture = path.empty() ? nullptr : ImageCaches::decodedPicture(path);
    if (!m_picture) {
        release();
        return nullptr;
    }
    return this;
}

const TurnedPictures::Picture* Image::picture() const
{
    if (!m_decodingAhead.empty()) {
        m_picture = ImageCaches::decodedPicture(m_decodingAhead);
        m_decodingAhead.clear();
    }
    return m_picture.get();
}

Size Image::size() const
{
    const TurnedPictures::Picture* shown = picture();
    if (!shown)
        return { 0, 0 };
    return { static_cast<float>(shown->width()), static_cast<float>(shown->height()) };
}

QImage Image::qImage() const
{
    const TurnedPictures::Picture* shown = picture();
    return shown ? TurnedPictures::pixelsToLookAt(*shown) : QImage();
}

bool Image::isOpaque() const
{
    const TurnedPictures::Picture* shown = picture();
    return shown && TurnedPictures::isOpaque(*shown);
}

void Image::drawInRect(const Rect& destination, const Rect& source, CompositingOperation operation, float fraction) const
{
    GraphicsContext* context = GraphicsContext::current();
    const TurnedPictures::Picture* shown = context ? picture() : nullptr;
    if (!shown)
        return;
    QPainter& painter = context->painter();
    painter.save();
    switch (operation) {
    case CompositeCopy:
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        break;
    case CompositeSourceAtop:
        // Over an opaque surface source-atop is source-over, which Qt does much faster.
        painter.setCompositionMode(context->surface() == GraphicsContext::Surface::Opaque ? QPainter::CompositionMode_SourceOver
                                                                                          : QPainter::CompositionMode_SourceAtop);
        break;
    case CompositeSourceOver:
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        break;
    }
    // Each change of the painter's state costs Qt a recomputation: only what differs is set.
    if (fraction != 1.0f)
        painter.setOpacity(painter.opacity() * fraction);
    // Smoothing filters the turned picture; antialiasing its rectangle's edges would only
    // soften the transparent border, and sends every turned draw through a slower path.
    if (!painter.testRenderHint(QPainter::SmoothPixmapTransform))
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (painter.testRenderHint(QPainter::Antialiasing))
        painter.setRenderHint(QPainter::Antialiasing, false);
    // The context is y-up, the image's rows run downwards: flip about the destination so the
    // picture comes out upright.
    painter.translate(destination.origin.x, destination.origin.y + destination.size.height);
    painter.scale(1, -1);
    float imageHeight = static_cast<float>(shown->height());
    QRectF from(source.origin.x, imageHeight - source.origin.y - source.size.height, source.size.width, source.size.height);
    QRectF into(0, 0, destination.size.width, destination.size.height);
    if (from.width() > 0 && from.height() > 0) {
        QTransform pictureToDevice = QTransform::fromTranslate(-from.x(), -from.y())
            * QTransform::fromScale(into.width() / from.width(), into.height() / from.height()) * painter.combinedTransform();
        TurnedPictures::draw(painter, *shown, from, pictureToDevice, into);
    } else {
        painter.drawImage(into, TurnedPictures::pixels(*shown), from);
    }
    painter.restore();
}
