/*
 * Draws a movie's timeline and turns mouse drags on it into movie positions and changed cut
 * markers. Horizontal positions become 90 kHz ticks in XPosToTime and go back through TimeToXPos;
 * SetCurrentTime and SetMarker then store the result, drive the movie view, tell the client and
 * request repainting. Draw records where it put the playhead and the time text, and the
 * invalidation code relies on those records to erase the old picture. A drag is a begin, follow
 * and end sequence kept in fTracking, and fSnapTime holds the playhead picture in place while a
 * marker handle moves. The handle class at the end forwards to the view when it has one.
 */
#include "videodisc/ui/KavriEditorTimeLineDisplay.h"

#include "videodisc/ui/UTimeline.h"
#include "views/images/UCGImagePool.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

// The band: 12 points in from each side, 14 from the top, 12 high.
constexpr float kBandInset = 12;
constexpr float kBandTop = 14;
constexpr float kBandHeight = 12;
// The playhead picture: a downward triangle over a line through the band.
constexpr float kPlayheadOverhang = 12;
constexpr float kPlayheadTop = 2;
constexpr float kPlayheadWidth = 27;
// 2 + 25 = 27, so the playhead reaches one point below the band, whose bottom is at 14 + 12 = 26.
constexpr float kPlayheadHeight = 25;
// Between the playhead and its time text.
constexpr float kTextGap = 3;
constexpr int16_t kStructureMetaPart = -1;
constexpr int16_t kContentMetaPart = -2;
constexpr char kPlayheadImageName[] = "TLDPlayhead.svg";
// The two samples are only measured, never shown: they fix the width reserved for the short and
// the long time text.
constexpr char kShortSample[] = "00:00.00";
constexpr char kLongSample[] = "00:00:00.00";

// One picture shared by all timelines. Being local to the function, it is constructed on first use
// and not during static initialization.
TCGImage& PlayheadImage()
{
    static TCGImage image;
    return image;
}

// An empty rectangle adds nothing, wherever it lies, so a place that has not been drawn yet does
// not stretch the area to repaint.
TRect Union(const TRect& a, const TRect& b)
{
    if (a.IsEmpty())
        return b;
    if (b.IsEmpty())
        return a;
    return TRect(a.ToQRectF().united(b.ToQRectF()));
}

QFont LabelFont()
{
    return QApplication::font("QLabel");
}

}  // namespace

KavriEditorTimeLineDisplay::KavriEditorTimeLineDisplay(QWidget* view, bool dragAndDrop)
    : TViewPlus(view, dragAndDrop)
{
    // Draw picks the text colour by the enabled state, so a change of that state has to repaint
    // the view.
    ChangeAutoInvalidateFlags(kRedrawOnActivation | kRedrawOnHilite | kRedrawOnEnable, 0);
}

KavriEditorTimeLineDisplay::~KavriEditorTimeLineDisplay() = default;

OSStatus KavriEditorTimeLineDisplay::RegisterClass()
{
    return TViewRegistrar<KavriEditorTimeLineDisplay>::RegisterClass();
}

OSStatus KavriEditorTimeLineDisplay::Initialize(TCarbonEvent& event)
{
    if (const OSStatus status = TViewPlus::Initialize(event); status != noErr)
        return status;
    // The picture is fetched by the first timeline that finds it missing; if it stays missing,
    // Draw falls back to a black rectangle.
    if (!PlayheadImage())
        PlayheadImage() = UCGImagePool::GetImage(kPlayheadImageName);
    UTimeline::Initialize();
    // A click on the timeline takes the keyboard from the text fields, so that the arrows step frames.
    GetView()->setFocusPolicy(Qt::ClickFocus);
    return noErr;
}

// ---- Geometry ----

TRect KavriEditorTimeLineDisplay::CalculateTimelineRect() const
{
    return TRect(kBandInset, kBandTop, Bounds().Width() - 2 * kBandInset, kBandHeight);
}

float KavriEditorTimeLineDisplay::TimeToXPos(int64_t t, const TRect& band) const
{
    return UTimeline::TimeToXPos(t, fDuration, band);
}

