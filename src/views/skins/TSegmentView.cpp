/*
 * Draws a row of segments from shared skin pieces, with an icon or a string on each, and turns
 * clicks into a value. Initialize loads the pieces and counts the view as a client; the destructor
 * of the last client lets them go. SetContent stores the entries and measures them, and FillLefts
 * and HitTest both lay the segments out from those widths, so their arithmetic must stay in step.
 * StateOf picks the look of each segment, and the second class replaces only the image lookups.
 */
#include "views/skins/TSegmentView.h"

#include "views/skins/USkinImages.h"

#include <QPalette>

#include <algorithm>

namespace {

constexpr int16_t kStructurePart = -1;
constexpr int16_t kContentPart = -2;
constexpr int32_t kEndIconWidth = 17;
constexpr int32_t kMiddleIconWidth = 21;
constexpr int32_t kIconInset = 4;
constexpr int32_t kTextMargin = 8;
constexpr int32_t kTextInset = 6;
// A segment without an entry keeps the width of a middle icon.
constexpr int32_t kEmptySegmentWidth = kMiddleIconWidth;
constexpr float kFirstTextShift = -4;
constexpr float kFirstIconShift = -2;
constexpr float kIconShift = 2;
constexpr float kDimmedIconAlpha = 0.5f;
constexpr RGBColor kLightText{0xFFFF, 0xFFFF, 0xFFFF};
constexpr RGBColor kDarkText{0x2222, 0x2222, 0x2222};

const char* const kPieceNames[] = {"Fill", "Left", "Right", "Separator"};
const char* const kStateNames[] = {"N", "D", "O", "OD", "P", "S"};

// One set serves all segment views. The client count covers views that got through Initialize, and
// the load count includes attempts that failed.
struct SharedPieces {
    std::array<TCGImage, TSegmentView::kPieceCount> images;
    bool loaded = false;
    int clients = 0;
    int loads = 0;
};

SharedPieces& Pieces()
{
    static SharedPieces pieces;
    return pieces;
}

// Loads the 24 pieces in table order; on a failure nothing is kept, so that a later view tries again.
OSStatus LoadPieces()
{
    SharedPieces& shared = Pieces();
    if (shared.loaded)
        return noErr;
    ++shared.loads;
    // Filled locally and moved over only when complete, so an early return leaves the shared set
    // untouched.
    std::array<TCGImage, TSegmentView::kPieceCount> images;
    for (int piece = 0; piece < 4; ++piece)
        for (int state = 0; state < 6; ++state) {
            const QString name =
                QStringLiteral("Segment%1%2.png")
                    .arg(QLatin1String(kPieceNames[piece]), QLatin1String(kStateNames[state]));
            TCGImage image = USkinImages::GetImage(TCFString(name));
            if (!image)
                return kErrParam;
            // Six states per piece: the separator (3) in state OD (3) lands at 3 * 6 + 3 = 21.
            images[size_t(piece * 6 + state)] = std::move(image);
        }
    shared.images = std::move(images);
    shared.loaded = true;
    return noErr;
}

}  // namespace

TSegmentView::TSegmentView(QWidget* view) : TViewPlus(view, false) {}

TSegmentView::~TSegmentView()
{
    // A view whose Initialize never succeeded was not counted, and must not lower the count for
    // the others.
    if (!fCountsAsClient)
        return;
    SharedPieces& shared = Pieces();
    if (--shared.clients == 0) {
        // Both are reset together: with the flag left set, the next view would skip loading and
        // find empty images.
        shared.images = {};
        shared.loaded = false;
    }
}

int TSegmentView::StructureClients()
{
    return Pieces().clients;
}

int TSegmentView::StructureLoads()
{
    return Pieces().loads;
}

