// The edit timeline: where times and markers fall on the band, the time text, what a point hits, and
// the drags and frame steps that move the playhead and the marker ends.
#include "videodisc/ui/KavriEditorTimeLineDisplay.h"
#include "videodisc/ui/UTimeline.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QWidget>

namespace {

// Times here are counted in ticks of 90000 to the second, so a frame of 3600 ticks is 1/25 s and
// one of 3003 ticks is about 1/29.97 s. Both divide into ticks exactly, which lets the tests
// compare times as integers.
constexpr int64_t kSecond = 90000;
constexpr int64_t kMinute = 60 * kSecond;

// ---- The drawing functions ----

TEST(UTimeline, TimesFallOnTheBandFromItsLeftEdgeToItsLastColumn)
{
    // The band covers columns 12 to 611, so a whole duration spans 599 steps, not 600. Half a
    // minute gives 12 + 599 / 2 = 311.5. A zero duration yields the left edge instead of a
    // division, and a time past the duration is not clamped: twice the minute lands at 12 + 2 *
    // 599 = 1210.
    const TRect band(12, 14, 600, 12);
    struct Case {
        int64_t t;
        int64_t duration;
        float x;
    };
    for (const Case& c :
         {Case{0, kMinute, 12}, Case{kMinute, kMinute, 611}, Case{kMinute / 2, kMinute, 311.5f},
          Case{kMinute, 0, 12}, Case{2 * kMinute, kMinute, 1210}})
        EXPECT_FLOAT_EQ(UTimeline::TimeToXPos(c.t, c.duration, band), c.x) << c.t << " of " << c.duration;
}

TEST(UTimeline, TheTimeTextShowsHoursOnlyFromAnHourOn)
{
    struct Case {
        int64_t t;
        int64_t frame;
        const char* text;
        bool longForm;
    };
    // The frame field is the rest after whole seconds divided by the frame length, rounded down.
    // One 3003-tick frame before the hour leaves 86997 ticks, and 86997 / 3003 = 28.97 shows as
    // 28. A frame length of 0 drops the field, so the half second of 75.5 s vanishes and the text
    // is 01:15.
    for (const Case& c :
         {Case{3723 * kSecond + 10 * 3600, 3600, "01:02:03.10", true},
          Case{59 * kSecond, 3600, "00:59.00", false}, Case{3600 * kSecond, 3600, "01:00:00.00", true},
          Case{3600 * kSecond - 3003, 3003, "59:59.28", false},
          Case{3600 * kSecond, 3003, "01:00:00.00", true}, Case{75 * kSecond + 45000, 0, "01:15", false},
          Case{7300 * kSecond, 0, "02:01:40", true}, Case{0, 3003, "00:00.00", false}}) {
        // Seeded with the opposite of the expected value, so the check fails if the function
        // leaves the flag unwritten.
        bool longForm = !c.longForm;
        EXPECT_EQ(UTimeline::BuildTimeString(c.t, c.frame, longForm), TCFString(c.text)) << c.t;
        EXPECT_EQ(longForm, c.longForm) << c.text;
    }
}

TEST(UTimeline, MarkerHandlesSitBesideTheBodyWithPicturesAndBelowItWithout)
{
    const TRect band(12, 14, 600, 12);
    // A quarter of the minute is 12 + 599 / 4 = 161.75.
    const KavriMarker marker(kMinute / 4, kMinute / 2);  // columns 161.75 to 311.5
    TRect body, start, end;
    // The pictures are state shared by all users of UTimeline, and they decide the handle
    // geometry. Each test that depends on it therefore sets the state itself and does not rely on
    // the test that ran before.
    UTimeline::ReleaseImages();
    UTimeline::CalculateMarkerRects(marker, band, kMinute, body, start, end);
    // The body includes the column of its end time, hence the extra 1: it is 150.75 wide and its
    // right edge is 312.5, where the end handle without pictures begins.
    EXPECT_EQ(body, TRect(161.75f, 14, 311.5f + 1 - 161.75f, 12));
    EXPECT_EQ(start, TRect(161.75f - 6, 26, 6, 6));
    EXPECT_EQ(end, TRect(312.5f, 26, 6, 6));

    UTimeline::Initialize();
    ASSERT_TRUE(UTimeline::HasHandleImages());
    ASSERT_TRUE(UTimeline::HasBandImages());
    UTimeline::CalculateMarkerRects(marker, band, kMinute, body, start, end);
    // The picture handles overlap the body a little: the start handle reaches 3 columns into it
    // (12 outside, 15 wide) and the end handle begins 2 columns before its right edge. Both run
    // from the top of the band, y 14, down to y 42.
    EXPECT_EQ(start, TRect(161.75f - 12, 14, 15, 28));
    EXPECT_EQ(end, TRect(161.75f + body.Width() - 2, 14, 14, 28));
}

// Paints the band and then one marker over it, with or without pictures, so that single pixels can
// be compared. The painter is ended before the image is returned, so the caller gets a finished
// picture.
QImage Drawn(bool withImages, const KavriMarker& marker)
{
    if (withImages)
        UTimeline::Initialize();
    else
        UTimeline::ReleaseImages();
    QImage picture(640, 50, QImage::Format_ARGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    CGContext context(painter);
    const TRect band(12, 14, 600, 12);
    const TRect all(0, 0, 640, 50);
    UTimeline::DrawTimeline(&context, band, all);
    UTimeline::DrawMarker(&context, all, band, kMinute, marker, false, true);
    painter.end();
    return picture;
}

TEST(UTimeline, WithoutPicturesTheBandIsBlueAndTheKeptStretchDarkened)
{
    const QImage plain = Drawn(false, KavriMarker(kMinute / 4, kMinute / 2));
    // Column 50 lies left of the marker, which covers about 162 to 312, and column 230 lies inside
    // it. Both are read at y 20, in the middle of the band.
    const QColor outside = plain.pixelColor(50, 20);
    EXPECT_GT(outside.blue(), outside.red() + 40);
    const QColor inside = plain.pixelColor(230, 20);
    EXPECT_LT(inside.lightness(), outside.lightness());
    // The handles hang below the band.
    EXPECT_LT(plain.pixelColor(158, 29).lightness(), 240);
    // The start handle without pictures covers x 155.75 to 161.75 and y 26 to 32, so y 29 is on it
    // and y 40 is already background.
    EXPECT_EQ(plain.pixelColor(158, 40), QColor(Qt::white));

    // With pictures the stretch outside the marker is shaded and the kept one is not.
    const QImage skinned = Drawn(true, KavriMarker(kMinute / 4, kMinute / 2));
    EXPECT_LT(skinned.pixelColor(50, 20).lightness() + 20, skinned.pixelColor(230, 20).lightness());
}

// ---- The view ----

class EditTimelineTest : public testing::Test {
protected:
    void SetUp() override
    {
        window.resize(700, 100);
        const TRect frame(10, 10, 624, 44);  // the band: x 12 to 611, 599 columns for the duration
        display = CreateTViewPlus<KavriEditorTimeLineDisplay>(&frame, &window);
        display->SetClient(&client);
        // The fields are start, current time, end, ticks per second and frame length. One minute
        // at 3600 ticks a frame makes 1500 whole frames.
        display->SetTimeInfo(MovieTimeInfo{0, 0, kMinute, 90000, 3600});
    }

    // One phase of a mouse drag at a point of the view.
    void Mouse(uint32_t phase, float x, float y, uint32_t modifiers = 0)
    {
        // The event is built by hand and passed straight to the view, so no real pointer is
        // needed. Each phase must be handled and must report part 1.
        TCarbonEvent track(ev::kClassControl, ev::kControlTrack);
        track.SetParameter(ev::kParamTrackPhase, phase);
        track.SetParameter(ev::kParamMouseLocation, CGPoint{x, y});
        track.SetParameter(ev::kParamModifiers, modifiers);
        int16_t part = 0;
        EXPECT_EQ(display->Track(track, &part), noErr);
        EXPECT_EQ(part, 1);
    }
    // The drag event goes only to the halfway point; the final point arrives with the release.
    // Tests that check the end position thus depend on the release applying its own location.
    void Drag(float fromX, float fromY, float toX, float toY, uint32_t modifiers = 0)
    {
        Mouse(kTrackMouseDown, fromX, fromY, modifiers);
        Mouse(kTrackMouseDragged, (fromX + toX) / 2, (fromY + toY) / 2, modifiers);
        Mouse(kTrackMouseUp, toX, toY, modifiers);
    }
    int64_t TimeAtColumn(float x) const
    {
        // The inverse of the column formula, cut down to a whole frame. Column 200 gives 188 *
        // 5400000 / 599 = 1694824 ticks, or 470 whole frames, which is 1692000.
        return int64_t(double(x - 12) * double(kMinute) / 599) / 3600 * 3600;
    }
    void SetMarkers(std::initializer_list<std::pair<int64_t, int64_t>> pairs)
    {
        KavriMarkers markers;
        for (const auto& [start, end] : pairs)
            markers.AddMarker(KavriMarker(start, end));
        display->SetMarkers(markers);
    }

    struct Client : KavriEditorTimeLineClient {
        void UpdateDuration() override { ++updates; }
        int updates = 0;
    };

    QWidget window;
    KavriEditorTimeLineDisplay* display = nullptr;
    Client client;
};

TEST_F(EditTimelineTest, TheTimeInfoIsKeptIn90kHzTicks)
{
    struct Case {
        MovieTimeInfo info;
        int64_t duration;
        int64_t current;
    };
    // Times are taken relative to the start and rescaled: with 600 ticks a second, 600 to 6600 is
    // 10 s, or 900000, and the current 1200 is 1 s in. A time scale of 0 is read as whole seconds,
    // so 10 becomes 900000.
    for (const Case& c :
         {Case{{0, 45000, 90000, 90000, 3600}, 90000, 45000}, Case{{600, 1200, 6600, 600, 20}, 900000, 90000},
          Case{{0, 1001, 30030, 30000, 1001}, 90090, 3003}, Case{{0, 3, 10, 0, 1}, 900000, 270000}}) {
        display->SetTimeInfo(c.info);
        EXPECT_EQ(display->GetDuration(), c.duration);
        EXPECT_EQ(display->GetCurrentTime(), c.current);
    }
}

TEST_F(EditTimelineTest, PositionsOnTheBandGiveWholeFrames)
{
    const TRect band = display->CalculateTimelineRect();
    EXPECT_EQ(band, TRect(12, 14, 600, 12));
    struct Case {
        float x;
        bool snap;
        int64_t t;
    };
    // Columns outside the band are clamped to 0 or to the full duration. Snapping rounds down,
    // never to the nearest: column 610.9 is 1499.7 frames in and gives frame 1499, so only the
    // last column itself reaches the end.
    for (const Case& c :
         {Case{11.9f, true, 0}, Case{12, true, 0}, Case{610.9f, true, TimeAtColumn(610.9f)},
          Case{611, true, kMinute}, Case{700, false, kMinute}, Case{311.5f, false, kMinute / 2},
          Case{100.3f, true, TimeAtColumn(100.3f)}, Case{100.3f, false, int64_t(88.3 * kMinute / 599)}}) {
        EXPECT_EQ(display->XPosToTime(c.x, band, c.snap), c.t) << c.x;
        if (c.snap) {
            EXPECT_EQ(display->XPosToTime(c.x, band, c.snap) % 3600, 0);
        }
    }
}

TEST_F(EditTimelineTest, APointHitsTheMarkerInFrontFirst)
{
    // The handle points below use y 35, which lies under the band (it ends at y 26) but on the
    // 28-high picture handles. Handles without pictures end at y 32 and would be missed.
    UTimeline::Initialize();
    SetMarkers({{10 * kSecond, 20 * kSecond}, {30 * kSecond, 40 * kSecond}});
    const float x10 = display->TimeToXPos(10 * kSecond, display->CalculateTimelineRect());
    const float x20 = display->TimeToXPos(20 * kSecond, display->CalculateTimelineRect());
    struct Case {
        CGPoint point;
        KavriEditorTimeLineDisplay::Part part;
        int32_t index;
    };
    // The playhead stands at 0: its rectangle is x -12 to 15, y 2 to 27.
    for (const Case& c : {Case{{-1, 20}, KavriEditorTimeLineDisplay::kPartNone, -1},
                          Case{{5, 5}, KavriEditorTimeLineDisplay::kPartPlayhead, -1},
                          Case{{300, 5}, KavriEditorTimeLineDisplay::kPartAboveBand, -1},
                          Case{{500, 20}, KavriEditorTimeLineDisplay::kPartBand, -1},
                          Case{{500, 30}, KavriEditorTimeLineDisplay::kPartBelowBand, -1},
                          Case{{x10 + 20, 20}, KavriEditorTimeLineDisplay::kPartMarkerBody, 0},
                          Case{{x10 - 6, 35}, KavriEditorTimeLineDisplay::kPartMarkerStart, 0},
                          Case{{x20 + 6, 35}, KavriEditorTimeLineDisplay::kPartMarkerEnd, 0}}) {
        // An impossible start value, so that the cases expecting -1 show that the index is written
        // even when no marker is hit.
        int32_t index = 99;
        EXPECT_EQ(display->FindPoint(c.point, &index), c.part) << c.point.x << "," << c.point.y;
        EXPECT_EQ(index, c.index) << c.point.x << "," << c.point.y;
    }
}

TEST_F(EditTimelineTest, AMarkerEndStaysBetweenItsNeighboursAndItsOtherEnd)
{
    SetMarkers({{10 * kSecond, 20 * kSecond}, {30 * kSecond, 40 * kSecond}, {45 * kSecond, 50 * kSecond}});
    struct Case {
        int32_t index;
        bool start;
        int64_t lower;
        int64_t upper;
    };
    // A start may move between the previous marker's end and its own end, an end between its own
    // start and the next marker's start. Where there is no neighbour, 0 or the duration takes its
    // place.
    for (const Case& c :
         {Case{0, true, 0, 20 * kSecond}, Case{0, false, 10 * kSecond, 30 * kSecond},
          Case{1, true, 20 * kSecond, 40 * kSecond}, Case{1, false, 30 * kSecond, 45 * kSecond},
          Case{2, false, 45 * kSecond, kMinute}}) {
        int64_t lower = -1, upper = -1;
        display->CalcMarkerConstraints(c.index, c.start, &lower, &upper);
        EXPECT_EQ(lower, c.lower) << c.index << c.start;
        EXPECT_EQ(upper, c.upper) << c.index << c.start;
    }
}

TEST_F(EditTimelineTest, AClickOnTheBandJumpsThePlayheadToAWholeFrame)
{
    Mouse(kTrackMouseDown, 400.4f, 20);
    EXPECT_EQ(display->GetCurrentTime(), TimeAtColumn(400.4f));
    // Dragged far outside, it goes back to where the drag began; back inside, it scrubs on.
    Mouse(kTrackMouseDragged, 300, 80);
    // The time restored is the one from before the press, 0, not the one the press jumped to. The
    // point is outside because y 80 lies well below the 44-high view; y 40 in the next step is
    // inside again.
    EXPECT_EQ(display->GetCurrentTime(), 0);
    Mouse(kTrackMouseDragged, 200, 40);
    EXPECT_EQ(display->GetCurrentTime(), TimeAtColumn(200));
    Mouse(kTrackMouseUp, 200, 40);

    // A press on the triangle beside its axis keeps its distance from the axis and does not jump.
    const TRect playhead = display->CalculatePlayheadRect();
    const float axis = playhead.MinX() + playhead.Width() / 2;
    // The press is 5 columns left of the axis, and that offset is kept for the drag: releasing at
    // axis + 95 puts the axis at axis + 100.
    Mouse(kTrackMouseDown, axis - 5, 4);
    EXPECT_EQ(display->GetCurrentTime(), TimeAtColumn(200));
    Mouse(kTrackMouseUp, axis + 95, 4);
    EXPECT_EQ(display->GetCurrentTime(), TimeAtColumn(axis + 100));
}

TEST_F(EditTimelineTest, DraggingAStartHandleStopsAtTheMarkersEndAndAtTheNeighbour)
{
    UTimeline::Initialize();
    SetMarkers({{5 * kSecond, 15 * kSecond}, {30 * kSecond, 40 * kSecond}});
    const TRect band = display->CalculateTimelineRect();
    const float start = display->TimeToXPos(30 * kSecond, band);
    // Past its own end: the start stops there.
    Drag(start - 6, 35, start + 300, 35);
    // The end limit is inclusive, so a marker can shrink to zero length, and it stays in the list
    // after the release.
    EXPECT_EQ(display->GetMarkers().Marker(1), KavriMarker(40 * kSecond, 40 * kSecond));
    EXPECT_EQ(display->GetSelectedMarker(), 1);
    EXPECT_GE(client.updates, 1);

    // The markers are set afresh because the first drag collapsed the second one.
    SetMarkers({{5 * kSecond, 15 * kSecond}, {30 * kSecond, 40 * kSecond}});
    // Past the previous marker's end: it stops at that end.
    Drag(start - 6, 35, 12, 35);
    EXPECT_EQ(display->GetMarkers().Marker(1), KavriMarker(15 * kSecond, 40 * kSecond));
    // -1 means no snap target; the target exists only while a marker end is being dragged.
    EXPECT_EQ(display->GetSnapTime(), -1);
    // The playhead went with the dragged end.
    EXPECT_EQ(display->GetCurrentTime(), 15 * kSecond);
}

TEST_F(EditTimelineTest, AMarkerEndSnapsToThePlayheadAndOverlapsJoinAtTheRelease)
{
    UTimeline::Initialize();
    // Half a frame past 25 s: 2251800 / 3600 = 625.5. Rounding to frames cannot produce this time,
    // so finding it on the marker proves the snap to the playhead.
    display->SetCurrentTime(25 * kSecond + 1800);
    SetMarkers({{5 * kSecond, 15 * kSecond}, {30 * kSecond, 40 * kSecond}});
    const TRect band = display->CalculateTimelineRect();
    const float end = display->TimeToXPos(15 * kSecond, band);
    // The playhead is at 261.78, cut to column 261. The handle is gripped 6 columns right of the
    // end, so the pointer at 261 + 6 + 1 puts the end at column 262, one away from the playhead.
    const float playhead = float(int32_t(display->TimeToXPos(25 * kSecond + 1800, band)));
    // Released within a column of the playhead: exactly the playhead's time, off the frame grid.
    Mouse(kTrackMouseDown, end + 6, 35);
    EXPECT_EQ(display->GetSnapTime(), 25 * kSecond + 1800);
    Mouse(kTrackMouseDragged, playhead + 6 + 1, 35);
    EXPECT_EQ(display->GetMarkers().Marker(0).End(), 25 * kSecond + 1800);
    Mouse(kTrackMouseUp, playhead + 6 + 1, 35);
    EXPECT_EQ(display->GetMarkers().Marker(0), KavriMarker(5 * kSecond, 25 * kSecond + 1800));

    // Stored markers that overlap become one covering both once a drag ends: none of the kept time goes.
    KavriMarkers overlapping;
    overlapping.AddMarker(KavriMarker(5 * kSecond, 50 * kSecond));
    overlapping.AddMarker(KavriMarker(10 * kSecond, 20 * kSecond));
    display->SetMarkers(overlapping);
    const float inner = display->TimeToXPos(20 * kSecond, band);
    // 50 columns are about 5 s, so the inner end moves to roughly 25 s and stays within the outer
    // marker. The joined marker must therefore be exactly the outer one.
    Drag(inner + 6, 35, inner + 56, 35);
    ASSERT_EQ(display->GetMarkers().Count(), 1);
    EXPECT_EQ(display->GetMarkers().Marker(0), KavriMarker(5 * kSecond, 50 * kSecond));
}

TEST_F(EditTimelineTest, ACommandClickDragsTheEndButLeavesNoMarkerSelected)
{
    UTimeline::Initialize();
    SetMarkers({{5 * kSecond, 15 * kSecond}});
    const float end = display->TimeToXPos(15 * kSecond, display->CalculateTimelineRect());
    // The modifier is sent with every phase of the drag. It affects the selection only; the end
    // still moves by 100 columns, about 10 s.
    Drag(end + 6, 35, end + 106, 35, KavriEditorTimeLineDisplay::kCommandKeyModifier);
    EXPECT_EQ(display->GetSelectedMarker(), -1);
    EXPECT_GT(display->GetMarkers().Marker(0).End(), 15 * kSecond);
}

TEST_F(EditTimelineTest, FrameStepsCarryTheSelectedEndAtThePlayheadButNotAcrossANeighbour)
{
    UTimeline::Initialize();
    // The second marker starts two frames after the first one ends, so the selected end can take
    // two steps of 3600 before it meets its neighbour.
    SetMarkers({{5 * kSecond, 15 * kSecond}, {15 * kSecond + 7200, 40 * kSecond}});
    display->SetCurrentTime(15 * kSecond);
    display->SelectMarker(0, 0);
    // Starts as true because the playhead is at the marker's end, and the call has to turn it to
    // false.
    bool isStart = true;
    EXPECT_TRUE(display->MarkerIsAtPlayhead(display->GetMarkers().Marker(0), &isStart));
    EXPECT_FALSE(isStart);
    display->SetPlayheadAndMarkerTime(15 * kSecond + 3600);
    EXPECT_EQ(display->GetMarkers().Marker(0).End(), 15 * kSecond + 3600);
    display->SetPlayheadAndMarkerTime(15 * kSecond + 7200);
    display->SetPlayheadAndMarkerTime(15 * kSecond + 10800);
    // The end stops at the next marker's start; the playhead goes on.
    EXPECT_EQ(display->GetMarkers().Marker(0).End(), 15 * kSecond + 7200);
    EXPECT_EQ(display->GetCurrentTime(), 15 * kSecond + 10800);
    // Without a selection only the playhead moves.
    display->SelectMarker(-1, 0);
    display->SetPlayheadAndMarkerTime(5 * kSecond);
    EXPECT_EQ(display->GetMarkers().Marker(0).Start(), 5 * kSecond);
    EXPECT_EQ(display->GetCurrentTime(), 5 * kSecond);
}

TEST_F(EditTimelineTest, TheTimeTextMovesLeftOfThePlayheadAtTheRightEnd)
{
    display->SetCurrentTime(10 * kSecond);
    const TRect leftPlayhead = display->CalculatePlayheadRect();
    const TRect right = display->CalculateFrameCountRect(leftPlayhead, false);
    // Right of the playhead the text keeps a gap of 3 columns; on the left side it sits directly
    // against the playhead's rectangle.
    EXPECT_EQ(right.MinX(), leftPlayhead.MaxX() + 3);
    // At the full duration the playhead stands at column 611 of a view 624 wide, which leaves too
    // little room for the text on its right.
    display->SetCurrentTime(kMinute);
    const TRect endPlayhead = display->CalculatePlayheadRect();
    const TRect left = display->CalculateFrameCountRect(endPlayhead, false);
    EXPECT_EQ(left.MaxX(), endPlayhead.MinX());
    // The long form is wider.
    EXPECT_GT(display->CalculateFrameCountRect(leftPlayhead, true).Width(), right.Width());
}

}  // namespace