TRect KavriEditorTimeLineDisplay::CalculatePlayheadRect() const
{
    // During a marker drag fSnapTime is the time the playhead had before the press. The picture
    // stays there although fCurrentTime follows the handle; at -1 the picture shows fCurrentTime.
    const int64_t t = fSnapTime >= 0 ? fSnapTime : fCurrentTime;
    // Cut to a whole column, so that the playhead moves in full points and InvalidatePlayheadRect
    // can compare positions exactly.
    const float x = float(int32_t(TimeToXPos(t, CalculateTimelineRect())));
    return TRect(x - kPlayheadOverhang, kPlayheadTop, kPlayheadWidth, kPlayheadHeight);
}

// Maps the band's first column to 0 and its last to fDuration, hence the division by the width
// less one. With a band from 12, 101 wide, and 900000 ticks, x = 62 gives 50 * 900000 / 100 =
// 450000. Positions outside the band yield the nearer end.
int64_t KavriEditorTimeLineDisplay::XPosToTime(float x, const TRect& band, bool snap) const
{
    if (x < band.MinX())
        return 0;
    // The last column returns the exact duration, without rounding to a frame, so the end can be
    // reached even when the length is no whole number of frames.
    if (x >= band.MaxX() - 1)
        return fDuration;
    int64_t t = int64_t(double(x - band.MinX()) * double(fDuration) / double(band.Width() - 1));
    const int64_t frame = fTimeInfo.frameDuration;
    // Rounds down to the start of a frame: 450000 with frames of 3003 ticks is frame 149, or
    // 447447. A frame duration of zero leaves the time as it is.
    if (snap && frame > 0)
        t = t / frame * frame;
    return t;
}

// Measures a sample rather than the actual text, so the rectangle keeps its width while the digits
// change. Each form is measured once and then kept.
QSize KavriEditorTimeLineDisplay::GetTextBounds(bool longForm)
{
    QSize& size = longForm ? fLongTextSize : fShortTextSize;
    if (size.isEmpty()) {
        const QFontMetrics metrics(LabelFont());
        size =
            QSize(metrics.horizontalAdvance(QString::fromLatin1(longForm ? kLongSample : kShortSample)) + 1,
                  metrics.height());
    }
    return size;
}

TRect KavriEditorTimeLineDisplay::CalculateFrameCountRect(const TRect& playhead, bool longForm)
{
    const QSize text = GetTextBounds(longForm);
    const float width = float(text.width());
    float left = playhead.MaxX() + kTextGap;
    float right = playhead.MaxX() + width + kTextGap;
    // The text moves to the left of the playhead only if it overflows on the right and fits on the
    // left; otherwise it stays on the right. In a view 300 wide with a text of 60 and a playhead
    // from 250 to 277, the right edge would be 340, so the text takes 187 to 250.
    if (right > Bounds().Width() && playhead.MinX() - (width + kTextGap) > 0) {
        left = playhead.MinX() - (width + kTextGap);
        right = playhead.MinX();
    }
    return TRect(left, 0, right - left, float(text.height()));
}

// True strictly within one frame on either side. At 9009 with frames of 3003, the times 6007 to
// 12011 match. With a frame duration of zero nothing matches, not even the current time itself.
bool KavriEditorTimeLineDisplay::TimeIsPlayheadTime(int64_t t) const
{
    const int64_t frame = fTimeInfo.frameDuration;
    return fCurrentTime - frame < t && t < fCurrentTime + frame;
}

bool KavriEditorTimeLineDisplay::MarkerIsAtPlayhead(const KavriMarker& marker, bool* isStart) const
{
    const bool start = TimeIsPlayheadTime(marker.Start());
    const bool end = TimeIsPlayheadTime(marker.End());
    // When both ends lie at the playhead, as in a very short marker, isStart is false, so a caller
    // that goes by it moves the end.
    if (isStart)
        *isStart = start && !end;
    return start || end;
}

