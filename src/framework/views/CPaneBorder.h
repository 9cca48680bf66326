#pragma once

#include "core/types/LongRect.h"

#include <array>
#include <cstdint>

class CPane;
class QBrush;
class QColor;
class QPainter;

// An 8 x 8 one-bit pen pattern, a row per byte.
struct Pattern {
    std::array<uint8_t, 8> pat{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    friend bool operator==(const Pattern&, const Pattern&) = default;
};

// Pattern `id` of the compiled-in resources ("patterns/<id>.bin"); fails with -192 when it is missing.
Pattern LoadPatternResource(int16_t id);
// A brush that paints the pattern's set bits in `color` and leaves the others untouched.
QBrush PatternBrush(const Pattern& pattern, const QColor& color);

// The border drawn around a pane. Flags: bit 0 left, bit 1 top, bit 2 right, bit 3 bottom (15 all four
// sides), 16 oval, 32 rounded rectangle.
class CPaneBorder {
public:
    static constexpr int32_t kBorderLeft = 1;
    static constexpr int32_t kBorderTop = 2;
    static constexpr int32_t kBorderRight = 4;
    static constexpr int32_t kBorderBottom = 8;
    static constexpr int32_t kBorderFrame = 15;
    static constexpr int32_t kBorderOval = 16;
    static constexpr int32_t kBorderRoundRect = 32;

    CPaneBorder() = default;
    explicit CPaneBorder(int32_t flags);
    virtual ~CPaneBorder() = default;

    void IPaneBorder(int32_t flags);
    // A 'PBrd' resource ("borders/<id>.txt"); fails with -192 when it or its pattern is missing, leaving
    // the border as it was.
    void IResPaneBorder(int16_t id);

    virtual void SetPattern(const Pattern* pattern) { fPattern = *pattern; }
    virtual void GetPattern(Pattern* pattern) const { *pattern = fPattern; }
    virtual void SetBorderFlags(int32_t flags);
    virtual int32_t GetBorderFlags() const { return fFlags; }
    virtual void SetPenSize(int16_t h, int16_t v);
    virtual void GetPenSize(int16_t* h, int16_t* v) const;
    virtual void SetShadow(int16_t offsetH, int16_t offsetV, int16_t sizeH, int16_t sizeV);
    virtual void GetShadow(int16_t* offsetH, int16_t* offsetV, int16_t* sizeH, int16_t* sizeV) const;
    bool HasShadow() const { return fHasShadow; }
    virtual void SetRounding(int16_t h, int16_t v);
    virtual void GetRounding(int16_t* h, int16_t* v) const;
    virtual void SetMargin(const Rect* margin) { fMargin = *margin; }
    virtual void GetMargin(Rect* margin) const { *margin = fMargin; }
    // r is the pane's frame in window coordinates; it becomes the rectangle the border covers.
    virtual void CalcBorderRect(Rect* r) const;
    // Draws with the current painter (the pane's enclosure's).
    virtual void DrawBorder(Rect* frame);
    // With an explicit painter.
    virtual void DrawBorderWith(QPainter& painter, Rect* frame);
    // Whether the border draws dimmed; inactive borders override it.
    virtual bool DrawsDimmed() const { return false; }

protected:
    int32_t fFlags = 0;
    Point fPenSize{1, 1};
    Point fShadowOffset{2, 2};
    Point fShadowSize{2, 2};
    bool fHasShadow = false;
    Point fRounding{16, 16};
    Pattern fPattern;
    Rect fMargin;
};

// A border drawn in the platform's style, whose kind follows the pane's class; with no pane, a plain
// one-pixel frame on all four sides.
class CPaneBorderAppearance : public CPaneBorder {
public:
    enum class Kind { kPlain, kEditText, kEditTextControl, kList };
    CPaneBorderAppearance(CPane* pane, bool flag);
    void SetKind(Kind kind) { fKind = kind; }
    Kind GetKind() const { return fKind; }
    void DrawBorderWith(QPainter& painter, Rect* frame) override;

private:
    CPane* fPane = nullptr;
    Kind fKind = Kind::kPlain;
    bool fFlag = false;
};

// A border drawn grey while its pane is inactive.
class CInactiveBorder : public CPaneBorder {
public:
    CInactiveBorder(CPane* pane, int32_t borderFlags);
    bool DrawsDimmed() const override;
    // Sets the painter's pen to the grey between white and black; true.
    static bool SetGray(QPainter& painter);
    // Redraws the pane's border in its window now.
    static void RedrawBorder(CPane* pane);

private:
    CPane* fPane = nullptr;
};
