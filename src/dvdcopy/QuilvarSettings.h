#pragma once

// The description of one DVD copy: analysed sources, their titles and tracks, the copy mode and a custom
// selection. Every type is a plain value; copies are deep, so no two users ever share an instance.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

// A count-and-capacity array whose elements are allocated one by one and owned by the array.
template <typename T>
class TQuilvarArray {
public:
    using Items = std::vector<std::unique_ptr<T>>;

    TQuilvarArray() = default;
    TQuilvarArray(const TQuilvarArray& other)
        : items(DupFrom(other.items, other.capacity)), capacity(other.capacity)
    {
    }
    TQuilvarArray& operator=(const TQuilvarArray& other)
    {
        if (this != &other) {
            // Copy first: a failed copy leaves this array as it was.
            Items copy = DupFrom(other.items, other.capacity);
            RemoveAll();
            items = std::move(copy);
            capacity = other.capacity;
        }
        return *this;
    }
    ~TQuilvarArray() { RemoveAll(); }

    int32_t Count() const { return static_cast<int32_t>(items.size()); }
    int32_t Capacity() const { return capacity; }
    T& operator[](int32_t i) { return *items[static_cast<size_t>(i)]; }
    const T& operator[](int32_t i) const { return *items[static_cast<size_t>(i)]; }

    void Add(const T& item)
    {
        auto copy = std::make_unique<T>(item);
        if (Count() == capacity)
            Grow(capacity == 0 ? 16 : capacity * 2);
        items.push_back(std::move(copy));
    }

    void SetMax(int32_t n)
    {
        if (n == capacity)
            return;
        if (n < 0)
            n = 0;
        while (Count() > n)
            items.pop_back();
        Grow(n);
    }

    void Remove(int32_t i) { items.erase(items.begin() + i); }

    void RemoveAll()
    {
        while (!items.empty())
            items.pop_back();
        Items().swap(items);
        capacity = 0;
    }

    void Swap(int32_t i, int32_t j)
    {
        std::swap(items[static_cast<size_t>(i)], items[static_cast<size_t>(j)]);
    }

    // Deep copies of the first min(count, capacity) elements, in an array with room for `capacity`.
    static Items DupFrom(const Items& from, int32_t capacity)
    {
        Items result;
        if (capacity <= 0)
            return result;
        result.reserve(static_cast<size_t>(capacity));
        for (size_t i = 0; i < from.size() && i < static_cast<size_t>(capacity); ++i)
            result.push_back(std::make_unique<T>(*from[i]));
        return result;
    }

private:
    void Grow(int32_t n)
    {
        Items moved;
        moved.reserve(static_cast<size_t>(n));
        for (auto& item : items)
            moved.push_back(std::move(item));
        items = std::move(moved);
        capacity = n;
    }

    Items items{};
    int32_t capacity = 0;
};

// One track choice as the copy engine receives it: five consecutive 32-bit words.
struct TrackSelector {
    int32_t reserved = 0;
    int32_t streamCode = 0;
    int32_t channels = 0;
    int32_t language = 0;  // two letters, the first in bits 15 to 8
    // The stream's place among its title's streams of its kind, from 1; 0 chooses by description alone.
    // Two streams alike in coding, channels and language are told apart only by it.
    int32_t place = 0;
};

// The selectors as the engine reads them: five 32-bit words each, one after another.
std::vector<int32_t> SelectorWords(const TrackSelector* selectors, int count);

struct QuilvarAudioTrack {
    enum Format : int32_t { kNone = 0, kAC3 = 1, kMPEG = 2, kLPCM = 3, kDTS = 4, kOther = 7 };

    uint32_t language = 0;  // first letter in bits 31 to 24, second in 23 to 16
    Format format = kNone;
    uint32_t channels = 0;
    // The stream's place among its title's audio streams, from 1 (lsdvd's number of the track); 0 when
    // unknown. Two tracks alike in everything else are two tracks.
    uint32_t streamNumber = 0;

    // The first sub-stream number of the DVD-Video audio kind of a format, 0 when it has none.
    static int32_t StreamCodeOf(Format format);
    // The format of an engine stream coding.
    static Format FormatOfStreamCode(int32_t code);

