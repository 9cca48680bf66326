/*
 * Works out how much audio a DVD copy keeps or drops and what video quality then fits a target
 * size. Selectors become stream masks in SelectStreams, SplitTitleAudio applies a mask to one
 * title's stream sizes, and CalcAudioSize gathers the result for a title or the whole disc.
 * DvdGetAudioSize reports the kept part, and DvdTranscodeQuality sets both parts against the sizes
 * of the files. Titles are numbered from 1 but stored from index 0. Counts are in sectors, except
 * that DvdGetAudioSize hands out twice that number.
 */
#include "dvdcopy/CDvdTranscode.h"
#include "dvdcopy/FileList.h"

#include <cmath>
#include <vector>

namespace dvdcopy {

// Written in the copy engine's terms: its results, strings and stream records.
using namespace dvdengine;

namespace {

// Word 0 of a selector is read by no rule, which lets DvdGetAudioSize store its answer there.
enum Word { kCoding = 1, kChannels = 2, kLanguage = 3, kPlace = 4 };

// A stream, its place among its title's streams of its kind (from 1), and one selector.
using Match = bool (*)(const DvdCheckStream&, int32_t, const int32_t*);

bool SameAll(const DvdCheckStream& s, int32_t, const int32_t* w)
{
    return s.format == w[kCoding] && s.channels == w[kChannels] && s.language == w[kLanguage];
}
// The very stream the selector was made from: streams alike in everything else are told apart by place.
bool SameStream(const DvdCheckStream& s, int32_t place, const int32_t* w)
{
    // Place 0 means that the selector names no place; this rule then never matches and the looser
    // ones decide.
    return w[kPlace] != 0 && w[kPlace] == place && SameAll(s, place, w);
}
bool SameChannelsAndLanguage(const DvdCheckStream& s, int32_t, const int32_t* w)
{
    return s.channels == w[kChannels] && s.language == w[kLanguage];
}
bool SameCodingAndLanguage(const DvdCheckStream& s, int32_t, const int32_t* w)
{
    return s.format == w[kCoding] && s.language == w[kLanguage];
}
bool SameLanguage(const DvdCheckStream& s, int32_t, const int32_t* w)
{
    return s.language == w[kLanguage];
}
bool SameSubPicture(const DvdCheckStream& s, int32_t place, const int32_t* w)
{
    return w[kPlace] != 0 && w[kPlace] == place && SameLanguage(s, place, w);
}
// Ignores the selector, so the last pass takes every stream that the title filters let through.
bool Any(const DvdCheckStream&, int32_t, const int32_t*)
{
    return true;
}

// The first pass that chooses any stream gives the mask; `none` when no pass does.
template <size_t N>
int32_t SelectStreams(const DvdCheckDisc& disc, int titleSet, int count, const int32_t* selectors, int title,
                      bool audio, const Match (&passes)[N], int32_t none)
{
    // No selectors means no restriction: both callers pass their mask of all streams as `none`.
    if (count <= 0 || selectors == nullptr)
        return none;
    const int bits = audio ? 8 : 32;
    // A looser rule is tried only when the stricter one matched nothing for any selector. If one
    // of two selectors matches exactly and the other only by language, the second adds nothing to
    // the mask.
    for (Match match : passes) {
        uint32_t mask = 0;
        for (size_t t = 0; t < disc.titles.size(); ++t) {
            const DvdCheckTitle& info = disc.titles[t];
            if ((titleSet != 0 && info.vtsNumber != titleSet) ||
                (title != 0 && static_cast<int>(t) + 1 != title))
                continue;
            const std::vector<DvdCheckStream>& streams = audio ? info.audio : info.subpictures;
            for (size_t k = 0; k < streams.size(); ++k) {
                const DvdCheckStream& stream = streams[k];
                // Numbers without a bit in the mask are passed over, which also keeps the shift
                // below in range. They still count toward the place of the streams after them.
                if (stream.streamNumber < 0 || stream.streamNumber >= bits)
                    continue;
                for (int i = 0; i < count; ++i)
                    if (match(stream, static_cast<int32_t>(k + 1),
                              selectors + static_cast<ptrdiff_t>(i) * kSelectorWords))
                        mask |= 1u << stream.streamNumber;
            }
        }
        // Streams 0 and 2 give the mask 5.
        if (mask != 0)
            return static_cast<int32_t>(mask);
    }
    return none;
}

// Widened to 64 bits before the subtraction.
int64_t Span(const DvdCheckTitle& title)
{
    return int64_t{title.lastSector} - title.firstSector;
}

// The title (from 1) that spans the most sectors, the first of equal ones; the disc has titles.
int LongestTitle(const DvdCheckDisc& disc)
{
    size_t largest = 0;
    for (size_t t = 1; t < disc.titles.size(); ++t)
        if (Span(disc.titles[t]) > Span(disc.titles[largest]))
            largest = t;
    return static_cast<int>(largest + 1);
}

}  // namespace

int32_t CDvdTranscode::SelectAudio(const DvdCheckDisc& disc, int titleSet, int count,
                                   const int32_t* selectors, bool, int title) const
{
    // Channels outrank coding: a selector for six English channels takes a six-channel English
    // stream of another coding before an English stereo stream of its own coding.
    static const Match passes[] = {SameStream, SameAll, SameChannelsAndLanguage, SameLanguage, Any};
    return SelectStreams(disc, titleSet, count, selectors, title, true, passes, kAllAudio);
}

int32_t CDvdTranscode::SelectSubPic(const DvdCheckDisc& disc, int titleSet, int count,
                                    const int32_t* selectors, bool, int title) const
{
    // Place and language come first here, and channels play no part.
    static const Match passes[] = {SameSubPicture, SameCodingAndLanguage, SameLanguage, Any};
    return SelectStreams(disc, titleSet, count, selectors, title, false, passes, kAllSubPictures);
}

// `title` has to be a number on the disc, since it is used as an index unchecked once there are
// selectors.
int32_t CDvdTranscode::TitleMask(const DvdCheckDisc& disc, int title, const int32_t* selectors,
                                 int count) const
{
    if (selectors == nullptr)
        return kAllAudio;
    return SelectAudio(disc, disc.titles[static_cast<size_t>(title - 1)].vtsNumber, count, selectors, false,
                       title);
}

// Adds to `dropped` and `kept`, so callers clear them first and can sum over titles. A non-null
// `seconds` means such a sum over the disc; null means one title on its own.
bool CDvdTranscode::SplitTitleAudio(DvdCheckDisc& disc, int title, int32_t mask, int32_t& dropped,
                                    int32_t& kept, double* seconds)
{
    const DvdCheckTitle& info = disc.titles[static_cast<size_t>(title - 1)];
    // One entry more than there are streams, so that a title without audio still has a buffer to
    // pass.
    std::vector<int32_t> sizes(info.audio.size() + 1, 0);
    int32_t count = 0;
    int32_t flags = 0;
    if (discChecker.GetTitleAudioInfo(&disc, title, seconds != nullptr ? &flags : nullptr, sizes.data(),
                                      &count) != S_OK)
        return false;
    if (seconds != nullptr) {
        // In a sum over the disc, a title without this flag adds neither sectors nor time, and
        // that counts as success.
        if ((flags & kTitleIsOwnRange) == 0)
            return true;
        *seconds += std::fabs(info.playSeconds);
    }
    // Sizes come as twice the sectors, so 2,001 adds 1,000. With mask 5, stream 1 goes to
    // `dropped`, as does a stream whose number is outside 0 to 31.
    for (size_t i = 0; i < info.audio.size(); ++i) {
        int number = info.audio[i].streamNumber;
        bool keep = number >= 0 && number < 32 && (mask & (1 << number)) != 0;
        (keep ? kept : dropped) += sizes[i] / 2;
    }
    return true;
}

HRESULT CDvdTranscode::CalcAudioSize(DvdCheckDisc& disc, int& title, bool, const int32_t* selectors,
                                     int countAndMode, int32_t& dropped, int32_t& kept, double& seconds)
{
    dropped = 0;
    kept = 0;
    // The sum over the disc starts from one second, so it is never zero; a single title replaces
    // this value with its own time.
    seconds = 1.0;
    const int titles = static_cast<int>(disc.titles.size());
    if (title == 0 && titles > 0)
        title = LongestTitle(disc);
    const bool oneTitle = title >= 1 && title <= titles;
    // 0x8500 has bit 15 set and 5 in bits 8 to 14, so streams 0 and 2 are kept. Stream 7 has no
    // bit in this form.
    const bool fixedMask = (countAndMode & 0x8000) != 0;
    const int32_t givenMask = (countAndMode >> 8) & 0x7F;
    auto maskOf = [&](int t) { return fixedMask ? givenMask : TitleMask(disc, t, selectors, countAndMode); };

    if (oneTitle) {
        seconds = std::fabs(disc.titles[static_cast<size_t>(title - 1)].playSeconds);
        SplitTitleAudio(disc, title, maskOf(title), dropped, kept, nullptr);
        return S_OK;
    }
    // Title 0 in the call below lets all titles of a set choose together, so titles of the same
    // set get the same mask.
    for (int t = 1; t <= titles; ++t) {
        // Per title, its own title set decides what the selectors choose.
        int32_t mask = fixedMask ? givenMask
                       : selectors == nullptr
                           ? kAllAudio
                           : SelectAudio(disc, disc.titles[static_cast<size_t>(t - 1)].vtsNumber,
                                         countAndMode, selectors, false, 0);
        SplitTitleAudio(disc, t, mask, dropped, kept, &seconds);
    }
    return S_OK;
}

HRESULT CDvdTranscode::DvdGetAudioSize(DvdCheckDisc* disc, int title, int32_t* sizes, int32_t* count,
                                       uint32_t mode)
{
    if (sizes == nullptr)
        return S_FALSE;
    if (disc == nullptr || count == nullptr)
        return E_POINTER;
    int32_t dropped = 0;
    int32_t kept = 0;
    double seconds = 0;
    // Null selectors give the mask of all eight streams, so this is the title's whole audio.
    if (*count <= 0) {
        CalcAudioSize(*disc, title, (mode & 2) != 0, nullptr, 0, dropped, kept, seconds);
        sizes[0] = kept * 2;
        *count = 1;
        return S_OK;
    }
    const int titles = static_cast<int>(disc->titles.size());
    if (title == 0 && titles > 0)
        title = LongestTitle(*disc);
    // Starts from fresh counters at each call, so the figures of different masks do not add up.
    auto keptFor = [&](int32_t mask) {
        int32_t streamDropped = 0;
        int32_t streamKept = 0;
        if (title >= 1 && title <= titles)
            SplitTitleAudio(*disc, title, mask, streamDropped, streamKept, nullptr);
        else {
            // The time is not used; passing the pointer is what makes SplitTitleAudio leave out
            // titles without a range of their own.
            double allSeconds = 1.0;
            for (int t = 1; t <= titles; ++t)
                SplitTitleAudio(*disc, t, mask, streamDropped, streamKept, &allSeconds);
        }
        return streamKept * 2;
    };
    // `sizes` needs room for eight figures here whatever `count` says, and `count` stays as it
    // was.
    if ((mode & 1) != 0) {
        for (int s = 0; s < 8; ++s)
            sizes[s] = keptFor(1 << s);
        return S_OK;
    }
    // `sizes` holds five words for each selector, read and written in place. Words 1 to 4 are left
    // alone, so the array can serve as selectors again.
    for (int32_t i = 0; i < *count; ++i) {
        int32_t* selector = sizes + static_cast<ptrdiff_t>(i) * kSelectorWords;
        int32_t mask = SelectAudio(*disc, 0, 1, selector, false, title >= 1 && title <= titles ? title : 0);
        selector[0] = keptFor(mask);
    }
    return S_OK;
}

// Each 20 sectors per second above 100 add a step, rounded to the nearest: 180 gives 4 and 190
// gives 5.
int32_t QualityOfRate(double h)
{
    // Written as a negation so that a NaN rate also gives 0.
    if (!(h > 100))
        return 0;
    double quality = (h - 100) / 20 + 0.5;
    // Capped before the conversion, so a huge rate cannot overflow the integer.
    return quality >= 9 ? 9 : static_cast<int32_t>(quality);
}

HRESULT CDvdTranscode::DvdTranscodeQuality(DvdCheckDisc* disc, const int32_t* selectors, int count, int title,
                                           uint32_t mode, int32_t* quality, int32_t* target)
{
    if (disc == nullptr || !disc->storage || quality == nullptr || target == nullptr)
        return E_FAIL;
    FileList files;
    HRESULT result = files.Read(disc->storage.Get());
    if (FAILED(result))
        return result;
    if (*target <= 0)
        *target = kDefaultQualityTarget;
    int32_t dropped = 0;
    int32_t kept = 0;
    double seconds = 1.0;
    // May change `title`: 0 becomes the number of the longest title, so the test below sees that
    // title.
    CalcAudioSize(*disc, title, (mode & 2) != 0, selectors, count, dropped, kept, seconds);

    int64_t need = 0;
    int64_t video = 0;
    // Reached for a negative title, one past the last, or a disc without titles; the file totals
    // then stand for the whole disc.
    if (title < 1 || title > static_cast<int>(disc->titles.size())) {
        need = int64_t{files.SourceTotal()} - dropped;
        video = int64_t{files.CompressibleSourceTotal()} - kept - dropped;
    } else {
        int64_t span = Span(disc->titles[static_cast<size_t>(title - 1)]);
        need = span - dropped + 80;
        // With a span of 900,000, 50,000 dropped and 100,000 kept, `need` is 850,080 and the video
        // 750,000. A target of 1,000,000 then leaves 899,920 for the video.
        video = span - dropped - kept;
    }
    // What the target leaves for the video.
    int64_t room = *target - (need - video);
    // The limit is 15,000 seconds for 2,285,000 sectors, about 152 sectors a second. It is tested
    // before the fit, so a title that plays longer than its room allows gets 0 in either case.
    if (title > 0 && seconds > static_cast<double>(room * 15000 / 2285000))
        *quality = 0;
    else if (need <= *target)
        *quality = 10;
    else
        // The video sectors per second that fit; a title under a second counts as one second.
        *quality = QualityOfRate(static_cast<double>(room) / (seconds < 1.0 ? 1.0 : seconds));
    *target = static_cast<int32_t>(need);
    return S_OK;
}

}  // namespace dvdcopy
