/*
 * Shows the two tabs of disc formats as one column of headers and rows, and turns clicks and keys
 * into calls on the document. BuildFormatsLists copies the rows from the installed table;
 * AutoResize moves the list heights towards what those rows need and fits the frame to them. Draw
 * works its way down with a shared cursor and records where each header and row landed; HitTest
 * reads those rectangles, so hits follow the last drawing. Row clicks and most keys meet in
 * PointAt, which updates the selection before informing the document. Rows are addressed by a flat
 * index that runs through the first list and on into the second.
 */
#include "views/formats/TVeskoFormatsSelectorView.h"

#include "core/prefs/CVeskoPrefs.h"
#include "views/graphics/UCoreGraphics.h"

#include <QPaintEngine>
#include <QPalette>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double kAnimationInterval = 1.0 / 30;
// Each animation step covers a fifth of the remaining distance: 100 units to go gives steps of 20,
// 16, 12.8 and so on. Such steps shrink without ever arriving, so one smaller than kSnap goes
// straight to the target.
constexpr float kEasing = 0.2f;
constexpr float kSnap = 0.05f;
constexpr float kIconInset = 12;
constexpr float kIconSize = 32;
constexpr float kHeaderTextX = 49;
constexpr float kHeaderBaseline = 14;
constexpr float kRowTextX = 24;
constexpr float kRowBaseline = 7;
constexpr float kTextRightMargin = 12;
constexpr float kPressedHeaderAlpha = 0.3f;
constexpr float kSelectedPillAlpha = 0.13f;
constexpr float kPillAlpha = 0.04f;
// Unavailable rows: a fainter pill and text that reads as switched off on light and dark palettes.
constexpr float kUnavailablePillAlpha = 0.02f;
constexpr float kUnavailableTextAlpha = 0.35f;

// Lowers a cursor rectangle of the bottom-up drawing: its top edge comes down by `amount`.
void Lower(TRect* cursor, float amount)
{
    // With y growing upwards, keeping MinY and reducing the height moves MaxY, the edge where the
    // next item is placed.
    cursor->Set(cursor->MinX(), cursor->MinY(), cursor->Width(), cursor->Height() - amount);
}

const CDiscSubtypeTable* Table()
{
    return CDiscSubtypeTable::Installed();
}

bool ShowLegacyFormats()
{
    return gPrefs != nullptr && gPrefs->GetShowLegacyFormats();
}

// An icon drawn upright into a rectangle of the bottom-up drawing.
void PlotIcon(QPainter& painter, const QIcon& icon, const TRect& rect)
{
    painter.save();
    // Moving the origin to the rectangle's top edge and flipping y makes the icon's own top-down
    // coordinates start there.
    painter.translate(rect.MinX(), rect.MaxY());
    painter.scale(1, -1);
    // Made at the device's density, so that the icon is as sharp as the text beside it.
    // The engine's device is the real target also when the painting is redirected into a picture.
    const QPaintDevice* target =
        painter.paintEngine() != nullptr ? painter.paintEngine()->paintDevice() : nullptr;
    const qreal density =
        target != nullptr ? target->devicePixelRatioF() : painter.device()->devicePixelRatioF();
    const QSize size(int(rect.Width()), int(rect.Height()));
    // The null source rectangle stands for the whole pixmap: at density 2 an icon of 32 units has
    // up to 64 pixels a side, all fitted into 32 units.
    painter.drawPixmap(QRectF(0, 0, size.width(), size.height()), icon.pixmap(size, density), QRectF());
    painter.restore();
}

TRGBColor ToTRGBColor(const QColor& colour)
{
    return TRGBColor(float(colour.redF()), float(colour.greenF()), float(colour.blueF()),
                     float(colour.alphaF()));
}

}  // namespace

