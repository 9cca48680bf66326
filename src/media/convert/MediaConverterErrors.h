#pragma once

#include "platform/Errors.h"

#include <cstdint>

// Codes the conversion job throws besides those of the file system and of its threads.
constexpr int32_t kErrMediaLPCMTooLong = -1310;   // no AIFF-C header can describe the samples
constexpr int32_t kErrMediaAudioFormat = -1111;   // the audio target cannot be encoded
constexpr int32_t kErrMediaReadFailure = -18770;  // a demultiplexed input could not be read
constexpr int32_t kErrMediaMuxFailure = -18771;
// A service of a later part of the program that this build does not offer (an exporter's data
// source, ...).
constexpr int32_t kErrMediaNotAvailable = platform::FourCharCode("nAvl");
// The picture or the sound of a recording ends long before the other: the rest of it was lost.
constexpr int32_t kErrMediaStreamEndsEarly = platform::FourCharCode("EndE");
// A movie's picture size is none its decoder can take: zero, or beyond the decoder's bound.
constexpr int32_t kErrMediaPictureSize = platform::FourCharCode("PicS");
// A Video CD or Super Video CD stream of a movie without sound: the disc's tracks must carry sound.
constexpr int32_t kErrMediaVideoCDNeedsSound = platform::FourCharCode("VCDs");
// A Video CD or Super Video CD stream shorter than the least a disc's track holds.
constexpr int32_t kErrMediaVideoCDTooShort = platform::FourCharCode("VCDt");
// A stream that must carry navigation packs got none to put in its slots.
constexpr int32_t kErrMediaNoNavigationData = platform::FourCharCode("NoNV");
// The alert the job shows for a read failure of a named input.
constexpr int16_t kMediaMessagesList = 8101;
constexpr int16_t kMediaMessageReadFailure = 80;
// The export progress text: a format taking the export name and the pass number.
constexpr int16_t kMediaExportStringsList = 8127;
// The volume (^1) has less room (^3) than the export needs (^2).
constexpr int16_t kMediaExportNoSpaceText = 1;
constexpr int16_t kMediaExportPassText = 30;
