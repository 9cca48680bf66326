/*
 * Answers requests for small pictures from a cache and makes the missing ones in idle time. A
 * request that misses becomes a queue item. A renderer turn takes the front item, runs its
 * creator, scales the result, stores it in the cache and then tells the callbacks. Creators, cache
 * and renderer meet in that one turn, which also adjusts the idle interval to the time the work
 * took. Cache and queue have no locks, so calls must stay on one thread.
 */
#include "browser/ui/thumbnails/CThumbnailCache.h"

#include "browser/ui/sources/CMediaBrowserSource.h"
#include "core/LException.h"
#include "core/Log.h"
#include "framework/app/CApplication.h"

#include <QImage>

#include <algorithm>
#include <limits>
#include <vector>

namespace {

// The main thread may be busy this long while a picture is made; playing sound buffers ahead.
constexpr int32_t kRenderLatencyMilliseconds = 5000;

void AnnounceBusy()
{
    CApplication::AnticipateSoundPlayerLatency(kRenderLatencyMilliseconds);
}

// A null picture, or one that already fits, comes back unchanged. A 1920x1080 picture becomes
// 128x72.
TCGImage Scaled(const TCGImage& picture)
{
    const QImage* image = picture.Get();
    if (image == nullptr || image->isNull())
        return picture;
    const QSize fitted = CThumbnailRenderer::FittedSize(image->size());
    if (fitted == image->size())
        return picture;
    // FittedSize has already kept the proportions, so the aspect ratio is ignored here to get
    // exactly that size.
    return TCGImage(image->scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

// The renderer once made; sources that go at the program's end find none and have nothing to cancel.
CThumbnailRenderer* sRenderer = nullptr;

}  // namespace

// Answers true even without a source: the picture then stays as it came in, is cached, and the
// callback still runs.
bool CThumbnailCreatorMB::CreateThumbnail(uint32_t, const TCFString&, TCGImage& picture)
{
    if (fSource != nullptr)
        picture = fSource->GetItemImage(fItem);
    return true;
}

bool CThumbnailCreatorMB2::CreateThumbnail(uint32_t, const TCFString&, TCGImage& picture)
{
    if (fSource != nullptr)
        picture = fSource->GetListImage(fList);
    return true;
}

// ---- the cache

CThumbnailCache& CThumbnailCache::GetThumbnailCache()
{
    static CThumbnailCache cache;
    return cache;
}

// A cached null picture is returned as it is, not replaced by the default. Each miss with a
// creator queues a new item, even when the same key and name already wait; Serve later folds such
// duplicates together.
TCGImage CThumbnailCache::GetImage(uint32_t key, const TCFString& name,
                                   std::unique_ptr<CThumbnailCreator> creator, ThumbnailReadyProc callback,
                                   void* data, bool renderNow, const TCGImage& defaultPicture)
{
    CThumbnailCache& cache = GetThumbnailCache();
    TCGImage picture;
    if (cache.GetImageFromCache(key, name, picture))
        return picture;
    if (creator != nullptr) {
        CThumbnailRenderer::ScheduleRendering(key, name, std::move(creator), callback, data, renderNow);
        // The item just queued is at the front, so the one turn worked on it. This lookup still
        // misses when the creator asked to be tried later.
        if (renderNow && cache.GetImageFromCache(key, name, picture))
            return picture;
    }
    return defaultPicture;
}

bool CThumbnailCache::GetImageFromCache(uint32_t key, const TCFString& name, TCGImage& picture)
{
    bool found = false;
    if (const auto inner = fEntries.find(key); inner != fEntries.end())
        if (const auto entry = inner->second.find(name); entry != inner->second.end()) {
            // A hit takes a fresh stamp, which makes the eviction order one of last use, not of
            // insertion.
            entry->second.stamp = fNextStamp++;
            picture = entry->second.picture;
            found = true;
        }
    RenumberIfNeeded();
    return found;
}

// Replacing a picture changes neither the count nor the other entries, so a full cache evicts only
// for a new name.
void CThumbnailCache::PushImage(uint32_t key, const TCFString& name, const TCGImage& picture)
{
    std::map<TCFString, Entry>& inner = fEntries[key];
    if (const auto entry = inner.find(name); entry != inner.end()) {
        entry->second.stamp = fNextStamp++;
        entry->second.picture = picture;
        return;
    }
    // At 1000 pictures, 100 are dropped and the new one makes 901, so the sort over all entries
    // runs once in about a hundred additions, not at each one.
    if (fCount > kMaxPictures - 1)
        RemoveOldestImages();
    fEntries[key][name] = Entry{picture, key, name, fNextStamp++};
    ++fCount;
    RenumberIfNeeded();
}

void CThumbnailCache::RemoveImage(uint32_t key, const TCFString& name)
{
    const auto inner = fEntries.find(key);
    if (inner == fEntries.end())
        return;
    // The count falls only when something was erased. The inner map stays even when empty, so a
    // reference to it, such as the one PushImage holds during eviction, remains valid.
    if (inner->second.erase(name) > 0)
        --fCount;
}

void CThumbnailCache::RemoveOldestImages()
{
    std::vector<const Entry*> entries;
    for (const auto& [key, inner] : fEntries)
        for (const auto& [name, entry] : inner)
            entries.push_back(&entry);
    // The oldest first; among equal stamps the first in map order.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry* a, const Entry* b) { return a->stamp < b->stamp; });
    const size_t dropped = std::min<size_t>(kDropped, entries.size());
    // Keys and names are copied first, so that no removal works with references into the entry it
    // destroys.
    std::vector<std::pair<uint32_t, TCFString>> victims;
    for (size_t i = 0; i < dropped; ++i)
        victims.emplace_back(entries[i]->key, entries[i]->name);
    for (const auto& [key, name] : victims)
        RemoveImage(key, name);
}

// Packs the stamps together while keeping their order: 7, 40 and 1999999999 become 1, 2 and 3, and
// the next one handed out is 4. This relies on fCount matching the number of entries.
void CThumbnailCache::RenumberImages()
{
    std::vector<Entry*> entries;
    for (auto& [key, inner] : fEntries)
        for (auto& [name, entry] : inner)
            entries.push_back(&entry);
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry* a, const Entry* b) { return a->stamp < b->stamp; });
    int32_t stamp = 1;
    for (Entry* entry : entries)
        entry->stamp = stamp++;
    fNextStamp = fCount + 1;
}