KavriEditorTimeLineDisplay::Part KavriEditorTimeLineDisplay::FindPoint(const CGPoint& point,
                                                                       int32_t* index) const
{
    if (index)
        *index = -1;
    if (!Bounds().Contains(point))
        return kPartNone;
    const TRect band = CalculateTimelineRect();
    // The front of fZOrder is the topmost marker, so the first hit is the one the user sees.
    // Markers are asked before the playhead and win where the two overlap.
    for (const int32_t marker : fZOrder) {
        TRect body, start, end;
        UTimeline::CalculateMarkerRects(fMarkers.Marker(marker), band, fDuration, body, start, end);
        const Part part = body.Contains(point)    ? kPartMarkerBody
                          : start.Contains(point) ? kPartMarkerStart
                          : end.Contains(point)   ? kPartMarkerEnd
                                                  : kPartNone;
        if (part != kPartNone) {
            if (index)
                *index = marker;
            return part;
        }
    }
    if (point.y < band.MinY())
        return CalculatePlayheadRect().Contains(point) ? kPartPlayhead : kPartAboveBand;
    return point.y < band.MaxY() ? kPartBand : kPartBelowBand;
}

// Gives the range one end may move in: up to the neighbour on its own side and up to the marker's
// other end. For a marker from 180000 to 270000 between neighbours ending at 90000 and starting at
// 360000, the start may take 90000 to 270000 and the end 180000 to 360000. This relies on the
// markers being in time order.
void KavriEditorTimeLineDisplay::CalcMarkerConstraints(int32_t index, bool start, int64_t* lower,
                                                       int64_t* upper) const
{
    int64_t low = index > 0 ? fMarkers.Marker(index - 1).End() : 0;
    int64_t high = index + 1 < fMarkers.Count() ? fMarkers.Marker(index + 1).Start() : fDuration;
    if (start)
        high = fMarkers.Marker(index).End();
    else
        low = fMarkers.Marker(index).Start();
    *lower = low;
    *upper = high;
}

// ---- State ----

int32_t KavriEditorTimeLineDisplay::SelectMarker(int32_t index, uint32_t modifiers)
{
    // With the command key down, any click clears the selection, whichever marker it hit.
    if (modifiers & kCommandKeyModifier)
        index = -1;
    if (index == fSelectedMarker)
        return 0;
    // A marker that loses the selection without a successor goes behind all others. If another
    // marker is selected instead, the old one keeps its place and the new one moves in front of
    // it.
    if (index == -1 && fSelectedMarker != -1) {
        std::erase(fZOrder, fSelectedMarker);
        fZOrder.push_back(fSelectedMarker);
    }
    fSelectedMarker = index;
    if (index != -1) {
        std::erase(fZOrder, index);
        fZOrder.push_front(index);
    }
    TViewPlus::Invalidate();
    return 0;
}

// Rebuilds the order from scratch, since fZOrder holds indexes that mean nothing once the marker
// list is replaced. The selected marker comes first, the others follow by index.
void KavriEditorTimeLineDisplay::InitializeMarkerZOrder()
{
    fZOrder.clear();
    if (fSelectedMarker != -1)
        fZOrder.push_back(fSelectedMarker);
    for (int32_t i = 0; i < fMarkers.Count(); ++i)
        if (i != fSelectedMarker)
            fZOrder.push_back(i);
}

void KavriEditorTimeLineDisplay::SetCurrentTime(int64_t t)
{
    if (t == fCurrentTime)
        return;
    fCurrentTime = t;
    // The movie counts in its own time scale: at 600 units per second, 45000 ticks become 300
    // units past the movie's start. A scale of zero is taken as 1 to avoid dividing by it.
    const int64_t scale = fTimeInfo.timeScale != 0 ? fTimeInfo.timeScale : 1;
    const int64_t movieTime =
        std::clamp<int64_t>(fTimeInfo.startTime + t * scale / 90000, fTimeInfo.startTime,
                            std::max(fTimeInfo.startTime, fTimeInfo.endTime));
    // Stored before the movie is asked for its time. If it lands exactly here, SetTimeInfo sees no
    // change and fCurrentTime keeps the exact t. Converted back, 3003 ticks at scale 600 would be
    // 20 units and so only 3000 ticks.
    fTimeInfo.currentTime = movieTime;
    InvalidatePlayheadRect();
    if (fMovieView) {
        // The movie's actual position is read back and has the last word if it differs from the
        // request. SetTimeInfo does not move the movie, so the two methods do not call each other
        // in a loop.
        fMovieView->GotoTime(movieTime);
        MovieTimeInfo info;
        fMovieView->GetTimeInfo(&info);
        SetTimeInfo(info);
    }
}

