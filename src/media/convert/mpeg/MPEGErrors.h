#pragma once

#include "platform/Errors.h"

#include <cstdint>

// Result codes of the program-stream muxer, its inputs and the demuxer.
constexpr int32_t kErrMuxerLateData = -18771;          // more late data in a second of SCR than allowed
constexpr int32_t kErrBadTemporalReferences = -18774;  // a GOP's pictures are not numbered 0..n-1
constexpr int32_t kErrAudioFrameHeader = -18775;       // an audio frame without a readable header
constexpr int32_t kErrDemuxerBufferFull = -18776;      // a payload that does not fit even after a flush
// A video stream whose first block holds no sequence header: nothing could be multiplexed.
constexpr int32_t kErrNoSequenceHeader = -18777;
// A DVD title set stream whose navigation packs could not be had from the info client.
constexpr int32_t kErrNoNavigationPack = -18778;
// An LPCM layout (channels, bits, rate) that no DVD packet layout exists for.
constexpr int32_t kErrLPCMLayout = -18779;
