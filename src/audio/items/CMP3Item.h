#pragma once

#include "audio/items/CDecodedPacketCache.h"
#include "audio/items/CFileItemSource.h"

#include <memory>

class TMP3_MPEGFileReader;

// An MP3 file as a sound item's source: 16-bit samples in the machine's byte order, in the stream's own
// channels (one or two) and rate, decoded into sixteen cached packets of 1,152 frames.
class CMP3Item : public CFileItemSource {
public:
    static constexpr int32_t kPacketFrames = 1152;

    // A file the frame reader refuses: 1; a reader that cannot be made: -108.
    explicit CMP3Item(const TFSSpec& file);
    CMP3Item(const CMP3Item& other);
    ~CMP3Item() override;

    TRackPtr<CRack> Dup() const override { return TRackPtr<CRack>(new CMP3Item(*this)); }

    // Always the count asked for: frames past the end are silence.
    int32_t Read(void* buffer, int32_t frames, int64_t position) override;
    int64_t GetFrameCount() const override;
    TCFString GetItemName() const override { return TitleOrFileName(); }
    void GetDescription(TCFString& name, TCFString& kind) const override;

private:
    void OpenMP3File();
    // Decodes the packet into a silent slot; what cannot be decoded stays silent.
    void LoadMP3Packet(int64_t packet, uint8_t* slot);
    auto Decoder()
    {
        return [this](int64_t packet, uint8_t* slot) { LoadMP3Packet(packet, slot); };
    }

    std::unique_ptr<TMP3_MPEGFileReader> fReader;
    CDecodedPacketCache fPackets{size_t(kPacketFrames) * 4};
    int64_t fPosition = 0;
};
