#pragma once

#include <QColor>
#include <QColorSpace>

#include <cstdint>

// A colour of four float components from 0 to 1, in this order.
struct TRGBColor {
    // The fixed colours of IndexColor.
    enum colorIndex : int32_t {
        kBlack = 0,
        kShadow = 1,  // black at 0.7, whatever alpha is asked for
        kRed = 2,
        kGreen = 3,
        kBlue = 4,
        kWhite = 5,
        kCyan = 6,
        kYellow = 7,
        kMagenta = 8,
    };

    float red = 0;
    float green = 0;
    float blue = 0;
    float alpha = 0;

    TRGBColor() = default;
    TRGBColor(float r, float g, float b, float a) : red(r), green(g), blue(b), alpha(a) {}
    // From a packed 0xAARRGGBB value.
    explicit TRGBColor(uint32_t argb);
    // From a 16-bit-per-component colour.
    TRGBColor(uint16_t r16, uint16_t g16, uint16_t b16, float a);
    // Indices outside 0-8 throw LException -50.
    static TRGBColor IndexColor(int32_t index, float alpha);

    QColor ToQColor() const;
    friend bool operator==(const TRGBColor&, const TRGBColor&) = default;
};

// The device RGB space every colour and image of the toolkit is in.
class TCGColorSpace {
public:
    static TCGColorSpace CreateDeviceRGB() { return TCGColorSpace(QColorSpace::SRgb); }
    const QColorSpace& Space() const { return fSpace; }

private:
    explicit TCGColorSpace(QColorSpace::NamedColorSpace space) : fSpace(space) {}
    QColorSpace fSpace;
};

class TCGColor {
public:
    TCGColor() = default;
    explicit TCGColor(const TRGBColor& color) : fColor(color.ToQColor()) {}
    const QColor& Color() const { return fColor; }

private:
    QColor fColor;
};
