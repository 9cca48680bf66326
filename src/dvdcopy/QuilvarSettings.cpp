/*
 * Turns a choice of sources, titles and tracks into a title list for a copy job, and matches a
 * custom list back to a plain copy mode. The settings own deep copies of the sources and a custom
 * list whose entries name them by position, so both must be renumbered together. Each job list
 * starts from the copy mode or the custom list; the normalised form then spells defaults out and
 * the denormalised form drops them. An empty title list stands for the first source's titles and,
 * outside device export, an empty track list for the title's full set.
 */
#include "dvdcopy/QuilvarSettings.h"

int32_t QuilvarAudioTrack::StreamCodeOf(Format format)
{
    switch (format) {
    case kAC3: return 0x80;
    case kMPEG: return 0xC0;
    case kLPCM: return 0xA0;
    case kDTS: return 0x88;
    default: return 0;
    }
}

// Inverts StreamCodeOf for the four named formats only, by exact value: 0x81 gives kOther. Since
// kNone and kOther both map to 0, and 0 comes back as kOther, kNone does not survive the round
// trip.
QuilvarAudioTrack::Format QuilvarAudioTrack::FormatOfStreamCode(int32_t code)
{
    switch (code) {
    case 0x80: return kAC3;
    case 0xC0: return kMPEG;
    case 0xA0: return kLPCM;
    case 0x88: return kDTS;
    default: return kOther;
    }
}

std::vector<int32_t> SelectorWords(const TrackSelector* selectors, int count)
{
    std::vector<int32_t> words;
    // The word order must follow the fields of TrackSelector, because the result carries no
    // labels: two selectors give ten words, the second starting at word 5. Null selectors or a
    // count below 1 give an empty vector.
    for (int i = 0; selectors != nullptr && i < count; ++i)
        words.insert(words.end(), {selectors[i].reserved, selectors[i].streamCode, selectors[i].channels,
                                   selectors[i].language, selectors[i].place});
    return words;
}

void QuilvarAudioTrack::ConvertToTrackSelector(TrackSelector& selector) const
{
    selector = TrackSelector{};
    selector.streamCode = StreamCodeOf(format);
    selector.channels = static_cast<int32_t>(channels);
    // Moves the two letters from the top half of the word to the bottom: 0x656E0000 ("en") becomes
    // 0x656E. The low 16 bits are dropped.
    selector.language = static_cast<int32_t>(language >> 16);
    selector.place = static_cast<int32_t>(streamNumber);
}

// Stream code and channels stay 0, so only language and place describe a subtitle.
void QuilvarSubtitleTrack::ConvertToTrackSelector(TrackSelector& selector) const
{
    selector = TrackSelector{};
    selector.language = static_cast<int32_t>(language >> 16);
    selector.place = static_cast<int32_t>(streamNumber);
}

int32_t QuilvarDiscInfoList::Add(const QuilvarDiscInfo& disc)
{
    discs.Add(disc);
    int32_t position = discs.Count() - 1;
    // The stored copy gets its position as index, whatever index the caller's disc carried. Title
    // lists match entries to sources by this value.
    discs[position].index = position;
    return position;
}

// Closes the gap in the indices but knows nothing of title lists that refer to them;
// QuilvarSettings::RemoveDisc adjusts its custom list first.
void QuilvarDiscInfoList::Remove(int32_t i)
{
    discs.Remove(i);
    for (int32_t j = i; j < discs.Count(); ++j)
        discs[j].index = j;
}

// Takes a deep copy of the tracks, so trimming it here leaves the source's title untouched.
QuilvarSelectedTitle::QuilvarSelectedTitle(int32_t disc_, int32_t title_, const QuilvarTrackSet& tracks,
                                           bool firstAudioOnly, bool firstSubtitleOnly)
    : QuilvarTrackSet(tracks), disc(disc_), title(title_)
{
    if (firstAudioOnly)
        audio.KeepFirstOnly();
    if (firstSubtitleOnly)
        subtitles.KeepFirstOnly();
}

QuilvarSelectedTitleList::QuilvarSelectedTitleList(const QuilvarDiscInfoList* discs, bool firstAudioOnly,
                                                   bool firstSubtitleOnly, bool mainOnly)
{
    if (discs == nullptr)
        return;
    for (int32_t i = 0; i < discs->Count(); ++i)
        AddTitlesAndTracks((*discs)[i], firstAudioOnly, firstSubtitleOnly, mainOnly);
}

