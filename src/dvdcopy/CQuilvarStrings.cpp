/*
 * Turns a copy job's settings into the localized texts that describe its video, audio, subtitles
 * and menus. The wording comes from one message list by index, and small helpers join, number and
 * count the pieces. The track summaries gather their tracks from the job's normalized titles and
 * then format that list; the title summaries count the same titles and plug the counts and the
 * total duration into a message. The methods that read the job go through fSettings and change
 * nothing in it, so a text reflects the settings at the moment of the call.
 */
#include "dvdcopy/CQuilvarStrings.h"

#include "core/threads/LXTimeStamp.h"
#include "core/types/Utilities.h"
#include "dvdcopy/QuilvarAlerts.h"

#include <cmath>
#include <utility>

namespace {

// Entries of the message list.
enum : int16_t {
    // These numbers are positions in the string list that Msg reads, so an entry may change here
    // only together with the list itself.
    kMainTitleCount = 5,
    kMainTitlesCount = 6,
    kOtherTitleCount = 7,
    kOtherTitlesCount = 8,
    kVideoLabel = 9,
    kVideoWholeDisc = 10,
    kTitleWrapper = 12,
    kVideoMainTitles = 13,
    kVideoCustom = 14,
    kAspectWide = 15,
    kAspectStandard = 16,
    kStandardNTSC = 17,
    kStandardPAL = 18,
    kAudioLabel = 24,
    kAudioAll = 25,
    kAudioFirst = 27,
    kAudioCustom = 28,
    kAudioListOpen = 29,
    kAudioSeparator = 30,
    kAudioListClose = 31,
    kSubtitlesLabel = 32,
    kSubtitlesAll = 33,
    kSubtitlesListOpen = 34,
    kSubtitlesSeparator = 35,
    kSubtitlesListClose = 36,
    kAudioTrackWrapper = 55,
    kAutoFitLabel = 71,
    kNoAudio = 144,
    kNoSubtitles = 145,
    kMainTitleHeader = 146,
    kOtherTitleHeader = 147,
    kMenusLabel = 148,
    kMenusWholeDisc = 149,
    kMenusFirstAudio = 150,
    kNoMenus = 151,
    kCompilationSource = 157,
    kAudioListCut = 166,
    kNumberedTrack = 152,
    kMainTitleNamedHeader = 168,
    kOtherTitleNamedHeader = 169,
    // Said in words where a count would be 0, and the whole-disc summary of a copy without menus.
    kNoOtherTitles = 175,
    kNoMainTitle = 176,
    kVideoEveryTitle = 177,
};

// The format names by format code 0 to 4, and the texts of the channel codes 0 to 7.
constexpr int16_t kFormatNames[] = {37, 44, 45, 42, 43};
// Stands for a format code outside kFormatNames, so an unknown format still gets a name.
constexpr int16_t kOtherFormat = 54;
// Indexed directly by channel code: codes 1 to 4 share one text, and entry 0 also serves codes
// past the end of the table.
constexpr int16_t kChannelTexts[] = {46, 47, 47, 47, 47, 49, 51, 53};

// Both ratios are height divided by width: 9/16 is 0.5625 and 3/4 is 0.75. Each is exact in binary
// floating point, which lets GetTitleDescription compare with ==.
constexpr double kWideAspect = 0.5625;
constexpr double kStandardAspect = 0.75;

TCFString Msg(int16_t index)
{
    return TCFString(kQuilvarMessagesList, index);
}

TCFString Number(int n)
{
    return TCFString::CFPrintf("%d", n);
}

// The two-letter code sits in the upper two bytes, first letter highest: 0x656E0000 gives 'e' and
// 'n'. The lower 16 bits are ignored.
TCFString LanguageName(uint32_t language)
{
    return UISO639Languages::GetLanguage1(static_cast<char>((language >> 24) & 0xFF),
                                          static_cast<char>((language >> 16) & 0xFF));
}

// The descriptions of a list, `separator` between two.
template <typename Track, typename Describe>
TCFString JoinTracks(const QuilvarTrackList<Track>& list, int16_t separator, int limit, Describe describe)
{
    TCFString text;
    for (int32_t i = 0; i < list.Count(); ++i) {
        if (i > 0) {
            // The cut text replaces the separator and ends the list. With a limit of 2 and five
            // tracks, the result is track, separator, track, cut text. A list of exactly `limit`
            // tracks ends before this test can hold, and a limit of 0 or less means no cut.
            if (limit > 0 && i == limit) {
                text += Msg(kAudioListCut);
                break;
            }
            text += Msg(separator);
        }
        text += describe(list[i]);
    }
    return text;
}

// Describes a track, numbered where another of `among` reads the same.
template <typename Track, typename Describe>
TCFString DescribeAmong(const Track& track, const QuilvarTrackList<Track>* among, Describe describe)
{
    // Stream number 0 marks a track without a number of its own, and a null `among` asks for no
    // comparison; both give the plain description.
    const TCFString text = describe(track);
    if (among == nullptr || track.streamNumber == 0)
        return text;
    // The track itself may be in `among`, so entries with its own stream number are passed over;
    // otherwise each track would match itself and be numbered. If streams 1 and 3 read the same
    // and stream 2 differs, 1 and 3 get numbers and 2 stays plain.
    for (int32_t i = 0; i < among->Count(); ++i)
        if ((*among)[i].streamNumber != track.streamNumber && describe((*among)[i]) == text)
            return CQuilvarStrings::NumberedTrackText(track.streamNumber, text);
    return text;
}

// A count of titles; "0 other titles" reads like a fault where a person says there are none.
TCFString CountText(int count, int16_t none, int16_t one, int16_t several)
{
    // Zero has its own wording and takes no parameter; one and several are separate messages, so a
    // translation can inflect them.
    if (count == 0)
        return Msg(none);
    return Msg(count == 1 ? one : several).PlugParams(Number(count));
}

bool IsWholeDiscMode(int32_t mode)
{
    return mode == QuilvarSettings::kCopyWholeDisc || mode == QuilvarSettings::kCopyWholeDiscFirstAudio;
}

}  // namespace

