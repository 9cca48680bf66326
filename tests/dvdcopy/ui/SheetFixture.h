#pragma once

// Copy jobs made by hand for the settings sheet's tests: discs of main and other titles with audio and
// subtitle tracks, held by a cache of sources as the sheet finds it.

#include "dvdcopy/CQuilvarCache.h"
#include "dvdcopy/QuilvarSettings.h"
#include "support/dvd/TestDisc.h"

#include <memory>
#include <vector>

namespace sheetfixture {

constexpr uint32_t Lang(char a, char b)
{
    return (static_cast<uint32_t>(a) << 24) | (static_cast<uint32_t>(b) << 16);
}

inline const QuilvarAudioTrack kEnglish{Lang('e', 'n'), QuilvarAudioTrack::kAC3, 6, 0};
inline const QuilvarAudioTrack kGerman{Lang('d', 'e'), QuilvarAudioTrack::kAC3, 2, 0};
inline const QuilvarAudioTrack kFrenchDTS{Lang('f', 'r'), QuilvarAudioTrack::kDTS, 6, 0};
inline const QuilvarSubtitleTrack kDutch{Lang('n', 'l'), 0};
inline const QuilvarSubtitleTrack kSpanish{Lang('e', 's'), 0};

inline QuilvarTitleInfo Title(int32_t number, bool isMain, std::vector<QuilvarAudioTrack> audio,
                              std::vector<QuilvarSubtitleTrack> subtitles = {})
{
    QuilvarTitleInfo title(number);
    title.isMain = isMain;
    title.duration = 600 * number;
    title.aspectRatio = 0.5625;
    title.videoStandard = 2;
    for (const auto& track : audio)
        title.audio.AddTrack(track);
    for (const auto& track : subtitles)
        title.subtitles.AddTrack(track);
    return title;
}

// A disc whose titles are main where `main` says so, each with English and German and Dutch subtitles.
inline QuilvarDiscInfo Disc(std::vector<bool> main)
{
    QuilvarDiscInfo disc;
    for (size_t i = 0; i < main.size(); ++i)
        disc.titles.Add(Title(int32_t(i + 1), main[i], {kEnglish, kGerman}, {kDutch}));
    return disc;
}

// A cache whose settings hold the discs; it has no sources of its own, so nothing is analysed.
inline std::unique_ptr<CQuilvarCache> CacheOf(const std::vector<QuilvarDiscInfo>& discs,
                                              QuilvarSettings::CopyMode mode = QuilvarSettings::kCopyCustom,
                                              bool deviceExport = false)
{
    auto cache = std::make_unique<CQuilvarCache>(deviceExport);
    QuilvarDiscInfoList list;
    for (const auto& disc : discs)
        list.Add(disc);
    cache->settings = QuilvarSettings(deviceExport, list, mode, true, true, true);
    return cache;
}

// The options of a generated disc of three titles, one long and two short, with two languages and
// subtitles.
inline TestDiscOptions LongAndTwoShort()
{
    TestDiscOptions options;
    options.titles = 3;
    options.seconds = 6;
    options.mainSeconds = 16;
    options.languages = 2;
    options.subtitles = true;
    return options;
}

}  // namespace sheetfixture