OSStatus TSegmentView::Initialize(TCarbonEvent& event)
{
    // The object base's, not the extended view's: this view installs none of its handlers.
    if (const OSStatus status = TObject::Initialize(event); status != noErr)
        return status;
    if (const OSStatus status = LoadPieces(); status != noErr)
        return status;
    // The flag keeps a repeated Initialize from counting the view twice, which the single
    // decrement in the destructor could not balance.
    if (!fCountsAsClient) {
        ++Pieces().clients;
        fCountsAsClient = true;
    }
    RecalculateContentWidths();
    return noErr;
}

OSStatus TSegmentView::SetData(uint32_t tag, int16_t part, const ControlDataValue& data)
{
    if (tag != cd::kSegmentIcons && tag != cd::kSegmentStrings)
        return TView::SetData(tag, part, data);
    // For these two tags an empty value is accepted and changes nothing, and any other is refused.
    // The entries themselves come in through SetContent.
    return std::holds_alternative<std::monostate>(data) ? noErr : cd::kErrDataSizeMismatch;
}

OSStatus TSegmentView::SetContent(uint32_t tag, const SegmentContent& content)
{
    if (tag != cd::kSegmentIcons && tag != cd::kSegmentStrings)
        return kErrParam;
    // Starting from an empty record drops the other kind of entry, so icons and strings are never
    // held together.
    fContent = SegmentContent();
    if (tag == cd::kSegmentIcons)
        fContent.icons = content.icons;
    else
        fContent.strings = content.strings;
    RecalculateContentWidths();
    Invalidate();
    return noErr;
}

void TSegmentView::RecalculateContentWidths()
{
    fContentWidths.clear();
    const size_t icons = fContent.icons.size();
    if (icons > 0) {
        // Three icons give 17, 21, 17. A single icon is both first and last and gets 17.
        for (size_t k = 0; k < icons; ++k)
            fContentWidths.push_back(k == 0 || k + 1 == icons ? kEndIconWidth : kMiddleIconWidth);
        fContentInset = kIconInset;
    } else if (!fContent.strings.empty()) {
        // Measured in the active state whatever the view's own, so the layout does not shift when
        // the window goes to the back.
        const CFDrawContext context(kThemeSmallSystemFont, kThemeStateActive);
        for (const TCFString& text : fContent.strings)
            fContentWidths.push_back(CFDraw::StringWidth(text, context) + kTextMargin);
        fContentInset = kTextInset;
    }
    // Set even when there are no entries, so that an empty result is not worked out again on each
    // request.
    fWidthsValid = true;
}

const std::vector<int32_t>& TSegmentView::ContentWidths()
{
    if (!fWidthsValid)
        RecalculateContentWidths();
    return fContentWidths;
}

namespace {

// The width of segment k (from 1): its entry's, or an empty segment's when it has none.
float WidthOf(const std::vector<int32_t>& widths, int32_t k)
{
    // The maximum can exceed the number of entries: with widths 17, 21, 17 and a maximum of 4,
    // segment 4 gets 21.
    return k >= 1 && size_t(k) <= widths.size() ? float(widths[size_t(k - 1)]) : float(kEmptySegmentWidth);
}

}  // namespace

std::vector<float> TSegmentView::FillLefts()
{
    const std::vector<int32_t>& widths = ContentWidths();
    const int32_t n = GetMaximum();
    std::vector<float> lefts;
    if (widths.empty() || n < 1)
        return lefts;
    float x = Bounds().MinX();
    for (int32_t k = 1; k <= n; ++k) {
        // The first fill follows the left cap, each later one a separator. With icons and three
        // segments the lefts are cap, cap + 17 + separator, and cap + 17 + separator + 21 +
        // separator, counted from the left bound.
        x += k == 1 ? kCapWidth : kSeparatorWidth;
        lefts.push_back(x);
        x += WidthOf(widths, k);
    }
    return lefts;
}

uint32_t TSegmentView::StateOf(int16_t segment)
{
    // The result is a column of kStateNames, and the order of the tests matters: disabled outranks
    // inactive, which outranks pressed. With value 2 in an active, enabled view and nothing
    // pressed, segment 2 gives 5 and the others 0. A selected segment in an inactive view shares
    // state 2 with a pressed one that is not selected.
    const bool selected = GetValue() == segment;
    if (!IsEnabled())
        return selected ? 3 : 1;
    if (!IsActive())
        return selected ? 2 : 0;
    if (GetHilite() == segment)
        return selected ? 4 : 2;
    return selected ? 5 : 0;
}