TCFString CQuilvarStrings::Duration(double seconds)
{
    // The buffer starts zeroed, so the string built from it below is empty if nothing gets
    // printed.
    char buffer[255] = {};
    // Works in whole nanoseconds; the cast drops any fraction below one.
    const LXDuration duration(static_cast<int64_t>(seconds * LXDuration::kNanosPerSecond));
    duration.PrintSimpleLatin(buffer, sizeof buffer,
                              LXDuration::kFieldHours | LXDuration::kFieldMinutes | LXDuration::kFieldSeconds,
                              30);
    return TCFString(std::string(buffer), kCFStringEncodingUTF8);
}

TCFString CQuilvarStrings::GetSubtitleTrackDescription(const QuilvarSubtitleTrack& track)
{
    return LanguageName(track.language);
}

// Codes 0 to 4 pick from the table; negative or larger codes fall back to the general name, so the
// array is not read out of bounds.
TCFString CQuilvarStrings::GetAudioFormatName(const QuilvarAudioTrack::Format& format)
{
    const int32_t code = format;
    if (code >= 0 && code < static_cast<int32_t>(std::size(kFormatNames)))
        return Msg(kFormatNames[code]);
    return Msg(kOtherFormat);
}

// Joins language, format and channels with spaces. DescribeAmong compares the unwrapped form, so
// two tracks count as alike when these three texts agree, even if their codes differ, as with
// channel codes 2 and 3.
TCFString CQuilvarStrings::GetAudioTrackDescription(const QuilvarAudioTrack& track, bool wrap)
{
    const int16_t channels =
        track.channels < std::size(kChannelTexts) ? kChannelTexts[track.channels] : kChannelTexts[0];
    const TCFString space(" ");
    const TCFString text =
        LanguageName(track.language) + space + GetAudioFormatName(track.format) + space + Msg(channels);
    return wrap ? Msg(kAudioTrackWrapper).PlugParams(text) : text;
}

