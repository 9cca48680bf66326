#pragma once

#include "core/types/TCFString.h"
#include "views/graphics/CGContext.h"

#include <QVariant>

#include <optional>

class QWidget;

// Skin pictures of the controls by the ".png" name the views ask for: our drawing of that name
// (".svg"), which stays sharp on dense screens, else the picture itself.
TCGImage GetControlSkin(const char* pngName);

// Draws an image into a rectangle of the context, stretched, at an alpha.
void DrawImageInRect(CGContext* context, const TCGImage& image, const QRectF& rect, double alpha = 1.0);

// A control property of a view from a nib: the widget's dynamic property "<creator>.<tag>", as in
// "Marv.FCOL". Nothing when the nib does not give it.
std::optional<QVariant> GetControlProperty(const QWidget* view, const char* creator, const char* tag);
