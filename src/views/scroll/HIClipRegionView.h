#pragma once

#include "core/types/LListener.h"
#include "views/hiview/TViewRegistrar.h"

class HIClipRegionView;

// A client that draws into a clip-region view.
class HIClipRegionClient {
public:
    virtual ~HIClipRegionClient() = default;
    virtual void ClipChanged(HIClipRegionView* view) = 0;
    virtual void Draw(const QRegion& visible, CGContext* context, const TRect& bounds,
                      HIClipRegionView* view) = 0;
    virtual OSStatus GetRegion(int16_t part, QRegion& region) = 0;
};

// Keeps its rectangle in window content coordinates and its visible rectangle up to date through a
// clip watcher, for a client that draws into it.
class HIClipRegionView : public TViewPlus, public LListener {
public:
    static constexpr const char* kClassID = "com.marvok.hif.HIClipRegionView";
    static constexpr ControlKind kControlKind{uint32_t(platform::FourCharCode("MaRv")),
                                              uint32_t(platform::FourCharCode("C6Pv"))};
    static constexpr uint32_t kWatcherSignature = uint32_t(platform::FourCharCode("clpW"));

    explicit HIClipRegionView(QWidget* view) : TViewPlus(view, false) {}

    void InitializeSelf(TCarbonEvent& event) override;
    void ListenToMessage(int32_t message, void* param) override;
    void BoundsChanged(uint32_t attributes, const TRect& before, const TRect& after) override;
    void Draw(const QRegion& region, CGContext* context) override;
    OSStatus GetRegion(int16_t part, QRegion& region) override;
    void VerifyCoordinates();

    void SetClient(HIClipRegionClient* client) { fClient = client; }
    const TRect& ContentRect() const { return fContentRect; }
    const TRect& VisibleRect() const { return fVisibleRect; }

private:
    TRect fContentRect;
    TRect fVisibleRect;
    HIClipRegionClient* fClient = nullptr;  // not owned
};