// The message takes the stream number first and the description second. Number 0 returns the
// description unchanged.
TCFString CQuilvarStrings::NumberedTrackText(int32_t streamNumber, const TCFString& description)
{
    return streamNumber == 0
               ? description
               : Msg(kNumberedTrack).PlugParams(TCFString::Int(int64_t(streamNumber)), description);
}

// `limit` caps how many tracks are named, while `among` is the wider set a track must be told
// apart from, which may hold more tracks than `list`. An empty list gives the text for no audio
// instead of an empty string.
TCFString CQuilvarStrings::GetAudioInfoForList(const QuilvarTrackList<QuilvarAudioTrack>& list, int limit,
                                               const QuilvarTrackList<QuilvarAudioTrack>* among)
{
    if (list.Count() == 0)
        return Msg(kNoAudio);
    const auto describe = [](const QuilvarAudioTrack& track) {
        return GetAudioTrackDescription(track, false);
    };
    return JoinTracks(list, kAudioSeparator, limit,
                      [&](const QuilvarAudioTrack& track) { return DescribeAmong(track, among, describe); });
}

TCFString CQuilvarStrings::GetSubtitlesInfoForList(const QuilvarTrackList<QuilvarSubtitleTrack>& list,
                                                   const QuilvarTrackList<QuilvarSubtitleTrack>* among)
{
    if (list.Count() == 0)
        return Msg(kNoSubtitles);
    // Passes limit 0, so subtitle lists are named in full.
    return JoinTracks(list, kSubtitlesSeparator, 0, [&](const QuilvarSubtitleTrack& track) {
        return DescribeAmong(track, among, GetSubtitleTrackDescription);
    });
}

TCFString CQuilvarStrings::GetTitleDescription(const QuilvarTitleInfo& title, bool wrap)
{
    TCFString text = Duration(title.duration);
    // A ratio or standard that matches neither known value adds nothing, leaving the duration to
    // stand alone.
    if (title.aspectRatio == kStandardAspect)
        text += Msg(kAspectStandard);
    else if (title.aspectRatio == kWideAspect)
        text += Msg(kAspectWide);
    if (title.videoStandard == 1)
        text += Msg(kStandardNTSC);
    else if (title.videoStandard == 2)
        text += Msg(kStandardPAL);
    return wrap ? Msg(kTitleWrapper).PlugParams(text) : text;
}

TCFString CQuilvarStrings::GetTitleHeader(const QuilvarTitleInfo& title, const TCFString& name)
{
    // A title is known by its own number on the disc, the one players and other tools show, whichever
    // group of the list it falls in.
    const TCFString number = Number(title.titleNumber);
    if (name.IsEmpty())
        return Msg(title.isMain ? kMainTitleHeader : kOtherTitleHeader).PlugParams(number);
    return Msg(title.isMain ? kMainTitleNamedHeader : kOtherTitleNamedHeader).PlugParams(number, name);
}

// Texts are looked up by conversion code, and their message numbers do not run in code order: code
// 1 takes 74 and code 2 takes 73. A code outside 0 to 4 adds nothing, leaving the label alone or
// an empty text.
TCFString CQuilvarStrings::GetAutoFit(const QuilvarCompressionInfo::Conversion& conversion, bool withLabel)
{
    // By conversion 0 to 4.
    constexpr int16_t kFitTexts[] = {72, 74, 73, 75, 192};
    TCFString text = withLabel ? Msg(kAutoFitLabel) : TCFString();
    const int32_t code = conversion;
    if (code >= 0 && code < static_cast<int32_t>(std::size(kFitTexts)))
        text += Msg(kFitTexts[code]);
    return text;
}

