#pragma once

// The streams of a television recording (an MPEG-2 transport stream) as the recording parsers find them,
// and its length from the recorder's index file beside it.

#include "media/convert/probe/CFileInfo.h"

#include <cstdint>
#include <vector>

struct RecordingAudioStream {
    uint32_t format = 0;  // 'mpa ', 'ac-3'...
    uint32_t language = 0;
    int32_t pid = 0;
    int16_t channels = 0;
    int32_t sampleRate = 0;
    int32_t bitRate = 0;
    int32_t samplesPerFrame = 0;
};

struct RecordingStreams {
    uint32_t videoCodec = 0;  // 'mpv ', 'h264', 'mp4v'...
    int32_t videoPID = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitRate = 0;
    double pelAspectRatio = 0;
    double frameRate = 0;
    uint8_t hasSequenceExtension = 0;
    uint8_t progressiveSequence = 0;
    uint8_t chromaFormat = 0;
    uint8_t pictureStructure = 3;
    uint8_t topFieldFirst = 1;
    uint8_t repeatFirstField = 0;
    uint8_t progressiveFrame = 1;
    uint8_t pictureInfoValid = 0;
    std::vector<RecordingAudioStream> audio;
    int32_t vbiPID = -1;
};

// The streams of the recording, looked for from `probeStart` (-1: the parsers' own start).
int32_t ProbeRecordingStreams(const TFSSpec& file, int64_t probeStart, RecordingStreams& streams);
// The recording's length (90 kHz ticks) and the byte position to probe from, from its index file.
int32_t ReadRecordingIndex(const TFSSpec& file, int64_t& duration, int64_t& probeStart);
// The index file of a recording: its name with the extension replaced by ".kavrii".
TFSSpec RecordingIndexFile(const TFSSpec& file);
// Whether the file is one the recorder writes beside a recording (its index, ...), never an item itself.
bool IsRecordingSideFile(const TFSSpec& file);
// The recorder's preferred audio: 1 MPEG audio or 6 AC-3, and a language.
bool GetRecorderDefaultAudio(int32_t& codec, uint32_t& language);
