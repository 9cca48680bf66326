#pragma once

// The audio streams of a DVD title set, as its IFO file lists them. The probe reads them itself; a
// higher library that holds a full IFO reader may install its own, so that one reading serves both.

#include "media/convert/probe/CFileInfo.h"

#include <cstdint>
#include <span>

class IDVDTitleSetAudio {
public:
    // The title set's audio streams from the IFO's bytes (at least its first 2048): how many were
    // written into `list` (at most its size), 0 when the IFO lists none. A stream of a reserved coding
    // names nothing that could be played or copied and is left out; the others follow in their order.
    virtual int32_t ReadAudioStreams(std::span<const uint8_t> ifo, std::span<FileAudioInfo> list) = 0;

protected:
    ~IDVDTitleSetAudio() = default;
};

// Installs a reader (null puts back the built-in one) and returns the one installed before.
IDVDTitleSetAudio* SetDVDTitleSetAudio(IDVDTitleSetAudio* reader);
// The built-in reading of the audio attribute table at byte 0x204.
int32_t ReadDVDTitleSetAudio(std::span<const uint8_t> ifo, std::span<FileAudioInfo> list);
