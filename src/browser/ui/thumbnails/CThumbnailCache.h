#pragma once

#include "core/graphics/TCGImage.h"
#include "core/threads/LPeriodical.h"
#include "core/types/Int64.h"
#include "core/types/TCFString.h"

#include <cstdint>
#include <list>
#include <map>
#include <memory>

class CMediaBrowserSource;

// Makes one picture. A creator may throw LException -49 to be asked again later.
class CThumbnailCreator {
public:
    static constexpr int32_t kErrTryLater = -49;

    virtual ~CThumbnailCreator() = default;
    // False: the picture cannot be made (the item is not asked again).
    virtual bool CreateThumbnail(uint32_t key, const TCFString& name, TCGImage& picture) = 0;
    // The source the creator reads, so that its requests go with it; null when it reads none.
    virtual const CMediaBrowserSource* GetSource() const { return nullptr; }
};

// The picture of an item of a source.
class CThumbnailCreatorMB : public CThumbnailCreator {
public:
    CThumbnailCreatorMB(CMediaBrowserSource* source, Int64 item) : fSource(source), fItem(item) {}
    bool CreateThumbnail(uint32_t key, const TCFString& name, TCGImage& picture) override;
    const CMediaBrowserSource* GetSource() const override { return fSource; }

private:
    CMediaBrowserSource* fSource = nullptr;
    Int64 fItem = -1;
};

// The picture of a list of a source.
class CThumbnailCreatorMB2 : public CThumbnailCreator {
public:
    CThumbnailCreatorMB2(CMediaBrowserSource* source, Int64 list) : fSource(source), fList(list) {}
    bool CreateThumbnail(uint32_t key, const TCFString& name, TCGImage& picture) override;
    const CMediaBrowserSource* GetSource() const override { return fSource; }

private:
    CMediaBrowserSource* fSource = nullptr;
    Int64 fList = -1;
};

// Told, on the main thread, that a picture is ready.
using ThumbnailReadyProc = void (*)(uint32_t key, const TCFString& name, void* data, const TCGImage& picture);

// The process-wide cache of media-browser pictures, keyed by a source kind's creator key and a name (an
// item's id as text, a list's id followed by "*"). A null picture is an answer too: the item has none.
// At most 1000 pictures: a new one first drops the 100 used longest ago. Main thread only.
class CThumbnailCache {
public:
    static constexpr int32_t kMaxPictures = 1000;
    static constexpr int32_t kDropped = 100;
    static constexpr int32_t kStampLimit = 2'000'000'000;

    static CThumbnailCache& GetThumbnailCache();

    // The cached picture; else the request is queued (with renderNow the renderer works once at once
    // and the cache is asked again), and the answer is `defaultPicture`. The cache owns the creator.
    static TCGImage GetImage(uint32_t key, const TCFString& name, std::unique_ptr<CThumbnailCreator> creator,
                             ThumbnailReadyProc callback, void* data, bool renderNow,
                             const TCGImage& defaultPicture);

    bool GetImageFromCache(uint32_t key, const TCFString& name, TCGImage& picture);
    void PushImage(uint32_t key, const TCFString& name, const TCGImage& picture);
    void RemoveImage(uint32_t key, const TCFString& name);
    void RemoveOldestImages();
    void RenumberImages();

    int32_t Count() const { return fCount; }
    int32_t NextStamp() const { return fNextStamp; }
    // Empties the cache, for tests.
    void Clear();
    // For tests of the renumbering.
    void SetNextStamp(int32_t stamp) { fNextStamp = stamp; }
    int32_t StampOf(uint32_t key, const TCFString& name) const;

private:
    struct Entry {
        TCGImage picture;
        uint32_t key = 0;
        TCFString name;
        int32_t stamp = 0;
    };
    void RenumberIfNeeded();

    std::map<uint32_t, std::map<TCFString, Entry>> fEntries;
    int32_t fNextStamp = 0;
    int32_t fCount = 0;
};

// The idle task that makes the queued pictures, one per turn, newest request first; after a slow
// picture it waits as long as that picture took. Main thread only.
class CThumbnailRenderer : public LPeriodical {
public:
    static constexpr int32_t kIdleMicroseconds = 100000;
    // Pictures are fitted into this square, keeping their proportions.
    static constexpr int32_t kMaxSide = 128;

    static CThumbnailRenderer& GetRenderer();
    static void ScheduleRendering(uint32_t key, const TCFString& name,
                                  std::unique_ptr<CThumbnailCreator> creator, ThumbnailReadyProc callback,
                                  void* data, bool renderNow);
    // Drops the requests whose creator reads `source`, or whose callback data is `data`: neither may be
    // called once its owner has gone.
    static void CancelRequestsForSource(const CMediaBrowserSource* source);
    static void CancelRequestsForData(const void* data);
    static size_t QueueLength();
    // The size a picture of that size is stored at.
    static QSize FittedSize(QSize size);

    void SpendTime(const EventRecord& event) override;
    int32_t GetIdleInterval() const { return fInterval; }

private:
    struct RenderItem {
        uint32_t key = 0;
        TCFString name;
        std::unique_ptr<CThumbnailCreator> creator;
        ThumbnailReadyProc callback = nullptr;
        void* data = nullptr;
    };
    CThumbnailRenderer();
    ~CThumbnailRenderer() override;
    void SetInterval(int32_t microseconds);
    void Serve(RenderItem& item, const TCGImage& picture);

    int32_t fInterval = kIdleMicroseconds;
    std::list<std::unique_ptr<RenderItem>> fQueue;
};