TCGImage TSegmentView::FetchStructureImage(int16_t segment, uint32_t piece)
{
    // The piece argument is an offset into the table, not a piece number, since the state is added
    // to it directly. An index past the end gives an empty image.
    const size_t index = piece + StateOf(segment);
    return index < Pieces().images.size() ? Pieces().images[index] : TCGImage();
}

TCGImage TSegmentView::FetchContentImage(uint32_t segment)
{
    return segment >= 1 && segment <= fContent.icons.size() ? fContent.icons[segment - 1] : TCGImage();
}

int16_t TSegmentView::HitTest(const CGPoint& where)
{
    const TRect bounds = Bounds();
    const std::vector<int32_t>& widths = ContentWidths();
    const int32_t n = GetMaximum();
    if (!bounds.Contains(where) || widths.empty() || n < 1)
        return 0;
    float x = bounds.MinX();
    for (int32_t k = 1; k <= n; ++k) {
        // The end segments take in their caps, so a click on a cap counts for its segment; a lone
        // segment takes both. Adding the separator afterwards brings x to the same fill positions
        // as in FillLefts, and a point on a separator belongs to no segment and gives 0.
        const float width = WidthOf(widths, k) + (k == 1 ? kCapWidth : 0) + (k == n ? kCapWidth : 0);
        if (TRect(x, bounds.MinY(), width, kHeight).Contains(where))
            return int16_t(k);
        x += width + kSeparatorWidth;
    }
    return 0;
}

OSStatus TSegmentView::ControlHit(int16_t part, uint32_t)
{
    // Zero means that no segment was hit, and negative parts name regions, so neither may become
    // the value. The event is reported as not handled even after the value has changed.
    if (part > 0)
        SetValue(part);
    return eventNotHandledErr;
}

void TSegmentView::HiliteChanged(int16_t, int16_t)
{
    Invalidate();
}

void TSegmentView::BoundsChanged(uint32_t, const TRect&, const TRect&)
{
    Invalidate();
}

OSStatus TSegmentView::GetRegion(int16_t part, QRegion& region)
{
    if (part != kStructurePart && part != kContentPart)
        return eventNotHandledErr;
    // Structure and content share one region, the whole bounds.
    region = QRegion(Bounds().ToQRectF().toRect());
    return noErr;
}

void TSegmentView::Draw(const QRegion&, CGContext* context)
{
    if (context == nullptr)
        return;
    const std::vector<float> lefts = FillLefts();
    const std::vector<int32_t>& widths = ContentWidths();
    const int32_t n = int32_t(lefts.size());
    const float top = Bounds().MinY();
    // Each segment draws the piece on its left, then its fill, and the last adds the right cap.
    // Because a separator belongs to the segment after it, it takes that segment's state.
    for (int32_t k = 1; k <= n; ++k) {
        const auto segment = int16_t(k);
        const float left = lefts[size_t(k - 1)];
        const float width = WidthOf(widths, k);
        if (k == 1)
            USkinImages::DrawIn(context, FetchStructureImage(segment, kLeftCapPiece),
                                TRect(left - kCapWidth, top, kCapWidth, kHeight));
        else
            USkinImages::DrawIn(context, FetchStructureImage(segment, kSeparatorPiece),
                                TRect(left - kSeparatorWidth, top, kSeparatorWidth, kHeight));
        USkinImages::DrawIn(context, FetchStructureImage(segment, kFillPiece),
                            TRect(left, top, width, kHeight));
        if (k == n)
            USkinImages::DrawIn(context, FetchStructureImage(segment, kRightCapPiece),
                                TRect(left + width, top, kCapWidth, kHeight));
    }
    // Content goes on in a second pass, over the finished pieces. Segments beyond the entry count
    // keep their pieces but get no content, which also keeps the string lookup in range.
    for (int32_t k = 1; k <= n && size_t(k) <= size_t(Count()); ++k)
        DrawContent(context, int16_t(k), lefts[size_t(k - 1)], WidthOf(widths, k));
}