// The limit lies below the int32_t maximum of 2147483647, so the counter is wound back before it
// can overflow. Lookups use up stamps as well, hence the check there too.
void CThumbnailCache::RenumberIfNeeded()
{
    if (fNextStamp > kStampLimit)
        RenumberImages();
}

void CThumbnailCache::Clear()
{
    fEntries.clear();
    fCount = 0;
    fNextStamp = 0;
}

// Unlike a lookup, this leaves the stamp as it is; -1 means not cached.
int32_t CThumbnailCache::StampOf(uint32_t key, const TCFString& name) const
{
    if (const auto inner = fEntries.find(key); inner != fEntries.end())
        if (const auto entry = inner->second.find(name); entry != inner->second.end())
            return entry->second.stamp;
    return -1;
}

// ---- the renderer

CThumbnailRenderer::CThumbnailRenderer()
{
    StartIdling(kIdleMicroseconds / 1e6);
    sRenderer = this;
}

CThumbnailRenderer::~CThumbnailRenderer()
{
    // Sources cancel through this pointer and not through GetRenderer, so a late cancel neither
    // makes a renderer nor reaches a destroyed one.
    sRenderer = nullptr;
}

CThumbnailRenderer& CThumbnailRenderer::GetRenderer()
{
    // Made on first use: idle timers need the application's event loop.
    static CThumbnailRenderer renderer;
    return renderer;
}

void CThumbnailRenderer::ScheduleRendering(uint32_t key, const TCFString& name,
                                           std::unique_ptr<CThumbnailCreator> creator,
                                           ThumbnailReadyProc callback, void* data, bool renderNow)
{
    CThumbnailRenderer& renderer = GetRenderer();
    auto item = std::make_unique<RenderItem>();
    item->key = key;
    item->name = name;
    item->creator = std::move(creator);
    item->callback = callback;
    item->data = data;
    renderer.fQueue.push_front(std::move(item));
    if (renderNow)
        renderer.SpendTime(EventRecord{});
}

void CThumbnailRenderer::CancelRequestsForSource(const CMediaBrowserSource* source)
{
    // Creators that read no source answer null, so a null source would match all of their
    // requests.
    if (source == nullptr || sRenderer == nullptr)
        return;
    std::erase_if(sRenderer->fQueue, [source](const std::unique_ptr<RenderItem>& item) {
        return item->creator != nullptr && item->creator->GetSource() == source;
    });
}

void CThumbnailRenderer::CancelRequestsForData(const void* data)
{
    // Null is the data of requests that passed none; matching it would cancel them together.
    if (data == nullptr || sRenderer == nullptr)
        return;
    std::erase_if(sRenderer->fQueue,
                  [data](const std::unique_ptr<RenderItem>& item) { return item->data == data; });
}