void KavriEditorTimeLineDisplay::SetTimeInfo(const MovieTimeInfo& info)
{
    const bool full = info.startTime != fTimeInfo.startTime || info.endTime != fTimeInfo.endTime ||
                      info.frameDuration != fTimeInfo.frameDuration;
    if (!full && info.currentTime == fTimeInfo.currentTime)
        return;
    // Has to be worked out before fTimeInfo and fCurrentTime are overwritten below.
    const int64_t oldFrame = fTimeInfo.frameDuration != 0 ? fCurrentTime / fTimeInfo.frameDuration : 0;
    fTimeInfo = info;
    const int64_t scale = info.timeScale != 0 ? info.timeScale : 1;
    fDuration = (info.endTime - info.startTime) * 90000 / scale;
    fCurrentTime = (info.currentTime - info.startTime) * 90000 / scale;
    if (full) {
        TViewPlus::Invalidate();
    } else {
        // While only the time moves, as in playback, the playhead is repainted once per frame and
        // not for every small step.
        const int64_t frame = fTimeInfo.frameDuration != 0 ? fCurrentTime / fTimeInfo.frameDuration : 0;
        if (frame != oldFrame)
            InvalidatePlayheadRect();
    }
}

void KavriEditorTimeLineDisplay::InvalidateRect(const TRect& rect) const
{
    // Rounded outward to whole pixels and widened by one more, so that smoothed edges are
    // repainted too.
    if (!rect.IsEmpty())
        GetView()->update(rect.ToQRectF().toAlignedRect().adjusted(-1, -1, 1, 1));
}

void KavriEditorTimeLineDisplay::InvalidatePlayheadRect()
{
    const TRect playhead = CalculatePlayheadRect();
    bool longForm = false;
    // Called for longForm alone, which decides how wide the text rectangle is; the string itself
    // is built again in Draw.
    UTimeline::BuildTimeString(fCurrentTime, fTimeInfo.frameDuration, longForm);
    const TRect text = CalculateFrameCountRect(playhead, longForm);
    // Covers the new place and the one Draw last recorded. The text is repainted even if the
    // playhead stays in its column, because the digits may have changed.
    InvalidateRect(Union(text, fTimeTextRect));
    if (playhead.MinX() != fPlayheadRect.MinX())
        InvalidateRect(Union(playhead, fPlayheadRect));
}

// An index out of range or an unchanged marker is ignored, so the client hears of real changes
// only.
void KavriEditorTimeLineDisplay::SetMarker(int32_t index, const KavriMarker& marker)
{
    if (index < 0 || index >= fMarkers.Count() || fMarkers.Marker(index) == marker)
        return;
    fMarkers.SetMarker(index, marker);
    TViewPlus::Invalidate();
    if (fClient)
        fClient->UpdateDuration();
}

// Replaces the whole list without telling the client, unlike SetMarker; a caller that needs the
// duration updated has to do that itself.
void KavriEditorTimeLineDisplay::SetMarkers(const KavriMarkers& markers)
{
    if (markers == fMarkers)
        return;
    // The selection follows the marker and not its index, so it is looked up in the new list while
    // the old one is still there.
    if (fSelectedMarker != -1)
        fSelectedMarker = markers.FindMarker(fMarkers.Marker(fSelectedMarker));
    fMarkers = markers;
    InitializeMarkerZOrder();
    TViewPlus::Invalidate();
}

void KavriEditorTimeLineDisplay::ConsolidateMarkers()
{
    // Works on a copy, because SetMarkers needs the old list for comparing and for finding the
    // selected marker.
    KavriMarkers consolidated = fMarkers;
    consolidated.Consolidate();
    if (consolidated == fMarkers)
        return;
    SetMarkers(consolidated);
    if (fClient)
        fClient->UpdateDuration();
}