namespace {

// The union of one kind of track over the entries of a job's titles.
template <typename Track, typename Member>
QuilvarTrackList<Track> EnabledTracks(const QuilvarSettings& settings, bool mainOnly, Member member)
{
    QuilvarTrackList<Track> result;
    const auto titles = settings.GetNormalizedTitleList(nullptr);
    for (int32_t i = 0; i < titles->Count(); ++i) {
        const QuilvarSelectedTitle& entry = (*titles)[i];
        // isMain belongs to the source disc's title, not to the job's entry, so it is looked up by
        // disc and title.
        if (mainOnly && !settings.GetDiscTitle(entry.disc, entry.title).isMain)
            continue;
        const QuilvarTrackList<Track>& tracks = entry.*member;
        // The summary names each kind of track once, whichever its number in each title.
        for (int32_t k = 0; k < tracks.Count(); ++k) {
            // A copy, so clearing the number leaves the job's own track as it is. With number 0,
            // tracks from this list are also described without a number.
            Track kind = tracks[k];
            kind.streamNumber = 0;
            result.AddTrack(kind);
        }
    }
    return result;
}

}  // namespace

QuilvarTrackList<QuilvarAudioTrack> CQuilvarStrings::GetAllEnabledAudioTracks(bool mainOnly) const
{
    return EnabledTracks<QuilvarAudioTrack>(*fSettings, mainOnly, &QuilvarTrackSet::audio);
}

QuilvarTrackList<QuilvarSubtitleTrack> CQuilvarStrings::GetAllEnabledSubtitleTracks(bool mainOnly) const
{
    return EnabledTracks<QuilvarSubtitleTrack>(*fSettings, mainOnly, &QuilvarTrackSet::subtitles);
}

// Results travel through the references, which are reset first; the return value is 0 in every
// case. A negative `disc` counts the titles of all sources, otherwise only those of that source.
int32_t CQuilvarStrings::GetDiscOverview(int& mainCount, int& otherCount, double& totalDuration,
                                         QuilvarTitleInfo* firstMain, int disc) const
{
    mainCount = 0;
    otherCount = 0;
    totalDuration = 0;
    const auto titles = fSettings->GetNormalizedTitleList(nullptr);
    for (int32_t i = 0; i < titles->Count(); ++i) {
        const QuilvarSelectedTitle& entry = (*titles)[i];
        if (disc >= 0 && entry.disc != disc)
            continue;
        const QuilvarTitleInfo& title = fSettings->GetDiscTitle(entry.disc, entry.title);
        if (title.isMain) {
            // Tested before the increment, so only the first main title in list order is stored.
            // Without a main title, `firstMain` keeps what the caller put there.
            if (mainCount == 0 && firstMain)
                *firstMain = title;
            ++mainCount;
        } else {
            ++otherCount;
        }
        totalDuration += title.duration;
    }
    return 0;
}

TCFString CQuilvarStrings::OverviewText(int16_t message, int disc, QuilvarTitleInfo* firstMain,
                                        int* mainCountOut) const
{
    int mainCount = 0;
    int otherCount = 0;
    double total = 0;
    GetDiscOverview(mainCount, otherCount, total, firstMain, disc);
    if (mainCountOut)
        *mainCountOut = mainCount;
    // Messages used here share one parameter order: main titles, other titles, total duration.
    return Msg(message).PlugParams(CountText(mainCount, kNoMainTitle, kMainTitleCount, kMainTitlesCount),
                                   CountText(otherCount, kNoOtherTitles, kOtherTitleCount, kOtherTitlesCount),
                                   Duration(total));
}

