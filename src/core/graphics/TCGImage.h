#pragma once

#include <QImage>

#include <memory>

// A shared, counted, unchanging image. Every holder keeps one count; the image goes with the last.
using CGImageRef = std::shared_ptr<const QImage>;

class TCGImage {
public:
    TCGImage() = default;
    // Takes the reference over.
    explicit TCGImage(CGImageRef image, double scale = 1.0) : fImage(std::move(image)), fScale(scale) {}
    explicit TCGImage(QImage image);
    TCGImage(const TCGImage&) = default;
    // Holding the same image already changes nothing, not even the scale.
    TCGImage& operator=(const TCGImage& other);

    // The pixel width divided by the scale, fraction dropped; 0 for no image or a scale of 0.
    uint32_t Width() const;
    // The pixel height; the scale does not apply.
    uint32_t Height() const;
    // One more count for the caller, or null.
    CGImageRef Retain() const { return fImage; }
    long RetainCount() const { return fImage ? fImage.use_count() : 0; }
    const QImage* Get() const { return fImage.get(); }
    double Scale() const { return fScale; }
    void SetScale(double scale) { fScale = scale; }
    explicit operator bool() const { return fImage != nullptr; }
    // The same image object and scale.
    bool SameAs(const TCGImage& other) const { return fImage == other.fImage && fScale == other.fScale; }

private:
    CGImageRef fImage;
    double fScale = 1.0;
};