void KavriEditorTimeLineDisplay::SetPlayheadAndMarkerTime(int64_t t)
{
    if (t == fCurrentTime)
        return;
    bool isStart = false;
    // The marker is adjusted before the playhead moves, since this test compares its ends with the
    // old fCurrentTime.
    if (fSelectedMarker != -1 && MarkerIsAtPlayhead(fMarkers.Marker(fSelectedMarker), &isStart)) {
        KavriMarker marker = fMarkers.Marker(fSelectedMarker);
        // A marker of no length has both ends at the playhead, so the direction of the step
        // chooses: going back moves the start, going forward moves the end.
        const bool moveStart = marker.Start() == marker.End() ? t < marker.Start() : isStart;
        int64_t lower = 0, upper = 0;
        CalcMarkerConstraints(fSelectedMarker, moveStart, &lower, &upper);
        const int64_t moved = std::min(std::max(t, lower), upper);
        if (moveStart)
            marker.Set(moved, marker.End());
        else
            marker.Set(marker.Start(), moved);
        SetMarker(fSelectedMarker, marker);
    }
    // The playhead takes the unlimited time: it may pass a neighbour while the marker's end stops
    // there.
    SetCurrentTime(t);
}

// ---- View events ----

int16_t KavriEditorTimeLineDisplay::HitTest(const CGPoint& where)
{
    return Bounds().Contains(where) ? 1 : 0;
}

void KavriEditorTimeLineDisplay::BoundsChanged(uint32_t attributes, const TRect& before, const TRect& after)
{
    TViewPlus::BoundsChanged(attributes, before, after);
    TViewPlus::Invalidate();
}

void KavriEditorTimeLineDisplay::HiliteChanged(int16_t, int16_t)
{
    TViewPlus::Invalidate();
}

OSStatus KavriEditorTimeLineDisplay::ControlHit(int16_t part, uint32_t)
{
    SetValue(part);
    return eventNotHandledErr;
}

OSStatus KavriEditorTimeLineDisplay::GetRegion(int16_t part, QRegion& region)
{
    if (part != kStructureMetaPart && part != kContentMetaPart)
        return eventNotHandledErr;
    region = QRegion(Bounds().ToQRectF().toAlignedRect());
    return noErr;
}

void KavriEditorTimeLineDisplay::Draw(const QRegion& region, CGContext* context)
{
    if (!context)
        return;
    const TRect dirty = region.isEmpty() ? Bounds() : TRect(QRectF(region.boundingRect()));
    const TRect band = CalculateTimelineRect();
    UTimeline::DrawTimeline(context, band, dirty);
    // Painted from back to front, so the marker FindPoint asks first is also the one drawn on top.
    for (auto it = fZOrder.rbegin(); it != fZOrder.rend(); ++it)
        UTimeline::DrawMarker(context, dirty, band, fDuration, fMarkers.Marker(*it), *it == fSelectedMarker,
                              true);

    QPainter& painter = context->Painter();
    const TRect playhead = CalculatePlayheadRect();
    if (playhead.ToQRectF().intersects(dirty.ToQRectF())) {
        if (PlayheadImage())
            painter.drawImage(playhead.ToQRectF(), *PlayheadImage().Get());
        else
            painter.fillRect(playhead.ToQRectF(), Qt::black);
    }
    // Recorded even if the playhead lay outside the dirty area, so that the next
    // InvalidatePlayheadRect knows the place to erase.
    fPlayheadRect = playhead;
    // A selected marker's end that sits at the playhead is marked on the band.
    if (fSelectedMarker != -1 && MarkerIsAtPlayhead(fMarkers.Marker(fSelectedMarker), nullptr) &&
        (fSnapTime == -1 || fSnapTime == fCurrentTime))
        painter.fillRect(QRectF(playhead.Center().x - 1, 15, 1, 11), QColor::fromRgbF(1, 0, 1, 0.8f));

    bool longForm = false;
    // The text shows fCurrentTime, so during a marker drag it gives the handle's time beside a
    // playhead that stands still.
    const TCFString text = UTimeline::BuildTimeString(fCurrentTime, fTimeInfo.frameDuration, longForm);
    const TRect textRect = CalculateFrameCountRect(playhead, longForm);
    painter.save();
    painter.setFont(LabelFont());
    painter.setPen(GetView()->palette().color(IsEnabled() ? QPalette::Active : QPalette::Disabled,
                                              QPalette::WindowText));
    painter.drawText(textRect.ToQRectF(), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text.Ref());
    painter.restore();
    fTimeTextRect = textRect;
}

// ---- Mouse tracking ----

