#pragma once

// The video, audio and caption streams of a television recording, found in at most 16 MiB of it: from
// the recorder's private table where there is one, else from the program maps, each stream confirmed
// by well-formed frame headers in its payload.

#include "core/types/Int64.h"
#include "core/types/TFSSpec.h"
#include "media/streams/recordings/ESXDemux.h"

#include <array>
#include <cstdint>
#include <vector>

struct ESXInfo {
    static constexpr int32_t kMaxAudio = 4;
    ESXVideoInfo video;
    int32_t audioCount = 0;
    std::array<ESXAudioInfo, kMaxAudio> audio{};
    bool recorderFlag = false;
    int32_t vbiPID = -1;
};

class ESXFileInfo : public ESXDemux {
public:
    static constexpr int64_t kProbeBytes = 16 << 20;
    static constexpr int32_t kBlockPackets = 1024;

    explicit ESXFileInfo(const TFSSpec& file) : fFile(file) {}

    // `start` is a byte position, or negative for a third into the file. Never throws.
    void GatherInfo(ESXInfo& info, Int64 start);
    // The same over bytes held in memory (the file's bytes from `start`).
    void GatherInfoFromBytes(ESXInfo& info, const uint8_t* bytes, int64_t count);

    void DataArrived(uint32_t codec, int32_t streamId, int32_t pid, int32_t unitStart, bool continuityNonZero,
                     const uint8_t* payload, int32_t length) override;

private:
    struct Slot {
        int32_t pid = -1;
        uint32_t maskedHeader = 0;
        int32_t count = 0;
    };
    // The private table's streams, or false when none is complete in the bytes.
    bool ReadPrivateTable(const uint8_t* bytes, int64_t count);
    void AudioArrived(uint32_t codec, int32_t streamId, int32_t pid, bool flag, const uint8_t* payload,
                      int32_t length);
    void VideoArrived(uint32_t codec, int32_t streamId, int32_t pid, const uint8_t* payload, int32_t length);

    TFSSpec fFile;
    ESXInfo* fInfo = nullptr;
    std::array<Slot, ESXInfo::kMaxAudio> fSlots{};
    std::vector<uint8_t> fGathered;
    bool fVideoWanted = true;
    int32_t fAudioWanted = 1;
    std::vector<std::pair<int32_t, int32_t>> fLanguages;  // PID, language
};
