#pragma once

#include <cstdint>

// The string lists of the media browser's sources: entry n of a list is line n of its file. The
// column titles keep their entries in list 18133, since list 8133 holds the video disc's texts.
namespace mediabrowsertexts {

constexpr int16_t kColumnTitles = 18133;
constexpr int16_t kListTitles = 8134;
constexpr int16_t kToolTips = 8141;

// Column titles.
constexpr int16_t kColumnName = 9;
constexpr int16_t kColumnItemCount = 10;
constexpr int16_t kColumnRecording = 11;
constexpr int16_t kColumnRecordingCount = 12;
constexpr int16_t kColumnFolder = 15;
constexpr int16_t kColumnPlaylist = 17;

// List titles.
constexpr int16_t kAllPlaylists = 1;
constexpr int16_t kAllFolders = 3;

// Tool-tip labels; the formats put their arguments in place of ^0, ^1 and ^2.
constexpr int16_t kTipLength = 11;
constexpr int16_t kTipEpisode = 12;
constexpr int16_t kTipFile = 13;
constexpr int16_t kTipItems = 14;
constexpr int16_t kTipFolder = 15;
constexpr int16_t kTipPlaylist = 17;
constexpr int16_t kTipRecordings = 18;
constexpr int16_t kTipRecorded = 19;
constexpr int16_t kTipTitle = 22;
constexpr int16_t kTipVideoLine = 24;         // ^0 the video line
constexpr int16_t kTipAudioLine = 25;         // ^0 the audio line
constexpr int16_t kTipLengthVideoSound = 26;  // ^0 the length, ^1 the video, ^2 the sound
constexpr int16_t kTipDescription = 28;

}  // namespace mediabrowsertexts