TVeskoFormatsSelectorView::TVeskoFormatsSelectorView(QWidget* view)
    : TViewPlus(view, false), fHeaderStyle(CATSUStyle::CreateWithTRGBColor(
                                  TCFString("Helvetica"), kStyleBold, 12, TRGBColor(0.0f, 0.0f, 0.0f, 1.0f))),
      fRowStyle(CATSUStyle::CreateWithTRGBColor(TCFString("Helvetica"), kStyleBold, 10,
                                                TRGBColor(0.0f, 0.0f, 0.0f, 1.0f)))
{
    // The per-group arrays are indexed by tab number, so slot 0, the value for no tab, is not
    // filled here.
    for (int32_t group = kFormatsTabFirst; group <= kFormatsTabLast; ++group)
        fGroupIcons[size_t(group)] =
            TIconRef(TCFString(QStringLiteral("Q3TabIcon%1.svg").arg(group)), TCFString("icons"));
    // The pressed look of headers and rows is drawn from GetHilite(), so a change of highlight has
    // to redraw the view.
    ChangeAutoInvalidateFlags(kRedrawOnHilite, 0);
}

TVeskoFormatsSelectorView::~TVeskoFormatsSelectorView() = default;

void TVeskoFormatsSelectorView::InitializeSelf(TCarbonEvent&)
{
    ActivateInterface(kKeyboardFocus);
    BuildFormatsLists();
}

void TVeskoFormatsSelectorView::ShowLegacyFormatsPrefsChanged()
{
    BuildFormatsLists();
}

void TVeskoFormatsSelectorView::BuildFormatsLists()
{
    const bool legacy = ShowLegacyFormats();
    const CDiscSubtypeTable* table = Table();
    for (int32_t group = kFormatsTabFirst; group <= kFormatsTabLast; ++group) {
        auto& list = fLists[size_t(group)];
        list.clear();
        fGroupNames[size_t(group)] = table != nullptr ? table->GetFormatsTabName(group) : TCFString();
        if (table == nullptr)
            continue;
        const int32_t count = table->CountSubtypes(group);
        // NthSubtype counts rows from 1, unlike the indexes into the lists, which start at 0.
        for (int32_t i = 1; i <= count; ++i) {
            const int32_t subtype = table->NthSubtype(i, group);
            if (legacy || !table->IsLegacySubtype(subtype, nullptr))
                list.push_back({subtype, table->GetSubtypeName(subtype), TRect()});
        }
    }
    // The pointer is a flat index into the lists just replaced, so it is found again from the
    // selection. If the selected format is now hidden as a legacy one, nothing is pointed at.
    fPointed = RowOfSelection();
    GetView()->setMinimumWidth(WidthForWholeNames());
    FormatsChanged(false);
}

// Uses the same left and right margins as the drawing, so that at this width no name has to be
// shortened. If the widest row name takes 100 and the widest header 80, rows need 24 + 100 + 12 =
// 136 and headers 49 + 80 + 12 = 141, and the result is 141.
int TVeskoFormatsSelectorView::WidthForWholeNames() const
{
    const auto widest = [](CATSUStyle* style, auto&& names) {
        int16_t width = 0;
        if (style == nullptr)
            return width;
        const CATSUDrawContext measure(*style, nullptr, false, true);
        for (const TCFString& name : names)
            width = std::max(width, CATSUDraw::StringWidth(name, measure, 0, kTruncMiddle, nullptr, true));
        return width;
    };
    std::vector<TCFString> rowNames;
    for (const auto& list : fLists)
        for (const tFormatsEntry& entry : list)
            rowNames.push_back(entry.name);
    const float rows = kRowTextX + float(widest(fRowStyle.get(), rowNames)) + kTextRightMargin;
    const float headers = kHeaderTextX + float(widest(fHeaderStyle.get(), fGroupNames)) + kTextRightMargin;
    return int(std::ceil(std::max(rows, headers)));
}

// Changes only what the view shows and does not call the document, so the document can use it to
// pass on its own state without a report coming back.
void TVeskoFormatsSelectorView::SetSelectedSubtype(int32_t subtype, bool animate)
{
    fSelectedSubtype = subtype;
    const CDiscSubtypeTable* table = Table();
    fSelectedGroup = table != nullptr ? table->TabFromDiscSubType(subtype) : kFormatsTabNone;
    if (table != nullptr) {
        // Subtypes that share a row are shown, and kept, as the row's own.
        const int32_t row =
            table->GetSubtypeFromIndexInTab(fSelectedGroup, table->IndexInTabFromDiscSubType(subtype));
        if (row != subtype && row >= 0)
            fSelectedSubtype = row;
    }
    fPointed = RowOfSelection();
    FormatsChanged(animate);
}

