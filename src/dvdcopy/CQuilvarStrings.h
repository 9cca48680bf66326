#pragma once

// The texts that describe a copy job: what it copies of video, audio, subtitles and menus and how it
// fits, and the descriptions of single titles and tracks. Every fixed text is an entry of the copy's
// message list; the settings are only read.

#include "core/types/TCFString.h"
#include "dvdcopy/QuilvarSettings.h"

#include <cstdint>

class CQuilvarStrings {
public:
    explicit CQuilvarStrings(const QuilvarSettings& settings) : fSettings(&settings) {}

    // "1:05:09": hours, then minutes and seconds of two digits, each truncated.
    static TCFString Duration(double seconds);
    static TCFString GetSubtitleTrackDescription(const QuilvarSubtitleTrack& track);
    static TCFString GetAudioFormatName(const QuilvarAudioTrack::Format& format);
    static TCFString GetAudioTrackDescription(const QuilvarAudioTrack& track, bool wrap);
    // A track as a player numbers it ("2: English Dolby Digital stereo"), so that alike tracks are told
    // apart; a track without a number is its description.
    static TCFString NumberedTrackText(int32_t streamNumber, const TCFString& description);
    // With `limit` above 0 and below the count, the list stops after that many tracks with a mark.
    // `among`, when given, holds every track of the title: a listed track whose description another of
    // them shares is numbered.
    static TCFString GetAudioInfoForList(const QuilvarTrackList<QuilvarAudioTrack>& list, int limit,
                                         const QuilvarTrackList<QuilvarAudioTrack>* among = nullptr);
    static TCFString GetSubtitlesInfoForList(const QuilvarTrackList<QuilvarSubtitleTrack>& list,
                                             const QuilvarTrackList<QuilvarSubtitleTrack>* among = nullptr);
    static TCFString GetTitleDescription(const QuilvarTitleInfo& title, bool wrap);
    static TCFString GetTitleHeader(const QuilvarTitleInfo& title, const TCFString& name);
    static TCFString GetAutoFit(const QuilvarCompressionInfo::Conversion& conversion, bool withLabel);

    // The tracks the job keeps, each once, in title order.
    QuilvarTrackList<QuilvarAudioTrack> GetAllEnabledAudioTracks(bool mainOnly) const;
    QuilvarTrackList<QuilvarSubtitleTrack> GetAllEnabledSubtitleTracks(bool mainOnly) const;
    // Counts and total duration of the job's titles of source `disc` (every source when negative).
    int32_t GetDiscOverview(int& mainCount, int& otherCount, double& totalDuration,
                            QuilvarTitleInfo* firstMain, int disc) const;

    TCFString GetVideoInfo(bool withLabel, bool unused) const;
    TCFString GetAudioInfo(bool withLabel, bool withChoice, int limit) const;
    TCFString GetSubtitlesInfo(bool withLabel) const;
    TCFString GetMenusIncluded(bool* included) const;
    TCFString GetMenusInfo() const;
    TCFString GetCompilationDiscInfo(int disc) const;

private:
    // The counts texts and total duration put into a summary message.
    TCFString OverviewText(int16_t message, int disc, QuilvarTitleInfo* firstMain, int* mainCount) const;

    const QuilvarSettings* fSettings = nullptr;
};
