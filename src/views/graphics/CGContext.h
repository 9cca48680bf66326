#pragma once

#include "core/graphics/TCGImage.h"
#include "views/graphics/Colors.h"
#include "views/graphics/Geometry.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <memory>
#include <vector>

// The context views draw with: a painter, the path being built, and layers pushed over it. Drawing
// goes to the top layer's painter; a layer is composited onto the one below when it is popped.
class CGContext {
public:
    explicit CGContext(QPainter& painter) : fBase(&painter) {}
    ~CGContext();
    CGContext(const CGContext&) = delete;
    CGContext& operator=(const CGContext&) = delete;

    QPainter& Painter() const;
    QPainterPath& Path() { return fPath; }
    void BeginPath() { fPath = QPainterPath(); }
    // Fill and stroke use up the path, as a path is used up once drawn.
    void FillPath(const QBrush& brush);
    void StrokePath(const QPen& pen);
    void SaveGState() { Painter().save(); }
    void RestoreGState() { Painter().restore(); }

    // A transparent layer the size of the base painter's device; drawing that follows lands on it.
    void PushLayer();
    // The layer, and with a shadow colour its blurred, offset, tinted silhouette under it, onto the
    // painter below.
    void PopLayer(QPointF shadowOffset = {}, double blur = 0, QColor shadow = QColor());

private:
    struct Layer {
        std::unique_ptr<QImage> image;
        std::unique_ptr<QPainter> painter;
    };
    QPainter* fBase = nullptr;
    std::vector<Layer> fLayers;
    QPainterPath fPath;
};

// Mirrors the context top to bottom over `rect` for the scope: a top-left origin becomes bottom-left
// and the reverse.
class StCGContextTwister {
public:
    StCGContextTwister(CGContext* context, const CGRect& rect);
    ~StCGContextTwister();
    StCGContextTwister(const StCGContextTwister&) = delete;
    StCGContextTwister& operator=(const StCGContextTwister&) = delete;

private:
    CGContext* fContext = nullptr;
};

// What is drawn in the scope casts a shadow. A blur of exactly -1 is as large as the offset.
class StDrawWithShadow {
public:
    StDrawWithShadow(CGContext* context, CGSize offset, float blur, const TCGColor& colour);
    ~StDrawWithShadow();
    StDrawWithShadow(const StDrawWithShadow&) = delete;
    StDrawWithShadow& operator=(const StDrawWithShadow&) = delete;
    float Blur() const { return fBlur; }

private:
    CGContext* fContext = nullptr;
    CGSize fOffset;
    float fBlur = 0;
    QColor fColour;
};

// An offscreen premultiplied ARGB bitmap, transparent at first, that yields an image.
class StCGBitmapContext {
public:
    // Throws 'nilP' when the pixels cannot be had; nothing stays allocated then.
    StCGBitmapContext(uint32_t width, uint32_t height);
    virtual ~StCGBitmapContext();
    StCGBitmapContext(const StCGBitmapContext&) = delete;
    StCGBitmapContext& operator=(const StCGBitmapContext&) = delete;

    // Null once an image has been taken with the pixels handed over.
    CGContext* Context() const { return fContext.get(); }
    const uint8_t* Data() const { return fData; }
    uint32_t Width() const { return fWidth; }
    uint32_t Height() const { return fHeight; }

    // Ends the drawing and makes the image. With handOver the pixels go to the image and this object
    // keeps none; otherwise the image gets a copy and drawing can go on.
    TCGImage GetCGImage(bool handOver);

private:
    void MakeContext();
    void DropContext();

    uint32_t fWidth = 0;
    uint32_t fHeight = 0;
    TCGColorSpace fColorSpace = TCGColorSpace::CreateDeviceRGB();
    uint8_t* fData = nullptr;
    std::unique_ptr<QImage> fImage;  // over fData
    std::unique_ptr<QPainter> fPainter;
    std::unique_ptr<CGContext> fContext;
};