void TSegmentView::DrawContent(CGContext* context, int16_t segment, float fillLeft, float width)
{
    QPainter& painter = context->Painter();
    const float top = Bounds().MinY() + float(fContentInset);
    const bool usable = IsActive() && IsEnabled();
    if (!fContent.strings.empty()) {
        // The first segment's text moves 4 to the left, towards its cap, to look centred over cap
        // and fill together.
        const float x = segment == 1 ? fillLeft + kFirstTextShift : fillLeft;
        uint32_t state = kThemeStateInactive;
        if (IsActive())
            state = IsEnabled() ? kThemeStateActive : kThemeStateUnavailable;
        else if (!IsEnabled())
            state = kThemeStateUnavailableInactive;
        // The pieces are our own, whatever the palette: selected and pressed ones are dark with light
        // text, the others light with dark text.
        const uint32_t look = StateOf(segment);
        ControlFontStyleRec centred;
        centred.flags = ControlFontStyleRec::kJust | ControlFontStyleRec::kForeColor;
        centred.just = 1;
        // Only states 4 and 5, a selected segment pressed or at rest in an active, enabled view,
        // get light text.
        centred.foreColor = look == 4 || look == 5 ? kLightText : kDarkText;
        CFDrawContext text(kThemeSmallSystemFont, state, &painter, &centred);
        text.fWrap = 1;
        CFDraw::DrawString(fContent.strings[size_t(segment - 1)], text,
                           QRect(int(x), int(top), int(width), int(kContentHeight)), false, 0);
        return;
    }
    const TCGImage icon = FetchContentImage(uint32_t(segment));
    if (!icon)
        return;
    const float x = segment == 1 ? fillLeft + kFirstIconShift : fillLeft + kIconShift;
    painter.save();
    // Multiplied into the current opacity instead of replacing it: a painter already at 0.8 draws
    // the icon at 0.4. The restore below puts the old value back.
    if (!usable)
        painter.setOpacity(painter.opacity() * kDimmedIconAlpha);
    USkinImages::DrawIn(context, icon, TRect(x, top, kContentHeight, kContentHeight));
    painter.restore();
}

V8SegmentView::V8SegmentView(QWidget* view) : TSegmentView(view)
{
    // Each view fetches its own icons here, two per state, so only segments 1 and 2 have one. The
    // selected and pressed sets name the same files.
    const auto image = [](const char* name) { return USkinImages::GetImage(TCFString(name)); };
    fDummyImage = image("V8TransparentDummy.png");
    fSelectedIcons = {image("V8ThumbnailsIcon.mousedown.png"), image("V8ListIcon.mousedown.png")};
    fNormalIcons = {image("V8ThumbnailsIcon.active.png"), image("V8ListIcon.active.png")};
    fPressedIcons = {image("V8ThumbnailsIcon.mousedown.png"), image("V8ListIcon.mousedown.png")};
}

TCGImage V8SegmentView::FetchStructureImage(int16_t, uint32_t)
{
    // The same image answers for every piece and state, so the inherited Draw works unchanged and
    // the state shows in the icons alone.
    return fDummyImage;
}

TCGImage V8SegmentView::FetchContentImage(uint32_t segment)
{
    // Zero has to be refused before the subtraction, which would wrap round in an unsigned number.
    if (segment < 1 || segment > fNormalIcons.size())
        return TCGImage();
    const size_t index = segment - 1;
    // Pressed is tested before selected, so a selected segment held down takes the pressed icon.
    if (GetHilite() == int16_t(segment))
        return fPressedIcons[index];
    if (GetValue() == int32_t(segment))
        return fSelectedIcons[index];
    return fNormalIcons[index];
}
