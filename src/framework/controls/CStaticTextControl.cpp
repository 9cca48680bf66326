/*
 * Shows a control title in a word-wrapping Qt label. The title and the font style are the state
 * that counts, and SyncControl copies the text, alignment and colours from them to the label. The
 * style setters go through ChangeStyle, which edits a copy of the present style and hands it back
 * whole, so attributes they don't name are kept.
 */
#include "framework/controls/CStaticTextControl.h"

#include "core/LException.h"
#include "framework/app/Commands.h"

#include <QLabel>

CStaticTextControl::CStaticTextControl() = default;

CStaticTextControl::~CStaticTextControl() = default;

void CStaticTextControl::IStaticTextControl(CView* enclosure, CBureaucrat* supervisor, int16_t cntlID)
{
    // Size and position both come from the resource's bounds: left 10 and right 110 give a width
    // of 100 at horizontal offset 10.
    const ControlResource resource = LoadControlResource(cntlID);
    IPane(enclosure, supervisor, int16_t(resource.bounds.right - resource.bounds.left),
          int16_t(resource.bounds.bottom - resource.bounds.top), resource.bounds.left, resource.bounds.top,
          kSizingScrollWithContent, kSizingScrollWithContent);
    fValue = resource.value;
    fMinimum = resource.minimum;
    fMaximum = resource.maximum;
    PokeVisible(resource.visible);
    SyncWidget();
    EmbedControlInParentHIView();
}

void CStaticTextControl::IStaticTextControl(CView* enclosure, CBureaucrat* supervisor, int16_t width,
                                            int16_t height, int16_t hEncl, int16_t vEncl,
                                            const TCFString& text, int16_t size, int16_t font, int16_t face,
                                            int16_t justification, const RGBColor* textColour,
                                            const RGBColor* backColour, bool)
{
    // A height of 12 becomes 20; a larger one is kept.
    IPane(enclosure, supervisor, width, std::max(height, kMinimumHeight), hEncl, vEncl,
          kSizingScrollWithContent, kSizingScrollWithContent);
    // Each attribute goes in as a flag together with its value, because the flag tells whether the
    // value counts. A font of -1 is left out, while font 0 is a real choice and is set.
    ControlFontStyleRec style;
    if (size > 0) {
        style.flags |= ControlFontStyleRec::kSize;
        style.size = size;
    }
    if (font >= 0) {
        style.flags |= ControlFontStyleRec::kFont;
        style.font = font;
    }
    if (face >= 0) {
        style.flags |= ControlFontStyleRec::kFace;
        style.style = face;
    }
    // The limit lies below zero because -1 is a valid justification (right); -100 leaves the
    // attribute unset.
    if (justification >= -99) {
        style.flags |= ControlFontStyleRec::kJust;
        style.just = justification;
    }
    if (textColour != nullptr) {
        style.flags |= ControlFontStyleRec::kForeColor;
        style.foreColor = *textColour;
    }
    if (backColour != nullptr) {
        style.flags |= ControlFontStyleRec::kBackColor;
        style.backColor = *backColour;
    }
    fTitle = text;
    PokeVisible(true);
    SyncWidget();
    // With no attribute chosen, the style the control already has is left alone.
    if (style.flags != 0)
        SetFontStyle(style);
    EmbedControlInParentHIView();
}

QWidget* CStaticTextControl::MakeControl(QWidget* parent)
{
    fLabel = new QLabel(parent);
    // Plain text keeps Qt from reading a title such as "<b>" as markup.
    fLabel->setTextFormat(Qt::PlainText);
    fLabel->setWordWrap(true);
    fLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return fLabel;
}

