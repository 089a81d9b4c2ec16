#pragma once

#include "Platform/Image.h"
#include "Platform/View.h"

// A view that draws a picture, scaled to its bounds, behind its subviews.
class ImageView : public View {
public:
    // Also decodes the picture's name ("image"), when the file gives one.
    ImageView* initWithCoder(Coder* aDecoder) override;

    Image* image() const { return m_image.get(); }
    void setImage(Image* image);

    void drawRect(const Rect& rect) override;

private:
    Ref<Image> m_image;
};