void TVeskoFormatsSelectorView::FormatsChanged(bool animate)
{
    Invalidate();
    // The first step is taken at once; with `animate` the timer carries on from there, and without
    // it the heights reach their targets in this call.
    AutoResize(animate);
    if (animate)
        StartRepeating(kAnimationInterval);
}

void TVeskoFormatsSelectorView::SpendTime(const EventRecord&)
{
    // AutoResize returns false once no height moved and the frame already fits, which ends the
    // animation.
    if (!AutoResize(true))
        StopRepeating();
}

float TVeskoFormatsSelectorView::CalcGroupSubtypeHeight(int32_t group) const
{
    return float(fLists[size_t(group)].size()) * kRowHeight + kRowAreaPadding;
}

bool TVeskoFormatsSelectorView::AutoResize(bool animate)
{
    bool changed = false;
    float total = 0;
    for (int32_t group = kFormatsTabFirst; group <= kFormatsTabLast; ++group) {
        float& current = fListHeights[size_t(group)];
        const float target = CalcGroupSubtypeHeight(group);
        // Without animation the step is the whole distance, so one pass is enough. A final snap
        // still counts as a change, since its step is not zero; the pass after it finds nothing
        // left to move.
        const float step = (target - current) * (animate ? kEasing : 1.0f);
        if (std::fabs(step) >= kSnap)
            current += step;
        else
            current = target;
        changed = changed || step != 0;
        total += kHeaderHeight + current;
    }
    const TRect frame = Frame();
    // The list heights keep their fractions between steps, while the frame gets whole units.
    // Several small steps may therefore leave the frame alone and only need a redraw.
    const float height = std::trunc(total);
    if (height == frame.Height()) {
        if (changed)
            Invalidate();
        return changed;
    }
    SetFrame(TRect(frame.MinX(), frame.MinY(), frame.Width(), height));
    Invalidate();
    return true;
}

void TVeskoFormatsSelectorView::BoundsChanged(uint32_t attributes, const TRect& before, const TRect& after)
{
    TViewPlus::BoundsChanged(attributes, before, after);
    // The height belongs to the lists, so a height set from outside is corrected. While the timer
    // runs, its next step does that, and a second correction would cut the animation short.
    if (after.Height() == before.Height() || IsRepeating())
        return;
    // Put back once the caller's change is through, not inside its geometry change.
    QMetaObject::invokeMethod(
        GetView(), [this] { AutoResize(false); }, Qt::QueuedConnection);
}

// HitTest must not find rectangles of an earlier drawing: a row that is not drawn this time keeps
// an empty one and takes no clicks.
void TVeskoFormatsSelectorView::ClearVisRects()
{
    for (int32_t group = kFormatsTabFirst; group <= kFormatsTabLast; ++group) {
        fHeaderRects[size_t(group)] = TRect();
        for (tFormatsEntry& entry : fLists[size_t(group)])
            entry.visibleRect = TRect();
    }
}

QColor TVeskoFormatsSelectorView::TextColour(bool selected) const
{
    // The palette's text, strong for the selection and muted otherwise, reads on light and dark alike.
    QColor colour = GetView()->palette().color(QPalette::WindowText);
    colour.setAlphaF(selected ? 0.85f : 0.6f);
    return colour;
}

void TVeskoFormatsSelectorView::Draw(const QRegion&, CGContext* context)
{
    ClearVisRects();
    const TRect bounds = Bounds();
    const StCGContextTwister bottomUp(context, bounds);
    // Both groups share this cursor: the second starts where the first left off, so their order
    // here is their order on screen.
    TRect cursor = bounds;
    DrawGroup(context, kFormatsTabFirst, &cursor);
    DrawGroup(context, kFormatsTabLast, &cursor);
}