size_t CThumbnailRenderer::QueueLength()
{
    return sRenderer != nullptr ? sRenderer->fQueue.size() : 0;
}

QSize CThumbnailRenderer::FittedSize(QSize size)
{
    if (size.width() <= kMaxSide && size.height() <= kMaxSide)
        return size;
    // Fitted into the square, keeping the proportions; no side below one pixel.
    const int64_t w = size.width();
    // 64-bit, so that the multiplication by kMaxSide cannot overflow. 4000x3000 gives 128x96,
    // 600x800 gives 96x128, and 2000x10 gives 128x1, as 1280 / 2000 would round to 0.
    const int64_t h = size.height();
    if (w >= h)
        return QSize(kMaxSide, int(std::max<int64_t>(1, h * kMaxSide / w)));
    return QSize(int(std::max<int64_t>(1, w * kMaxSide / h)), kMaxSide);
}

void CThumbnailRenderer::SetInterval(int32_t microseconds)
{
    StopIdling();
    StartIdling(microseconds / 1e6);
    fInterval = microseconds;
}

// The picture is cached before any callback runs, so a callback that asks for it again finds it.
// The item must outlive the call, since the callbacks get its key and name.
void CThumbnailRenderer::Serve(RenderItem& item, const TCGImage& picture)
{
    CThumbnailCache::GetThumbnailCache().PushImage(item.key, item.name, picture);
    const ThumbnailReadyProc callback = item.callback;
    void* const data = item.data;
    // The duplicates of the request are served with it; their callbacks run after the queue is tidy,
    // since a callback may schedule again.
    std::vector<std::pair<ThumbnailReadyProc, void*>> calls;
    if (callback != nullptr)
        calls.emplace_back(callback, data);
    for (auto it = fQueue.begin(); it != fQueue.end();) {
        RenderItem& other = **it;
        if (&other != &item && other.key == item.key && other.name == item.name) {
            // A duplicate with the same callback and data as the item is dropped without a second
            // call. Duplicates are compared with the item, not with each other.
            if (other.callback != nullptr && !(other.callback == callback && other.data == data))
                calls.emplace_back(other.callback, other.data);
            it = fQueue.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& [proc, procData] : calls)
        proc(item.key, item.name, procData, picture);
}

void CThumbnailRenderer::SpendTime(const EventRecord&)
{
    if (fQueue.empty()) {
        if (fInterval != kIdleMicroseconds)
            SetInterval(kIdleMicroseconds);
        return;
    }
    AnnounceBusy();
    // The item leaves the queue before any work, so code that schedules or cancels meanwhile
    // cannot destroy it.
    std::unique_ptr<RenderItem> item = std::move(fQueue.front());
    fQueue.pop_front();
    if (item->creator == nullptr)
        return;
    const Int64 started = Int64::Microseconds();
    TCGImage picture;
    try {
        if (item->creator->CreateThumbnail(item->key, item->name, picture)) {
            AnnounceBusy();
            picture = Scaled(picture);
            AnnounceBusy();
            Serve(*item, picture);
        } else {
            // The empty picture is cached as the answer, so the next lookup hits and queues
            // nothing. The callback is not called.
            CThumbnailCache::GetThumbnailCache().PushImage(item->key, item->name, TCGImage());
        }
    } catch (const LException& failure) {
        if (failure.GetErrorCode() == CThumbnailCreator::kErrTryLater) {
            // Nothing is cached, and the item goes to the back with its creator and callback, so
            // the other requests get their turn first.
            fQueue.push_back(std::move(item));
        } else {
            // Other failures are cached too, with whatever picture there is by then, so a failing
            // creator is not run again at each lookup.
            CThumbnailCache::GetThumbnailCache().PushImage(item->key, item->name, picture);
        }
    } catch (...) {
        LogCaught();
        CThumbnailCache::GetThumbnailCache().PushImage(item->key, item->name, picture);
    }
    // Destroyed before the clock is read, so the creator's own cleanup counts as time spent.
    item.reset();

    const int64_t elapsed64 = Int64::Microseconds() - started;
    const int32_t elapsed = int32_t(std::clamp<int64_t>(elapsed64, std::numeric_limits<int32_t>::min(),
                                                        std::numeric_limits<int32_t>::max()));
    // A picture that took 250 ms raises the interval from 100000 to 250000. If the next takes 120
    // ms, the interval falls straight back to 100000, not to 120000.
    if (elapsed > fInterval)
        SetInterval(elapsed);
    else if (elapsed < fInterval && fInterval != kIdleMicroseconds)
        SetInterval(kIdleMicroseconds);
}