void QuilvarSelectedTitleList::AddTitlesAndTracks(const QuilvarDiscInfo& disc, bool firstAudioOnly,
                                                  bool firstSubtitleOnly, bool mainOnly)
{
    for (int32_t t = 0; t < disc.titles.Count(); ++t) {
        const QuilvarTitleInfo& info = disc.titles[t];
        if (mainOnly && !info.isMain)
            continue;
        // Stores t, the index among all the disc's titles, not the engine's titleNumber. With
        // main, extra, main and mainOnly set, the entries are 0 and 2.
        titles.Add(QuilvarSelectedTitle(disc.index, t, info, firstAudioOnly, firstSubtitleOnly));
    }
}

// Entries are matched through disc.index, and entry.title is used unchecked, so it must be a valid
// index into that disc's titles.
template <typename Change>
void QuilvarSelectedTitleList::ForEachEntryOf(const QuilvarDiscInfo& disc, Change change)
{
    for (int32_t i = 0; i < titles.Count(); ++i) {
        QuilvarSelectedTitle& entry = titles[i];
        if (entry.disc == disc.index)
            change(entry, disc.titles[entry.title]);
    }
}

void QuilvarSelectedTitleList::NormalizeTracks(const QuilvarDiscInfo& disc)
{
    ForEachEntryOf(disc, [](QuilvarSelectedTitle& entry, const QuilvarTitleInfo& info) {
        if (entry.audio.Count() == 0)
            entry.audio = info.audio;
        if (entry.subtitles.Count() == 0)
            entry.subtitles = info.subtitles;
    });
}

// Undoes NormalizeTracks. Track lists compare as sets, so a full selection in another order is
// emptied too and comes back in the title's own order.
void QuilvarSelectedTitleList::DenormalizeTracks(const QuilvarDiscInfo& disc)
{
    ForEachEntryOf(disc, [](QuilvarSelectedTitle& entry, const QuilvarTitleInfo& info) {
        if (entry.audio == info.audio)
            entry.audio.RemoveAll();
        if (entry.subtitles == info.subtitles)
            entry.subtitles.RemoveAll();
    });
}

// A list with entries only has its empty track lists filled, and under device export it stays as
// it is. An empty list becomes all titles of the first source, extras included, with just the
// first audio track for device export. Without sources it stays empty.
void QuilvarSelectedTitleList::Normalize(const QuilvarDiscInfoList& discs, bool deviceExport)
{
    if (titles.Count() > 0) {
        if (deviceExport)
            return;
        for (int32_t i = 0; i < discs.Count(); ++i)
            NormalizeTracks(discs[i]);
    } else if (discs.Count() > 0) {
        AddTitlesAndTracks(discs[0], deviceExport, false, false);
    }
}

void QuilvarSelectedTitleList::SortByDiscAndTitle()
{
    // A stable bubble sort: entries of one disc and title keep their order among themselves.
    for (int32_t pass = 0; pass < titles.Count(); ++pass) {
        for (int32_t j = 0; j + 1 < titles.Count(); ++j) {
            const QuilvarSelectedTitle& a = titles[j];
            const QuilvarSelectedTitle& b = titles[j + 1];
            // Equal entries are not swapped, which keeps the sort stable. As disc and title, (1,0)
            // (0,2) (0,1) becomes (0,2) (0,1) (1,0) after one pass and (0,1) (0,2) (1,0) after
            // two.
            if (a.disc > b.disc || (a.disc == b.disc && a.title > b.title))
                titles.Swap(j, j + 1);
        }
    }
}

// Returns a count, not a flag: Add accepts duplicates, so it can exceed 1.
int32_t QuilvarSelectedTitleList::ContainsTitle(int32_t disc, int32_t title) const
{
    int32_t count = 0;
    for (int32_t i = 0; i < titles.Count(); ++i)
        if (titles[i].disc == disc && titles[i].title == title)
            ++count;
    return count;
}

int32_t QuilvarSelectedTitleList::FindFirstTitle(int32_t disc, int32_t title) const
{
    for (int32_t i = 0; i < titles.Count(); ++i)
        if (titles[i].disc == disc && titles[i].title == title)
            return i;
    return -1;
}

void QuilvarSelectedTitleList::RemoveDisc(const QuilvarDiscInfoList& discs, bool deviceExport, int32_t disc)
{
    // An empty list stands for the first source's titles: spell it out before the sources shift.
    Normalize(discs, deviceExport);
    // Runs backwards because Remove shifts the later entries down. Removing disc 1 from entries of
    // discs 0, 1 and 2 leaves entries of discs 0 and 1.
    for (int32_t i = titles.Count() - 1; i >= 0; --i) {
        if (titles[i].disc == disc)
            titles.Remove(i);
        else if (titles[i].disc > disc)
            --titles[i].disc;
    }
}