void TVeskoFormatsSelectorView::DrawGroup(CGContext* context, int32_t group, TRect* cursor)
{
    context->SaveGState();
    DrawGroupHeader(context, group, cursor);
    const float height = fListHeights[size_t(group)];
    // The clip is as tall as the list currently is, not as its rows need, so a list that is still
    // growing shows its upper rows and cuts off the rest.
    const TRect clip(cursor->MinX(), cursor->MaxY() - height, cursor->Width(), height);
    context->Painter().setClipRect(clip.ToQRectF(), Qt::IntersectClip);
    if (fRowStyle) {
        CATSUDrawContext drawContext(*fRowStyle, context, false, true);
        // The rows move a copy of the cursor through their full height. The shared one is lowered
        // by the animated height instead, so the next header follows the visible part of the list.
        TRect rowCursor = *cursor;
        for (size_t i = 0; i < fLists[size_t(group)].size(); ++i)
            DrawSubtype(context, group, i, drawContext, &rowCursor, clip);
    }
    context->RestoreGState();
    Lower(cursor, height);
}

void TVeskoFormatsSelectorView::DrawGroupHeader(CGContext* context, int32_t group, TRect* cursor)
{
    QPainter& painter = context->Painter();
    const TRect header(cursor->MinX(), cursor->MaxY() - kHeaderHeight, cursor->Width(), kHeaderHeight);
    fHeaderRects[size_t(group)] = header;
    const TIconRef& icon = fGroupIcons[size_t(group)];
    if (!icon.IsNull())
        PlotIcon(painter, icon.Icon(),
                 TRect(header.MinX() + kIconInset, header.MinY() + 2, kIconSize, kIconSize));
    if (fHeaderStyle) {
        fHeaderStyle->SetColor(ToTRGBColor(TextColour(group == fSelectedGroup)));
        const CATSUDrawContext drawContext(*fHeaderStyle, context, false, true);
        const TRect text(header.MinX() + kHeaderTextX, header.MinY() + kHeaderBaseline,
                         header.Width() - kHeaderTextX - kTextRightMargin, kHeaderHeight);
        CATSUDraw::DrawString(fGroupNames[size_t(group)], drawContext, text, kTruncMiddle, true);
    }
    // Painted last, so the pressed shade also darkens the icon and the name.
    if (GetHilite() == group + kHeaderPartBase)
        painter.fillRect(header.ToQRectF(), QColor::fromRgbF(0, 0, 0, kPressedHeaderAlpha));
    Lower(cursor, kHeaderHeight);
}

void TVeskoFormatsSelectorView::DrawSubtype(CGContext* context, int32_t group, size_t index,
                                            CATSUDrawContext& drawContext, TRect* cursor, const TRect& clip)
{
    tFormatsEntry& entry = fLists[size_t(group)][index];
    const TRect row(cursor->MinX(), cursor->MaxY() - kRowHeight, cursor->Width(), kRowHeight);
    const QRectF visible = row.ToQRectF().intersected(clip.ToQRectF());
    // Only the part inside the clip is kept, so a row that is half hidden during the animation can
    // be hit on its visible half alone.
    entry.visibleRect = visible.isEmpty() ? TRect() : TRect(visible);
    if (!visible.isEmpty()) {
        const bool available = IsAvailable(entry);
        // The table may report the current subtype as unavailable; its row is then drawn dimmed,
        // not as the selection.
        const bool selected = available && entry.subtype == fSelectedSubtype;
        const bool pressed = GetHilite() == entry.subtype + 1;
        // The ring shows the keyboard's place and may sit on an unavailable row, away from the
        // selection. With nothing pointed at, SIZE_MAX makes RowAt return null, which matches no
        // entry.
        const bool pointed = fFocused && RowAt(fPointed.value_or(SIZE_MAX)) == &entry;
        const TRect pill(row.MinX() + 12, row.MinY() + 2, row.Width() - 19, 17);
        QColor fill = GetView()->palette().color(QPalette::WindowText);
        const float alpha = !available ? kUnavailablePillAlpha : selected ? kSelectedPillAlpha : kPillAlpha;
        // Pressing doubles the strength of the fill: 0.04 becomes 0.08, and 0.13 on the selected
        // row becomes 0.26.
        fill.setAlphaF(alpha * (pressed ? 2.0f : 1.0f));
        context->BeginPath();
        UCoreGraphics::RoundedRectPath(context, pill, pill.Height() / 2);
        context->FillPath(fill);
        if (pointed) {
            UCoreGraphics::RoundedRectPath(context, pill, pill.Height() / 2);
            context->StrokePath(QPen(GetView()->palette().color(QPalette::Highlight), 1.5));
        }
        QColor text = TextColour(selected);
        if (!available)
            text.setAlphaF(kUnavailableTextAlpha);
        drawContext.SetColor(ToTRGBColor(text));
        const TRect textRect(row.MinX() + kRowTextX, row.MinY() + kRowBaseline,
                             row.Width() - kRowTextX - kTextRightMargin, kRowHeight);
        CATSUDraw::DrawString(entry.name, drawContext, textRect, kTruncMiddle, true);
    }
    // Done for hidden rows too, so that each row's place depends only on its index.
    Lower(cursor, kRowHeight);
}

