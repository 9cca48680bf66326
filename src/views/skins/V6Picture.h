#pragma once

#include "views/hiview/TViewRegistrar.h"

// A picture from a skin found by the view's title, or an image set by code. A skin is one image at its
// own size ("<name>.png", with "<name>.disabled.png" while inactive), one image fitted into the view
// keeping its proportions (".fscaled") or stretched over it (".scaled"), or a strip of two caps and a
// tiled middle across (".left", ".htile", ".right") or down (".top", ".vtile", ".bottom"). The first
// kind present wins in that order. The view can draw faded, with a drop shadow, over a black
// letterbox, darkened while pressed, and can accept one dropped picture file.
class V6Picture : public TViewPlus {
public:
    static constexpr const char* kClassID = "com.belka.fwk.V6Picture";
    static constexpr ControlKind kControlKind{uint32_t(platform::FourCharCode("Belk")), kinds::kPicture};
    static constexpr bool kDragFlag = true;
    // The shadow falls 2.5 points right and 2.5 points down.
    static constexpr CGSize kShadowSize{2.5f, -2.5f};

    V6Picture(QWidget* view, bool dragAndDrop);
    ~V6Picture() override;

    int16_t HitTest(const CGPoint& where) override;
    void TitleChanged() override;
    void Draw(const QRegion& region, CGContext* context) override;
    OSStatus GetRegion(int16_t part, QRegion& region) override;
    void InitializeSelf(TCarbonEvent& event) override;
    bool DragIsAcceptable(const DragRef& drag) override;

    virtual float GetAlpha() const { return fAlpha; }
    virtual void SetAlpha(float alpha);
    virtual bool GetDrawShadow() const { return fDrawShadow; }
    virtual void SetDrawShadow(bool shadow);
    virtual bool GetBlackBackground() const { return fBlackBackground; }
    virtual void SetBlackBackground(bool black) { fBlackBackground = black; }
    virtual bool GetDrawButtonHilite() const { return fDrawButtonHilite; }
    virtual void SetDrawButtonHilite(bool hilite) { fDrawButtonHilite = hilite; }
    // Drops any skin (the title becomes empty) and shows the image, scaled into the view or at its
    // own size.
    virtual void SetImage(const TCGImage& image, bool asScaled, bool keepAspect, bool blackBackground);
    virtual TCGImage GetImage() const;
    // Makes the view a drop target for files and media-browser items; false stops it taking drops.
    virtual void SetSupportsDragAndDrop(bool supports);

    void LoadImages();
    TRect GetImageRect() const;
    bool KeepsAspectRatio() const { return fKeepAspectRatio; }

protected:
    void DrawHTile(CGContext* context);
    void DrawVTile(CGContext* context);

private:
    void DrawStrip(CGContext* context, const TCGImage& first, const TCGImage& tile, const TCGImage& last,
                   bool across);

private:
    TCGImage fPlainImage;
    TCGImage fDisabledImage;
    TCGImage fScaledImage;
    TCGImage fLeftImage;
    TCGImage fHTileImage;
    TCGImage fRightImage;
    TCGImage fTopImage;
    TCGImage fVTileImage;
    TCGImage fBottomImage;
    float fAlpha = 1.0f;
    bool fBlackBackground = false;
    bool fKeepAspectRatio = false;
    bool fDrawShadow = false;
    bool fDrawButtonHilite = true;
    bool fTakesDrops = false;
};

// The rectangle made as large as fits inside `rect` with the proportions width : height, centred in it.
void SetRectAspectRatio(TRect& rect, float width, float height);
