// The window of a gallery page, on the light or the dark palette.
#pragma once

#include "support/ui/GallerySupport.h"

#include <memory>

namespace gallery {

inline std::unique_ptr<QWidget> PageWindow(bool darkMode, int width, int height)
{
    auto window = std::make_unique<QWidget>();
    window->setPalette(Palette(darkMode));
    window->setAutoFillBackground(true);
    window->resize(width, height);
    return window;
}

}  // namespace gallery