    void ConvertToTrackSelector(TrackSelector& selector) const;
    bool operator==(const QuilvarAudioTrack&) const = default;
};

struct QuilvarSubtitleTrack {
    uint32_t language = 0;
    uint32_t streamNumber = 0;  // the place among the title's sub-picture streams, from 1; 0 when unknown

    void ConvertToTrackSelector(TrackSelector& selector) const;
    bool operator==(const QuilvarSubtitleTrack&) const = default;
};

// A list used as a set: no two equal tracks, and order does not count in comparisons.
template <typename T>
class QuilvarTrackList {
public:
    int32_t FindTrack(const T& track) const
    {
        for (int32_t i = 0; i < tracks.Count(); ++i)
            if (tracks[i] == track)
                return i;
        return -1;
    }
    void AddTrack(const T& track)
    {
        if (FindTrack(track) < 0)
            tracks.Add(track);
    }
    bool IsContainedBy(const QuilvarTrackList& other) const
    {
        for (int32_t i = 0; i < tracks.Count(); ++i)
            if (other.FindTrack(tracks[i]) < 0)
                return false;
        return true;
    }
    bool operator==(const QuilvarTrackList& other) const
    {
        return IsContainedBy(other) && other.IsContainedBy(*this);
    }

    int32_t Count() const { return tracks.Count(); }
    const T& operator[](int32_t i) const { return tracks[i]; }
    // Keeps at most the first track.
    void KeepFirstOnly()
    {
        for (int32_t i = tracks.Count() - 1; i >= 1; --i)
            tracks.Remove(i);
    }
    void RemoveAll() { tracks.RemoveAll(); }

    TQuilvarArray<T> tracks{};
};

struct QuilvarTrackSet {
    QuilvarTrackList<QuilvarAudioTrack> audio{};
    QuilvarTrackList<QuilvarSubtitleTrack> subtitles{};

    bool operator==(const QuilvarTrackSet& other) const
    {
        return audio == other.audio && subtitles == other.subtitles;
    }
};

struct QuilvarTitleInfo : QuilvarTrackSet {
    QuilvarTitleInfo() = default;
    explicit QuilvarTitleInfo(int32_t number) : titleNumber(number) {}

    double duration = 0;
    double aspectRatio = 0;     // height over width
    int32_t videoStandard = 0;  // 1 NTSC, 2 PAL
    int32_t titleNumber = 0;    // the engine's 1-based number
    int32_t ordinal = 0;        // position among the titles of its kind
    bool isMain = true;
};

struct QuilvarDiscInfo {
    int32_t index = 0;
    int64_t size = 0;      // bytes of the source's DVD-Video files
    bool hasMenus = true;  // menus to show, of the disc or of a title set
    TQuilvarArray<QuilvarTitleInfo> titles{};
};

class QuilvarDiscInfoList {
public:
    QuilvarDiscInfoList() = default;
    explicit QuilvarDiscInfoList(int32_t capacity) { discs.SetMax(capacity); }

    int32_t Add(const QuilvarDiscInfo& disc);
    void Remove(int32_t i);
    const QuilvarTitleInfo& GetTitle(int32_t disc, int32_t title) const { return discs[disc].titles[title]; }

    int32_t Count() const { return discs.Count(); }
    const QuilvarDiscInfo& operator[](int32_t i) const { return discs[i]; }
    QuilvarDiscInfo& operator[](int32_t i) { return discs[i]; }

private:
    TQuilvarArray<QuilvarDiscInfo> discs{};
};

struct QuilvarSelectedTitle : QuilvarTrackSet {
    QuilvarSelectedTitle() = default;
    QuilvarSelectedTitle(int32_t disc, int32_t title, const QuilvarTrackSet& tracks, bool firstAudioOnly,
                         bool firstSubtitleOnly);

    int32_t disc = 0;
    int32_t title = 0;  // index into the disc's titles
};

class QuilvarSelectedTitleList {
public:
    QuilvarSelectedTitleList() = default;
    QuilvarSelectedTitleList(const QuilvarDiscInfoList* discs, bool firstAudioOnly, bool firstSubtitleOnly,
                             bool mainOnly);