// The second parameter is unnamed and has no effect. A copy mode without a case gives just the
// label, or an empty text without it.
TCFString CQuilvarStrings::GetVideoInfo(bool withLabel, bool) const
{
    TCFString text = withLabel ? Msg(kVideoLabel) : TCFString();
    QuilvarTitleInfo firstMain(0);
    int mainCount = 0;
    switch (fSettings->copyMode) {
    case QuilvarSettings::kCopyWholeDisc:
    case QuilvarSettings::kCopyWholeDiscFirstAudio: {
        // The menus line tells whether the menus come along; this text must not say otherwise.
        bool withMenus = false;
        GetMenusIncluded(&withMenus);
        return text +
               OverviewText(withMenus ? kVideoWholeDisc : kVideoEveryTitle, -1, &firstMain, &mainCount);
    }
    case QuilvarSettings::kCopyMainTitles:
    case QuilvarSettings::kCopyMainTitlesFirstAudio: {
        // Needed even when its text is dropped, since this call fills firstMain and mainCount for
        // the line below. Two or more main titles are summed up by count; a single one is
        // described by its length, picture shape and standard.
        const TCFString overview = OverviewText(kVideoMainTitles, -1, &firstMain, &mainCount);
        return text + (mainCount > 1 ? overview : GetTitleDescription(firstMain, true));
    }
    case QuilvarSettings::kCopyCustom: return text + OverviewText(kVideoCustom, -1, &firstMain, &mainCount);
    default: return text;
    }
}

TCFString CQuilvarStrings::GetAudioInfo(bool withLabel, bool withChoice, int limit) const
{
    // The main titles speak for the copy; only when they carry no audio are the tracks of all
    // titles gathered instead.
    QuilvarTrackList<QuilvarAudioTrack> tracks = GetAllEnabledAudioTracks(true);
    if (tracks.Count() == 0)
        tracks = GetAllEnabledAudioTracks(false);
    TCFString text = GetAudioInfoForList(tracks, limit);
    if (withChoice) {
        const int32_t mode = fSettings->copyMode;
        // Both first-audio modes, and any mode not named here, end in the last choice.
        const int16_t choice =
            mode == QuilvarSettings::kCopyWholeDisc || mode == QuilvarSettings::kCopyMainTitles ? kAudioAll
            : mode == QuilvarSettings::kCopyCustom                                              ? kAudioCustom
                                                                                                : kAudioFirst;
        text = Msg(choice) + Msg(kAudioListOpen) + text + Msg(kAudioListClose);
    }
    return withLabel ? Msg(kAudioLabel) + text : text;
}

TCFString CQuilvarStrings::GetSubtitlesInfo(bool withLabel) const
{
    QuilvarTrackList<QuilvarSubtitleTrack> tracks = GetAllEnabledSubtitleTracks(true);
    if (tracks.Count() == 0)
        tracks = GetAllEnabledSubtitleTracks(false);
    TCFString text = GetSubtitlesInfoForList(tracks);
    // An empty list skips the wrapping, so the text never claims all subtitles while also saying
    // there are none.
    if (IsWholeDiscMode(fSettings->copyMode) && tracks.Count() > 0)
        text = Msg(kSubtitlesAll) + Msg(kSubtitlesListOpen) + text + Msg(kSubtitlesListClose);
    return withLabel ? Msg(kSubtitlesLabel) + text : text;
}

TCFString CQuilvarStrings::GetMenusIncluded(bool* included) const
{
    // Starts from no menus, which stands for several sources, for a source without menus and for
    // any effective mode other than the two whole-disc ones.
    int16_t message = kNoMenus;
    // A copy of the whole disc takes its menus along, when it has any.
    if (fSettings->discs.Count() == 1 && fSettings->discs[0].hasMenus) {
        const int32_t mode = fSettings->ComputeEffectiveCopyMode();
        if (mode == QuilvarSettings::kCopyWholeDisc)
            message = kMenusWholeDisc;
        else if (mode == QuilvarSettings::kCopyWholeDiscFirstAudio)
            message = kMenusFirstAudio;
    }
    // Derived from the message, so the flag and the text cannot disagree; GetVideoInfo relies on
    // it to pick its wording. A null pointer asks for the text alone.
    if (included)
        *included = message != kNoMenus;
    return Msg(message);
}

TCFString CQuilvarStrings::GetMenusInfo() const
{
    return Msg(kMenusLabel) + GetMenusIncluded(nullptr);
}

// Counts only the titles taken from source `disc`, numbered from 0; a negative number would
// describe the whole job.
TCFString CQuilvarStrings::GetCompilationDiscInfo(int disc) const
{
    return OverviewText(kCompilationSource, disc, nullptr, nullptr);
}
