/*
 * Decoding and callers both go through setImage, which asks for a redraw only when the picture
 * changes; drawRect then stretches the whole picture over the bounds.
 */
#include "Platform/ImageView.h"

ImageView* ImageView::initWithCoder(Coder* aDecoder)
{
    if (!View::initWithCoder(aDecoder))
        return nullptr;
    std::string imageName = aDecoder->decodeString("image");
    if (!imageName.empty())
        setImage(Image::imageNamed(imageName));
    return this;
}

void ImageView::setImage(Image* image)
{
    if (m_image == image)
        return;
    m_image = image;
    setNeedsDisplay();
}

void ImageView::drawRect(const Rect&)
{
    if (!m_image)
        return;
    // Measuring waits for a picture still decoding ahead.
    Size size = m_image->size();
    m_image->drawInRect(bounds(), Rect(0, 0, size.width, size.height), CompositeSourceOver, 1.0f);
}