// Part codes are shared with the drawing and ControlHit: a row is its subtype plus 1, a header is
// kHeaderPartBase plus its tab, and 0 is a miss. Subtypes must stay below kHeaderPartBase, or
// their rows would be taken for headers.
int16_t TVeskoFormatsSelectorView::HitTest(const CGPoint& where)
{
    // The point comes with y growing downwards, the stored rectangles with y growing upwards: in a
    // view 200 high, y = 30 becomes 170.
    const CGPoint point{where.x, Bounds().Height() - where.y};
    for (int32_t group = kFormatsTabFirst; group <= kFormatsTabLast; ++group) {
        if (fHeaderRects[size_t(group)].Contains(point))
            return int16_t(kHeaderPartBase + group);
        const auto& list = fLists[size_t(group)];
        for (auto entry = list.rbegin(); entry != list.rend(); ++entry)
            if (!entry->visibleRect.IsEmpty() && entry->visibleRect.Contains(point))
                return int16_t(entry->subtype + 1);
    }
    return 0;
}

OSStatus TVeskoFormatsSelectorView::ControlHit(int16_t part, uint32_t)
{
    // PointAt, ReportSubtype and ReportTab use fDoc without a test, so this check, like the one in
    // TextInput, has to come before them.
    if (fDoc == nullptr || part <= 0)
        return noErr;
    if (part > kHeaderPartBase) {
        ReportTab(part - kHeaderPartBase);
        return noErr;
    }
    for (size_t row = 0; row < RowCount(); ++row) {
        if (RowAt(row)->subtype == part - 1) {
            // A click counts as choosing, so an unavailable row gets its explanation here, whereas
            // moving onto it with the arrow keys stays silent.
            PointAt(row, true);
            break;
        }
    }
    return noErr;
}

void TVeskoFormatsSelectorView::ReportSubtype(int32_t subtype)
{
    // The view is updated first, so it already shows the new format if the document calls back.
    // The document gets the subtype that was passed in, even where the view keeps the one that
    // stands for a shared row.
    SetSelectedSubtype(subtype, true);
    fDoc->SetDiscSubtype(subtype, true);
}

void TVeskoFormatsSelectorView::ReportTab(int32_t tab)
{
    // The view's selection is left alone here; it changes when SetSelectedSubtype is called for
    // the new disc type.
    fDoc->DoSetFormatTab(tab);
}

// ---- Keyboard ---------------------------------------------------------------------------------------

OSStatus TVeskoFormatsSelectorView::SetFocusPart(int16_t part, bool, int16_t* outPart)
{
    fFocused = part != 0;
    if (outPart != nullptr)
        *outPart = part;
    Invalidate();
    return noErr;
}

bool TVeskoFormatsSelectorView::IsAvailable(const tFormatsEntry& entry) const
{
    const CDiscSubtypeTable* table = Table();
    return table == nullptr || table->IsSubtypeAvailable(entry.subtype);
}

size_t TVeskoFormatsSelectorView::RowCount() const
{
    return fLists[size_t(kFormatsTabFirst)].size() + fLists[size_t(kFormatsTabLast)].size();
}