    void AddTitlesAndTracks(const QuilvarDiscInfo& disc, bool firstAudioOnly, bool firstSubtitleOnly,
                            bool mainOnly);
    void NormalizeTracks(const QuilvarDiscInfo& disc);
    void DenormalizeTracks(const QuilvarDiscInfo& disc);
    void Normalize(const QuilvarDiscInfoList& discs, bool deviceExport);
    // Orders by disc, then by title.
    void SortByDiscAndTitle();
    int32_t ContainsTitle(int32_t disc, int32_t title) const;
    int32_t FindFirstTitle(int32_t disc, int32_t title) const;
    void RemoveDisc(const QuilvarDiscInfoList& discs, bool deviceExport, int32_t disc);

    // Same count, and at each position the same disc, title and track sets.
    bool operator==(const QuilvarSelectedTitleList& other) const;

    int32_t Count() const { return titles.Count(); }
    const QuilvarSelectedTitle& operator[](int32_t i) const { return titles[i]; }
    QuilvarSelectedTitle& operator[](int32_t i) { return titles[i]; }
    void Add(const QuilvarSelectedTitle& title) { titles.Add(title); }
    void Remove(int32_t i) { titles.Remove(i); }

private:
    // Calls change(entry, its title) for every entry of the disc.
    template <typename Change>
    void ForEachEntryOf(const QuilvarDiscInfo& disc, Change change);

    TQuilvarArray<QuilvarSelectedTitle> titles{};
};

class QuilvarSettings {
public:
    enum CopyMode : int32_t {
        kCopyWholeDisc = 0,
        kCopyWholeDiscFirstAudio = 1,
        kCopyMainTitles = 2,
        kCopyMainTitlesFirstAudio = 3,
        kCopyCustom = 4,
    };

    QuilvarSettings() = default;
    QuilvarSettings(bool deviceExport, const QuilvarDiscInfoList& discs, CopyMode mode, bool includeExtras,
                    bool includeAllAudio, bool includeSubtitles);

    void AddDisc(const QuilvarDiscInfo& disc, bool includeExtras, bool includeAllAudio,
                 bool includeSubtitles);
    void RemoveDisc(int32_t disc);
    int32_t GetDiscTitleCount(int32_t disc) const { return discs[disc].titles.Count(); }
    const QuilvarTitleInfo& GetDiscTitle(int32_t disc, int32_t title) const
    {
        return discs.GetTitle(disc, title);
    }

    std::unique_ptr<QuilvarSelectedTitleList> GetNormalizedTitleList(bool* firstAudioFlag) const;
    std::unique_ptr<QuilvarSelectedTitleList> GetDenormalizedTitleList(bool* firstAudioFlag) const;
    int32_t ComputeEffectiveCopyMode() const;

    bool IsTitleIncluded(int32_t disc, int32_t title) const;
    void SelectCustomTitle(int32_t disc, int32_t title);
    void DeselectCustomTitle(int32_t disc, int32_t title);
    QuilvarSelectedTitle* GetSelectedCustomTitle(int32_t disc, int32_t title);
    const QuilvarSelectedTitle* GetSelectedCustomTitle(int32_t disc, int32_t title) const;
    bool IsSingleCustomTitleSelected(int32_t* disc, int32_t* title) const;
    const QuilvarTrackSet& GetVisibleCustomTitleTrackSet(int32_t disc, int32_t title) const;

    CopyMode copyMode = kCopyWholeDisc;
    QuilvarSelectedTitleList customTitles{};
    bool copyDVDROMContent = false;
    int32_t dvdromContentSectors = 0;
    QuilvarDiscInfoList discs{};
    bool deviceExport = false;

private:
    // The list of titles the copy mode names, not yet normalised.
    QuilvarSelectedTitleList BuildTitleList() const;
};

struct QuilvarCompressionInfo {
    enum Conversion : int32_t {
        kConversionPartialFits = 0,
        kConversionPartialCompressed = 1,
        kConversionWholeFits = 2,
        kConversionWholeCompressed = 3,
        // Not even the strongest compression makes the copy fit.
        kConversionTooLarge = 4,
    };

    Conversion GetConversion(const QuilvarSettings& settings) const;

    int64_t size = 0;
    double ratio = 1.0;
    int32_t compressionStep = 0;
    int32_t qualityStep = 0;
    // Why the job could not be sized; 0 when it was.
    int32_t error = 0;
};