bool KavriEditorTimeLineDisplay::InsideSlop(const CGPoint& point) const
{
    TRect outset = Bounds();
    outset.Outset(kTrackingSlop, kTrackingSlop);
    return outset.Contains(point);
}

OSStatus KavriEditorTimeLineDisplay::Track(TCarbonEvent& event, int16_t* outPart)
{
    // Serves as the phase if the event carries none.
    uint32_t phase = kTrackMouseDown;
    event.GetParameter(ev::kParamTrackPhase, phase);
    CGPoint where;
    const OSStatus located = event.GetParameter(ev::kParamMouseLocation, where);
    uint32_t modifiers = 0;
    event.GetParameter(ev::kParamModifiers, modifiers);
    if (outPart)
        *outPart = 1;
    if (located != noErr)
        return located;
    if (phase == kTrackMouseDown) {
        fTracking = Tracking::kNone;
        int32_t index = -1;
        switch (FindPoint(where, &index)) {
        case kPartAboveBand:
        case kPartPlayhead:
        case kPartBand:
        case kPartMarkerBody:
            // A press on a marker's body counts as a press on the band: it clears the selection
            // and moves the playhead. Only the handles drag a marker.
            SelectMarker(-1, modifiers);
            BeginPlayhead(where);
            break;
        case kPartMarkerStart:
        case kPartMarkerEnd: BeginMarker(index, where, modifiers); break;
        // Below the band fTracking stays kNone, so the later phases of the same press do nothing.
        default: break;
        }
        return noErr;
    }
    if (fTracking == Tracking::kPlayhead)
        FollowPlayhead(where);
    else if (fTracking == Tracking::kMarker)
        FollowMarker(where);
    // The release is followed like a move first, so the final position counts before the drag is
    // closed.
    if (phase == kTrackMouseUp)
        EndTracking();
    return noErr;
}

void KavriEditorTimeLineDisplay::BeginPlayhead(const CGPoint& point)
{
    // Kept so that FollowPlayhead can go back to it when the mouse leaves the slop area.
    fRememberedTime = fCurrentTime;
    fWasPlaying = fMovieView && fMovieView->IsPlaying();
    if (fWasPlaying)
        fMovieView->PausePlaying();
    // The triangle narrows by a point each row: a press on it keeps its distance from the axis.
    const TRect playhead = CalculatePlayheadRect();
    // With the playhead from 88 to 115 and a press five rows below its top, the triangle spans 93
    // up to 110. Elsewhere the offset is 0 and the playhead jumps to the press at once.
    const float d = point.y - playhead.MinY();
    const bool onTriangle = playhead.MinX() + d <= point.x && point.x < playhead.MaxX() - d;
    fGrabOffset = onTriangle ? (playhead.MinX() + playhead.Width() / 2) - point.x : 0;
    if (fGrabOffset == 0 && Bounds().Contains(point))
        SetCurrentTime(XPosToTime(point.x, CalculateTimelineRect(), true));
    fTracking = Tracking::kPlayhead;
}

void KavriEditorTimeLineDisplay::FollowPlayhead(const CGPoint& point)
{
    // Kept inside the view, so a drag a little past either side still gives the first or the last
    // time.
    const float x = std::min(std::max(0.0f, point.x + fGrabOffset), Bounds().Width() - 1);
    if (InsideSlop(point))
        SetCurrentTime(XPosToTime(x, CalculateTimelineRect(), true));
    else
        SetCurrentTime(fRememberedTime);
}