// With 3 rows in the first list and 4 in the second, indexes 0 to 2 are in the first and 3 to 6 in
// the second; beyond that the result is null. The pointer is valid only until the lists are
// rebuilt.
const TVeskoFormatsSelectorView::tFormatsEntry* TVeskoFormatsSelectorView::RowAt(size_t flatIndex) const
{
    const auto& first = fLists[size_t(kFormatsTabFirst)];
    const auto& second = fLists[size_t(kFormatsTabLast)];
    if (flatIndex < first.size())
        return &first[flatIndex];
    if (flatIndex - first.size() < second.size())
        return &second[flatIndex - first.size()];
    return nullptr;
}

// The tab has to match as well as the subtype, so that a subtype listed under both tabs is found
// in the selected one.
std::optional<size_t> TVeskoFormatsSelectorView::RowOfSelection() const
{
    const size_t firstCount = fLists[size_t(kFormatsTabFirst)].size();
    for (size_t row = 0; row < RowCount(); ++row)
        if (RowAt(row)->subtype == fSelectedSubtype &&
            (row < firstCount) == (fSelectedGroup == kFormatsTabFirst))
            return row;
    return std::nullopt;
}

int32_t TVeskoFormatsSelectorView::GetPointedSubtype() const
{
    const tFormatsEntry* entry = RowAt(fPointed.value_or(SIZE_MAX));
    return entry != nullptr ? entry->subtype : 0;
}

void TVeskoFormatsSelectorView::PointAt(size_t flatIndex, bool choose)
{
    const tFormatsEntry* entry = RowAt(flatIndex);
    if (entry == nullptr)
        return;
    // Set before the report, because ReportSubtype works out the pointer again from the selection.
    // On an unavailable row it stays here, so the next arrow key continues from that row.
    fPointed = flatIndex;
    Invalidate();
    // An available row is picked as soon as it is pointed at; an unavailable one is explained only
    // when it is chosen, by Return, Space or a click.
    if (IsAvailable(*entry)) {
        // Pointing at the selected row again reports nothing, so the document is not marked as
        // changed for it.
        if (entry->subtype != fSelectedSubtype)
            ReportSubtype(entry->subtype);
    } else if (choose) {
        fDoc->ExplainUnavailableSubtype(entry->subtype);
    }
}

void TVeskoFormatsSelectorView::MovePointer(int64_t step)
{
    const size_t count = RowCount();
    // With no rows the upper bound below would be -1, under the lower one, which std::clamp does
    // not allow.
    if (count == 0)
        return;
    // With nothing pointed at, the start lies just outside the list: of 7 rows, Down goes from -1
    // to 0 and Up from 7 to 6. At either end the clamp holds the pointer instead of wrapping
    // round.
    const int64_t from = fPointed ? int64_t(*fPointed) : (step > 0 ? -1 : int64_t(count));
    PointAt(size_t(std::clamp<int64_t>(from + step, 0, int64_t(count) - 1)), false);
}

OSStatus TVeskoFormatsSelectorView::TextInput(TCarbonEvent& event)
{
    uint32_t key = 0;
    if (fDoc == nullptr || event.GetParameter(ev::kParamDataTag, key) != noErr)
        return eventNotHandledErr;
    // With only two tabs, keys in both directions lead to the other one; when no tab is selected,
    // that is the first.
    const int32_t otherTab = fSelectedGroup == kFormatsTabFirst ? kFormatsTabLast : kFormatsTabFirst;
    switch (key) {
    case Qt::Key_Up: MovePointer(-1); return noErr;
    case Qt::Key_Down: MovePointer(1); return noErr;
    case Qt::Key_Home: PointAt(0, false); return noErr;
    // In an empty list the subtraction wraps to the largest size_t, for which RowAt returns null
    // and PointAt does nothing.
    case Qt::Key_End: PointAt(RowCount() - 1, false); return noErr;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // The key counts as handled even when nothing is pointed at.
        if (fPointed)
            PointAt(*fPointed, true);
        return noErr;
    case Qt::Key_Left:
    case Qt::Key_PageUp:
    case Qt::Key_Right:
    case Qt::Key_PageDown: ReportTab(otherTab); return noErr;
    default: return eventNotHandledErr;
    }
}
