#pragma once

#include "framework/views/CPanorama.h"

#include <QImage>

// A panorama that shows a picture, stretched over its aperture when scaled; a scaled picture one pixel
// wide or high is a separator line.
class CPicture : public CPanorama {
public:
    CPicture();
    CPicture(CView* enclosure, CBureaucrat* supervisor, int16_t width, int16_t height, int16_t hEncl,
             int16_t vEncl, SizingOption hSizing, SizingOption vSizing);
    void IPicture(CView* enclosure, CBureaucrat* supervisor, int16_t width, int16_t height, int16_t hEncl,
                  int16_t vEncl, SizingOption hSizing, SizingOption vSizing);
    // The panorama template, then the picture id (0 for none) and scaled.
    void IViewTemp(CView* enclosure, CBureaucrat* supervisor, const uint8_t* data, size_t length) override;

    virtual void SetMacPicture(const QImage& picture);
    // A picture from the compiled-in resources ("pictures/<id>.png" or ".svg"); -192 when missing.
    virtual void UsePICT(int16_t id);
    virtual const QImage& GetMacPicture() const { return fPicture; }
    bool HasPicture() const { return !fPicture.isNull(); }
    virtual void SetScaled(bool scaled);
    virtual bool GetScaled() const { return fScaled; }
    virtual void FrameToBounds();
    virtual void AdjustForDividerLine();
    bool IsDivider() const { return fDivider; }
    // Null clears them.
    virtual void SetPictureBounds(const Rect* bounds, bool redraw);

    void Draw(Rect* area) override;
    void Activate() override;
    void Deactivate() override;
    void ResizeFrame(Rect* delta) override;

private:
    QImage fPicture;
    bool fScaled = false;
    bool fIsResource = false;
    bool fDivider = false;
    Rect fPictureBounds;
    bool fHasPictureBounds = false;
};

// Loads a compiled-in picture; -192 when there is none, -199 when it cannot be read.
QImage LoadResourcePicture(int16_t id);
