#pragma once

#include "framework/controls/CControl.h"

class QLabel;

// A pane over a real label. It keeps its text as the control's title.
class CStaticTextControl : public CControl {
public:
    static constexpr int16_t kMinimumHeight = 20;

    CStaticTextControl();
    ~CStaticTextControl() override;

    // From 'CNTL' cntlID (procID 432 or 433); -192 when it is missing.
    void IStaticTextControl(CView* enclosure, CBureaucrat* supervisor, int16_t cntlID);
    // size above 0, font 0 or more, face 0 or more and justification -99 or more are used; so are the
    // colours given. The height is at least 20.
    void IStaticTextControl(CView* enclosure, CBureaucrat* supervisor, int16_t width, int16_t height,
                            int16_t hEncl, int16_t vEncl, const TCFString& text, int16_t size, int16_t font,
                            int16_t face, int16_t justification, const RGBColor* textColour,
                            const RGBColor* backColour, bool useTextView);

    void SetTitle(const TCFString& text) override;
    TCFString GetTitle() const override;
    // Truncated to the pane's width first (kTruncEnd or kTruncMiddle).
    virtual void SetTitle(const TCFString& text, int16_t truncation);
    virtual void SpendTime(const EventRecord& event);
    // 40 left, 42 right, anything else natural.
    virtual void SetAlignCmd(int32_t command);
    virtual void SetAlignment(int16_t justification);
    void SetFontNumber(int16_t font);
    void SetFontSize(int16_t size);
    void SetFontFace(int16_t face);
    void SetSmallAppFont(bool bold, int16_t justification);

    // What the label shows.
    QString ShownText() const;

protected:
    QWidget* MakeControl(QWidget* parent) override;
    void SyncControl() override;

private:
    QLabel* fLabel = nullptr;
};
