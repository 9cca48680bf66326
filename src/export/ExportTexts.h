#pragma once

#include <cstdint>

// The texts of exports in string list 18127: the panels' entries keep the numbers that the format
// tables name (1 to 75), and the exporters' messages follow them.
namespace exporttexts {

constexpr int16_t kList = 18127;
constexpr int16_t kCannotWrite = 81;
constexpr int16_t kNoWriter = 82;
constexpr int16_t kNoVideoEncoder = 83;
constexpr int16_t kNoSpeechEncoder = 84;
constexpr int16_t kNoSoundEncoder = 85;
constexpr int16_t kDivXNotAvailable = 86;
constexpr int16_t kDivXNoPicture = 87;
constexpr int16_t kDivXPathTooLong = 88;  // ^0 the longest path in bytes
constexpr int16_t kDivXOwnMovie = 89;
constexpr int16_t kRecordingUnreadable = 90;
constexpr int16_t kRecordingSoundKinds = 91;
constexpr int16_t kRecordingNoSound = 92;
constexpr int16_t kRecordingNoMP3Encoder = 93;
constexpr int16_t kRecordingNoAACEncoder = 94;
constexpr int16_t kRecordingVideoKinds = 95;
constexpr int16_t kRecordingAVINeedsMPEG4 = 96;
constexpr int16_t kRecordingNoPicture = 97;
constexpr int16_t kRecordingAVITooLarge = 98;
constexpr int16_t kRecordingPlayerLayout = 99;
constexpr int16_t kRecordingIsTarget = 100;

}  // namespace exporttexts