bool QuilvarSelectedTitleList::operator==(const QuilvarSelectedTitleList& other) const
{
    if (titles.Count() != other.titles.Count())
        return false;
    for (int32_t i = 0; i < titles.Count(); ++i) {
        const QuilvarSelectedTitle& a = titles[i];
        const QuilvarSelectedTitle& b = other.titles[i];
        if (a.disc != b.disc || a.title != b.title || !(static_cast<const QuilvarTrackSet&>(a) == b))
            return false;
    }
    return true;
}

// The include flags are inverted into the "first only" and "main only" filters, so leaving out
// audio or subtitles still keeps the first track of that kind. The custom list is built from the
// parameter because customTitles is declared, and so initialised, before the discs member.
QuilvarSettings::QuilvarSettings(bool deviceExport_, const QuilvarDiscInfoList& discs_, CopyMode mode,
                                 bool includeExtras, bool includeAllAudio, bool includeSubtitles)
    : copyMode(mode), customTitles(&discs_, !includeAllAudio, !includeSubtitles, !includeExtras),
      discs(discs_), deviceExport(deviceExport_)
{
}

void QuilvarSettings::AddDisc(const QuilvarDiscInfo& disc, bool includeExtras, bool includeAllAudio,
                              bool includeSubtitles)
{
    int32_t position = discs.Add(disc);
    // Reads the stored disc, not the argument, since only the stored one has the right index.
    customTitles.AddTitlesAndTracks(discs[position], !includeAllAudio, !includeSubtitles, !includeExtras);
}

void QuilvarSettings::RemoveDisc(int32_t disc)
{
    if (disc < 0 || disc >= discs.Count())
        return;
    // Must come before the source is removed: the list may need the first source's titles spelled
    // out, and its entries still use the old positions.
    customTitles.RemoveDisc(discs, deviceExport, disc);
    discs.Remove(disc);
}

// Only custom mode looks at customTitles, sorting a copy so the user's own order stays. The other
// modes walk all sources and keep every subtitle; device export limits them to the first audio
// track.
QuilvarSelectedTitleList QuilvarSettings::BuildTitleList() const
{
    QuilvarSelectedTitleList list;
    if (copyMode == kCopyCustom) {
        list = customTitles;
        list.SortByDiscAndTitle();
        return list;
    }
    bool firstAudio =
        deviceExport || copyMode == kCopyWholeDiscFirstAudio || copyMode == kCopyMainTitlesFirstAudio;
    bool mainOnly = copyMode == kCopyMainTitles || copyMode == kCopyMainTitlesFirstAudio;
    for (int32_t i = 0; i < discs.Count(); ++i)
        list.AddTitlesAndTracks(discs[i], firstAudio, false, mainOnly);
    return list;
}

std::unique_ptr<QuilvarSelectedTitleList> QuilvarSettings::GetNormalizedTitleList(bool* firstAudioFlag) const
{
    // The flag reports the copy mode alone; device export does not set it.
    if (firstAudioFlag != nullptr)
        *firstAudioFlag = copyMode == kCopyWholeDiscFirstAudio;
    auto list = std::make_unique<QuilvarSelectedTitleList>(BuildTitleList());
    list->Normalize(discs, deviceExport);
    return list;
}

std::unique_ptr<QuilvarSelectedTitleList>
QuilvarSettings::GetDenormalizedTitleList(bool* firstAudioFlag) const
{
    if (firstAudioFlag != nullptr)
        *firstAudioFlag = copyMode == kCopyWholeDiscFirstAudio;
    auto list = std::make_unique<QuilvarSelectedTitleList>(BuildTitleList());
    list->SortByDiscAndTitle();
    if (discs.Count() > 0) {
        // Compared while the tracks are still spelled out, as the defaults are. A job equal to the
        // first source's default titles shrinks to an empty list, which Normalize expands again.
        QuilvarSelectedTitleList defaults;
        defaults.AddTitlesAndTracks(discs[0], deviceExport, false, false);
        if (*list == defaults)
            return std::make_unique<QuilvarSelectedTitleList>();
    }
    // Device export keeps its track lists, because Normalize would not refill emptied ones there.
    if (!deviceExport)
        for (int32_t i = 0; i < discs.Count(); ++i)
            list->DenormalizeTracks(discs[i]);
    return list;
}