void KavriEditorTimeLineDisplay::BeginMarker(int32_t index, const CGPoint& point, uint32_t modifiers)
{
    if (index < 0 || index >= fMarkers.Count())
        return;
    const KavriMarker marker = fMarkers.Marker(index);
    if (fMovieView)
        fMovieView->PausePlaying();
    // The movie stays paused after a marker drag.
    fWasPlaying = false;
    const TRect band = CalculateTimelineRect();
    TRect body, start, end;
    UTimeline::CalculateMarkerRects(marker, band, fDuration, body, start, end);
    fTrackedStart = start.Contains(point);
    // Measured from the column the end's time falls on, so that a press without a move changes nothing.
    fGrabOffset = point.x - (fTrackedStart ? body.MinX() : body.MaxX() - 1);
    fRememberedTime = fCurrentTime;
    fRememberedMarker = marker;
    fTrackedMarker = marker;
    fTrackedIndex = index;
    // Snapping is offered only if neither end already lies at the playhead; otherwise the handle
    // would stick to the place it is being pulled from.
    fHasSnapX = !MarkerIsAtPlayhead(marker, nullptr);
    if (fHasSnapX) {
        // Has to be taken before SetCurrentTime below moves the current time to the handle, as it
        // is what keeps the playhead picture in place.
        fSnapTime = fCurrentTime;
        fSnapX = float(int32_t(TimeToXPos(fCurrentTime, band)));
    }
    SelectMarker(index, modifiers);
    if (InsideSlop(point))
        SetCurrentTime(fTrackedStart ? marker.Start() : marker.End());
    // Worked out once per drag. The limits hold throughout, since neither the neighbours nor the
    // marker's other end move before EndTracking.
    CalcMarkerConstraints(index, fTrackedStart, &fLower, &fUpper);
    fTracking = Tracking::kMarker;
}

void KavriEditorTimeLineDisplay::FollowMarker(const CGPoint& point)
{
    // Outside the slop area both the time and the marker return to their state before the press.
    // The drag goes on, and coming back inside picks the handle up again.
    if (!InsideSlop(point)) {
        SetCurrentTime(fRememberedTime);
        SetMarker(fTrackedIndex, fRememberedMarker);
        return;
    }
    const float x = point.x - fGrabOffset;
    int64_t t = XPosToTime(x, CalculateTimelineRect(), true);
    // Within one point of the playhead the handle takes its exact time, which need not be the
    // frame start that XPosToTime would give. The limits still apply afterwards.
    if (fHasSnapX && std::abs(x - fSnapX) <= 1)
        t = fSnapTime;
    t = std::min(std::max(t, fLower), fUpper);
    if (fTrackedStart)
        fTrackedMarker.Set(t, fTrackedMarker.End());
    else
        fTrackedMarker.Set(fTrackedMarker.Start(), t);
    SetCurrentTime(t);
    SetMarker(fTrackedIndex, fTrackedMarker);
}

void KavriEditorTimeLineDisplay::EndTracking()
{
    if (fTracking == Tracking::kPlayhead) {
        if (fWasPlaying && fMovieView)
            fMovieView->StartPlaying();
    } else if (fTracking == Tracking::kMarker) {
        // Left until the release, because consolidating may change the list and fTrackedIndex must
        // stay valid during the drag.
        ConsolidateMarkers();
        // Cleared before the repaint request, as CalculatePlayheadRect reads it: the playhead now
        // jumps to fCurrentTime, where the handle was dropped.
        fSnapTime = -1;
        InvalidatePlayheadRect();
    }
    fTracking = Tracking::kNone;
    fHasSnapX = false;
}

// ---- The editor's handle ----

CKavriEditorTimeLine::CKavriEditorTimeLine(const CHIView& view)
    : fView(view), fDisplay(GetTViewFromControl<KavriEditorTimeLineDisplay>(view, true))
{
}

void CKavriEditorTimeLine::SetMovieView(TMovieView* view)
{
    if (fDisplay)
        fDisplay->SetMovieView(view);
}

void CKavriEditorTimeLine::SetDialog(KavriEditorTimeLineClient* client)
{
    if (fDisplay)
        fDisplay->SetClient(client);
}

void CKavriEditorTimeLine::SetTimeInfo(const MovieTimeInfo& info)
{
    if (fDisplay)
        fDisplay->SetTimeInfo(info);
}

void CKavriEditorTimeLine::SetMarkers(const KavriMarkers& markers)
{
    if (fDisplay)
        fDisplay->SetMarkers(markers);
}

KavriMarkers CKavriEditorTimeLine::GetMarkers() const
{
    // Returns a copy, or an empty list when there is no display, so the caller's changes reach the
    // timeline only through SetMarkers.
    return fDisplay ? fDisplay->GetMarkers() : KavriMarkers();
}

void CKavriEditorTimeLine::SetPlayheadAndMarkerTime(int64_t t)
{
    if (fDisplay)
        fDisplay->SetPlayheadAndMarkerTime(t);
}
