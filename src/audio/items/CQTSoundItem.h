#pragma once

#include "audio/items/CFileItemSource.h"

#include <memory>

class CQTSoundConverter;

// Any file whose sound the media libraries decode, as a sound item's source: 16-bit stereo in the
// machine's byte order at 44,100 Hz, whatever the sound's own rate.
class CQTSoundItem : public CFileItemSource {
public:
    // Passes on the converter's refusals.
    explicit CQTSoundItem(const TFSSpec& file);
    CQTSoundItem(const CQTSoundItem& other);
    ~CQTSoundItem() override;

    TRackPtr<CRack> Dup() const override { return TRackPtr<CRack>(new CQTSoundItem(*this)); }

    // Always the count asked for: what the converter cannot give is silence.
    int32_t Read(void* buffer, int32_t frames, int64_t position) override;
    int64_t GetFrameCount() const override { return fFrameCount; }
    TCFString GetItemName() const override { return TitleOrFileName(); }
    // The name and the converter's description of the sound.
    void GetDescription(TCFString& name, TCFString& kind) const override;

private:
    static constexpr int32_t kBytesPerFrame = 4;

    // -50 when the item has a converter already.
    void OpenQTFile();

    std::unique_ptr<CQTSoundConverter> fConverter;
    int64_t fFrameCount = 0;
    int64_t fCurrentFrame = 0;
    TCFString fDescription;
};
