#pragma once

#include "media/convert/probe/KavriMarkers.h"
#include "videodisc/ui/TMovieView.h"
#include "views/hiview/CHIView.h"
#include "views/hiview/TViewRegistrar.h"

#include <QSize>

#include <cstdint>
#include <deque>

// What the edit timeline tells the window it lies in: a marker changed.
class KavriEditorTimeLineClient {
public:
    virtual ~KavriEditorTimeLineClient() = default;
    virtual void UpdateDuration() = 0;
};

// The strip under a movie editor's picture: the movie's length as a band, the cut markers as stretches
// with a handle at each end, and a playhead with the current time beside it. Dragging the playhead
// scrubs the movie; dragging a handle changes what stays in. Times are 90 kHz ticks from the start.
class KavriEditorTimeLineDisplay : public TViewPlus {
public:
    static constexpr const char* kClassID = "com.marvok.kavri.EditorTimeLineDisplay";
    static constexpr ControlKind kControlKind{uint32_t(platform::FourCharCode("KvRi")),
                                              uint32_t(platform::FourCharCode("Etld"))};
    static constexpr bool kDragFlag = false;

    // What a point hits.
    enum Part : int16_t {
        kPartNone = 0,
        kPartAboveBand = 1,
        kPartPlayhead = 2,
        kPartBand = 3,
        kPartBelowBand = 4,
        kPartMarkerBody = 5,
        kPartMarkerStart = 6,
        kPartMarkerEnd = 7,
    };
    // The command key takes a click's marker out of the selection.
    static constexpr uint32_t kCommandKeyModifier = 0x100;
    // How far outside the view a drag still counts.
    static constexpr float kTrackingSlop = 20;

    explicit KavriEditorTimeLineDisplay(QWidget* view, bool dragAndDrop = false);
    ~KavriEditorTimeLineDisplay() override;

    static OSStatus RegisterClass();

    void SetMovieView(TMovieView* view) { fMovieView = view; }
    void SetClient(KavriEditorTimeLineClient* client) { fClient = client; }
    void SetTimeInfo(const MovieTimeInfo& info);
    void SetMarkers(const KavriMarkers& markers);
    const KavriMarkers& GetMarkers() const { return fMarkers; }
    // Frame stepping: the playhead moves to `t`, and with it an end of the selected marker that sits at
    // the playhead, never across a neighbour.
    void SetPlayheadAndMarkerTime(int64_t t);

    OSStatus Initialize(TCarbonEvent& event) override;
    int16_t HitTest(const CGPoint& where) override;
    void BoundsChanged(uint32_t attributes, const TRect& before, const TRect& after) override;
    void HiliteChanged(int16_t oldPart, int16_t newPart) override;
    OSStatus ControlHit(int16_t part, uint32_t modifiers) override;
    void Draw(const QRegion& region, CGContext* context) override;
    OSStatus GetRegion(int16_t part, QRegion& region) override;
    OSStatus Track(TCarbonEvent& event, int16_t* outPart) override;

    // The pure pieces the drawing and the tracking are made of, open to tests.
    TRect CalculateTimelineRect() const;
    TRect CalculatePlayheadRect() const;
    int64_t XPosToTime(float x, const TRect& band, bool snap) const;
    float TimeToXPos(int64_t t, const TRect& band) const;
    TRect CalculateFrameCountRect(const TRect& playhead, bool longForm);
    Part FindPoint(const CGPoint& point, int32_t* index) const;
    bool TimeIsPlayheadTime(int64_t t) const;
    bool MarkerIsAtPlayhead(const KavriMarker& marker, bool* isStart) const;
    void CalcMarkerConstraints(int32_t index, bool start, int64_t* lower, int64_t* upper) const;
    int32_t SelectMarker(int32_t index, uint32_t modifiers);
    void SetCurrentTime(int64_t t);
    void SetMarker(int32_t index, const KavriMarker& marker);
    void ConsolidateMarkers();

    int64_t GetDuration() const { return fDuration; }
    int64_t GetCurrentTime() const { return fCurrentTime; }
    int64_t GetSnapTime() const { return fSnapTime; }
    int32_t GetSelectedMarker() const { return fSelectedMarker; }
    const std::deque<int32_t>& GetZOrder() const { return fZOrder; }
    const MovieTimeInfo& GetTimeInfo() const { return fTimeInfo; }

private:
    enum class Tracking { kNone, kPlayhead, kMarker };

    void InitializeMarkerZOrder();
    void InvalidatePlayheadRect();
    void InvalidateRect(const TRect& rect) const;
    QSize GetTextBounds(bool longForm);
    bool InsideSlop(const CGPoint& point) const;
    void BeginPlayhead(const CGPoint& point);
    void FollowPlayhead(const CGPoint& point);
    void BeginMarker(int32_t index, const CGPoint& point, uint32_t modifiers);
    void FollowMarker(const CGPoint& point);
    void EndTracking();

    MovieTimeInfo fTimeInfo;
    int64_t fDuration = 0;
    int64_t fCurrentTime = 0;
    int64_t fSnapTime = -1;
    KavriMarkers fMarkers;
    std::deque<int32_t> fZOrder;
    int32_t fSelectedMarker = -1;
    TMovieView* fMovieView = nullptr;
    KavriEditorTimeLineClient* fClient = nullptr;
    TRect fPlayheadRect;
    TRect fTimeTextRect;
    QSize fShortTextSize;
    QSize fLongTextSize;

    // The drag under way.
    Tracking fTracking = Tracking::kNone;
    float fGrabOffset = 0;
    bool fWasPlaying = false;
    int64_t fRememberedTime = 0;
    int32_t fTrackedIndex = -1;
    bool fTrackedStart = false;
    KavriMarker fTrackedMarker;
    KavriMarker fRememberedMarker;
    bool fHasSnapX = false;
    float fSnapX = 0;
    int64_t fLower = 0;
    int64_t fUpper = 0;
};

// The handle the editor keeps on its timeline view.
class CKavriEditorTimeLine {
public:
    CKavriEditorTimeLine() = default;
    // Throws when the view is no edit timeline.
    explicit CKavriEditorTimeLine(const CHIView& view);
    virtual ~CKavriEditorTimeLine() = default;

    explicit operator bool() const { return fDisplay != nullptr; }
    KavriEditorTimeLineDisplay* Display() const { return fDisplay; }
    const CHIView& View() const { return fView; }

    void SetMovieView(TMovieView* view);
    void SetDialog(KavriEditorTimeLineClient* client);
    void SetTimeInfo(const MovieTimeInfo& info);
    void SetMarkers(const KavriMarkers& markers);
    KavriMarkers GetMarkers() const;
    void SetPlayheadAndMarkerTime(int64_t t);

private:
    CHIView fView;
    KavriEditorTimeLineDisplay* fDisplay = nullptr;
};