int32_t QuilvarSettings::ComputeEffectiveCopyMode() const
{
    if (copyMode != kCopyCustom)
        return copyMode;
    std::unique_ptr<QuilvarSelectedTitleList> job = GetNormalizedTitleList(nullptr);
    struct Candidate {
        bool firstAudioOnly;
        bool mainOnly;
        int32_t result;
    };
    const Candidate candidates[] = {
        {false, false, deviceExport ? 1 : 0},
        {true, false, 1},
        {false, true, deviceExport ? 3 : 2},
        {true, true, 3},
    };
    // The first match wins, so the order matters: if each title is a main title with one audio
    // track, all four candidates are alike and a matching job gives 0, or 1 for device export.
    // Lists compare by position, which works because the job is sorted and candidates are built in
    // disc and title order.
    for (const Candidate& candidate : candidates) {
        QuilvarSelectedTitleList list(&discs, candidate.firstAudioOnly, false, candidate.mainOnly);
        list.Normalize(discs, deviceExport);
        if (*job == list)
            return candidate.result;
    }
    return kCopyCustom;
}

// The whole-disc modes ignore the arguments; the main-title modes need valid indices, as GetTitle
// does not check them.
bool QuilvarSettings::IsTitleIncluded(int32_t disc, int32_t title) const
{
    switch (copyMode) {
    case kCopyWholeDisc:
    case kCopyWholeDiscFirstAudio: return true;
    case kCopyMainTitles:
    case kCopyMainTitlesFirstAudio: return discs.GetTitle(disc, title).isMain;
    default: return customTitles.ContainsTitle(disc, title) > 0;
    }
}

// Selecting a title twice adds nothing. A new entry starts with all its tracks, or with the first
// audio track only for device export.
void QuilvarSettings::SelectCustomTitle(int32_t disc, int32_t title)
{
    if (customTitles.ContainsTitle(disc, title) == 0)
        customTitles.Add(QuilvarSelectedTitle(disc, title, discs.GetTitle(disc, title), deviceExport, false));
}

void QuilvarSettings::DeselectCustomTitle(int32_t disc, int32_t title)
{
    int32_t i = customTitles.FindFirstTitle(disc, title);
    if (i >= 0)
        customTitles.Remove(i);
}

// Entries are allocated one by one, so the pointer survives adding or removing other titles; it
// ends when its own entry is removed or the list is replaced.
QuilvarSelectedTitle* QuilvarSettings::GetSelectedCustomTitle(int32_t disc, int32_t title)
{
    int32_t i = customTitles.FindFirstTitle(disc, title);
    return i < 0 ? nullptr : &customTitles[i];
}

const QuilvarSelectedTitle* QuilvarSettings::GetSelectedCustomTitle(int32_t disc, int32_t title) const
{
    int32_t i = customTitles.FindFirstTitle(disc, title);
    return i < 0 ? nullptr : &customTitles[i];
}

// Either pointer may be null, and neither target is written when the result is false.
bool QuilvarSettings::IsSingleCustomTitleSelected(int32_t* disc, int32_t* title) const
{
    if (customTitles.Count() != 1)
        return false;
    if (disc != nullptr)
        *disc = customTitles[0].disc;
    if (title != nullptr)
        *title = customTitles[0].title;
    return true;
}

// Falls back to the title's full track set when the mode is not custom or the title is not
// selected. The reference points into these settings, so it must not outlive them or the entry.
const QuilvarTrackSet& QuilvarSettings::GetVisibleCustomTitleTrackSet(int32_t disc, int32_t title) const
{
    if (copyMode == kCopyCustom) {
        if (const QuilvarSelectedTitle* entry = GetSelectedCustomTitle(disc, title))
            return *entry;
    }
    return discs.GetTitle(disc, title);
}

QuilvarCompressionInfo::Conversion
QuilvarCompressionInfo::GetConversion(const QuilvarSettings& settings) const
{
    // The margin below 1 lets a ratio such as 0.999995 count as uncompressed, while 0.95 counts as
    // compressed. Only kCopyWholeDisc is whole; the first-audio mode and a custom list are
    // partial, even one that selects everything.
    bool compressed = ratio <= 0.99999;
    if (settings.copyMode == QuilvarSettings::kCopyWholeDisc)
        return compressed ? kConversionWholeCompressed : kConversionWholeFits;
    return compressed ? kConversionPartialCompressed : kConversionPartialFits;
}
