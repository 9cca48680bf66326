#pragma once

#include "framework/text/TextStyle.h"

#include "framework/views/PaneTracking.h"

#include "core/types/LongRect.h"

#include <memory>

class QPainter;

// The settings a text environment applies: font number, size, face and transfer mode.
struct TextInfoRec {
    int16_t font = 0;
    int16_t size = 0;
    int16_t face = 0;
    int16_t mode = 0;
};

// Resets the pen: one pixel wide, copy mode, solid black.
class CEnvironment : public CEnvirons {
public:
    void Restore() override;
};

// Sets the port's font, size, face and mode; with `save`, puts the port's own back afterwards.
class CTextEnvirons : public CEnvironment {
public:
    explicit CTextEnvirons(bool save = false) : fSave(save) {}

    void Restore() override;
    void PutBack() override;
    virtual void SetTextInfo(const TextInfoRec* info) { fInfo = *info; }
    virtual void GetTextInfo(TextInfoRec* info) const { *info = fInfo; }

protected:
    void ApplyText(QPainter& port) const;

    TextInfoRec fInfo;
    TextInfoRec fSaved;
    bool fSave = false;
    bool fHaveSaved = false;
};

// The text settings with pen, patterns and colours.
class CColorTextEnvirons : public CTextEnvirons {
public:
    static constexpr int16_t kPatCopy = 8;

    CColorTextEnvirons() : CTextEnvirons(false) { IColorTextEnvirons(); }
    void IColorTextEnvirons();

    void Restore() override;
    virtual void Capture();
    // A null colour clears its change flag.
    virtual void SetColorInfo(const RGBColor* fore, const RGBColor* back);
    virtual void GetColorInfo(bool* changeFore, bool* changeBack, RGBColor* fore, RGBColor* back) const;
    virtual void SetForePatRes(int16_t id, int16_t index);
    virtual void SetBackPatRes(int16_t id, int16_t index);
    virtual void GetPatInfo(int16_t* foreID, int16_t* foreIndex, int16_t* backID, int16_t* backIndex) const;
    virtual void SetPenInfo(int16_t mode, int16_t width, int16_t height);
    virtual void GetPenInfo(int16_t* mode, int16_t* width, int16_t* height) const;
    virtual bool GetChangeBack() const { return fChangeBack; }

private:
    int16_t fPenHeight = 1;
    int16_t fPenWidth = 1;
    int16_t fPenMode = kPatCopy;
    bool fForePattern = false;
    bool fBackPattern = false;
    int16_t fForePatID = 0;
    int16_t fBackPatID = 0;
    int16_t fForePatIndex = 0;
    int16_t fBackPatIndex = 0;
    RGBColor fFore;
    RGBColor fBack{0xFFFF, 0xFFFF, 0xFFFF};
    bool fChangeFore = false;
    bool fChangeBack = false;
};