void CStaticTextControl::SyncControl()
{
    // The label exists only once MakeControl has run; text and style set earlier are held in the
    // fields until then.
    if (fLabel == nullptr)
        return;
    fLabel->setText(fTitle.Ref());
    // Justification 1 centres and -1 goes right; 0 and other values, or no kJust flag, stay left.
    // The text is kept at the top in each case.
    Qt::Alignment horizontal = Qt::AlignLeft;
    if (fFontStyle.flags & ControlFontStyleRec::kJust) {
        if (fFontStyle.just == 1)
            horizontal = Qt::AlignHCenter;
        else if (fFontStyle.just == -1)
            horizontal = Qt::AlignRight;
    }
    fLabel->setAlignment(horizontal | Qt::AlignTop);
    QPalette palette = fLabel->palette();
    if (fFontStyle.flags & ControlFontStyleRec::kForeColor) {
        const RGBColor& c = fFontStyle.foreColor;
        // The colour channels are passed on as 16-bit values without scaling, and 0xFFFF makes the
        // colour opaque.
        palette.setColor(QPalette::WindowText,
                         QColor::fromRgba64(QRgba64::fromRgba64(c.red, c.green, c.blue, 0xFFFF)));
    }
    if (fFontStyle.flags & ControlFontStyleRec::kBackColor) {
        const RGBColor& c = fFontStyle.backColor;
        palette.setColor(QPalette::Window,
                         QColor::fromRgba64(QRgba64::fromRgba64(c.red, c.green, c.blue, 0xFFFF)));
        // A QLabel does not paint its Window colour by itself, so the background would not show
        // without this.
        fLabel->setAutoFillBackground(true);
    }
    fLabel->setPalette(palette);
}

void CStaticTextControl::SetTitle(const TCFString& text)
{
    CControl::SetTitle(text);
    Refresh();
}

TCFString CStaticTextControl::GetTitle() const
{
    return fTitle;
}

QString CStaticTextControl::ShownText() const
{
    // Reads the label itself, so it can differ from GetTitle until the next sync, and is empty
    // before there is a label.
    return fLabel != nullptr ? fLabel->text() : QString();
}

void CStaticTextControl::SetTitle(const TCFString& text, int16_t truncation)
{
    // Measured with the current font style and width, so both should be settled before the call.
    // The shortened text becomes the title: GetTitle answers it, and widening the pane later does
    // not bring the rest back.
    const CFDrawContext context(kThemeSystemFont, kThemeStateActive, nullptr, &fFontStyle);
    SetTitle(CFDraw::TruncateString(text, context, truncation, fWidth));
}

void CStaticTextControl::SpendTime(const EventRecord&)
{
    // The label needs no idle time: it draws when its text changes.
}

void CStaticTextControl::SetAlignCmd(int32_t command)
{
    // The alignment commands say what they mean: 40 left, 41 centre, 42 right.
    switch (command) {
    case cmdAlignLeft: SetAlignment(0); break;
    case cmdAlignCenter: SetAlignment(1); break;
    case cmdAlignRight: SetAlignment(-1); break;
    default: SetAlignment(0); break;
    }
}

namespace {

// Changes some attributes of the style and keeps the others: setting the size after the face
// leaves the face flag and value in place. The callback must set the flag along with the value.
void ChangeStyle(CStaticTextControl& control, const std::function<void(ControlFontStyleRec&)>& change)
{
    ControlFontStyleRec style;
    control.GetFontStyle(&style);
    change(style);
    control.SetFontStyle(style);
}

}  // namespace

void CStaticTextControl::SetAlignment(int16_t justification)
{
    ChangeStyle(*this, [justification](ControlFontStyleRec& style) {
        style.flags |= ControlFontStyleRec::kJust;
        style.just = justification;
    });
    // Runs SyncControl, which is where the justification is turned into the label's alignment.
    SyncWidget();
}

void CStaticTextControl::SetFontNumber(int16_t font)
{
    ChangeStyle(*this, [font](ControlFontStyleRec& style) {
        style.flags |= ControlFontStyleRec::kFont;
        style.font = font;
    });
}

void CStaticTextControl::SetFontSize(int16_t size)
{
    ChangeStyle(*this, [size](ControlFontStyleRec& style) {
        style.flags |= ControlFontStyleRec::kSize;
        style.size = size;
    });
}

void CStaticTextControl::SetFontFace(int16_t face)
{
    ChangeStyle(*this, [face](ControlFontStyleRec& style) {
        style.flags |= ControlFontStyleRec::kFace;
        style.style = face;
    });
}

void CStaticTextControl::SetSmallAppFont(bool bold, int16_t justification)
{
    ChangeStyle(*this, [bold, justification](ControlFontStyleRec& style) {
        // kFontIsThemeFont is needed because the number stored below is a theme font, not a font
        // family. Flags are added to those already set, so an earlier size or face stays in the
        // style.
        style.flags |=
            ControlFontStyleRec::kFont | ControlFontStyleRec::kJust | ControlFontStyleRec::kFontIsThemeFont;
        style.font = int16_t(bold ? kThemeSmallEmphasizedSystemFont : kThemeSmallSystemFont);
        style.just = justification;
    });
    SyncWidget();
}
