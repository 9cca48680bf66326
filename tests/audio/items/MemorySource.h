#pragma once

#include "ItemFiles.h"

#include "audio/items/CSoundItemSource.h"
#include "audio/items/KRVFQuantizer.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

// A source over samples held in memory, at their own format, as a file-based source reads them: the
// full count always, silence outside the sound.
class MemorySource : public CSoundItemSource {
public:
    MemorySource(const CSoundTraits& traits, std::vector<uint8_t> bytes)
        : CSoundItemSource(kAiffFileType, traits), fBytes(std::move(bytes))
    {
    }
    TRackPtr<CRack> Dup() const override { return TRackPtr<CRack>(new MemorySource(*this)); }

    int32_t Read(void* buffer, int32_t frames, int64_t position) override
    {
        if (position == kCurrentPosition)
            position = fPosition;
        const int64_t size = GetFrameSize();
        auto* out = static_cast<uint8_t*>(buffer);
        std::memset(out, 0, size_t(frames * size));
        const int64_t from = std::max<int64_t>(position, 0);
        const int64_t to = std::min<int64_t>(position + frames, GetFrameCount());
        if (from < to)
            std::memcpy(out + (from - position) * size, fBytes.data() + from * size,
                        size_t((to - from) * size));
        fPosition = position + frames;
        return frames;
    }
    int64_t GetFrameCount() const override { return int64_t(fBytes.size()) / GetFrameSize(); }
    CSoundItemSpec GetSoundItemSpec() const override { return CSoundItemSpec(TFSSpec(), 0); }
    TCFString GetItemName() const override { return fName; }
    uint32_t GetTimeStamp() const override { return 0; }
    int64_t GetFileLength() const override { return int64_t(fBytes.size()); }
    void CloseSoundItemFiles() override {}
    bool ReopenSoundItemFiles() override { return false; }

    TCFString fName;

private:
    std::vector<uint8_t> fBytes;
    int64_t fPosition = 0;
};

// What sox makes of `input` (an effect chain such as "synth 3 sine 440") as raw samples of the format:
// 16-bit native or 32-bit float, the format's channels and rate, without dither.
inline TRackPtr<MemorySource> SoxSource(const CSoundTraits& traits, const std::string& input,
                                        const std::string& name)
{
    const std::filesystem::path raw = SoxFiles::Shared().Folder() / (name + ".raw");
    const bool floats = traits.GetSampleType() == CSampleType::kFloat32;
    ShellOutput("sox -D -n -r " + std::to_string(traits.GetSampleRate()) + " -c " +
                std::to_string(traits.GetChannels()) + (floats ? " -e float -b 32" : " -e signed -b 16") +
                " -L -t raw " + Quoted(raw.string()) + " " + input);
    return TRackPtr<MemorySource>(new MemorySource(traits, ReadBytes(raw)));
}

// Dither adds noise that no outside judge could follow, nor a second reading.
class NoDither {
public:
    NoDither() { KRVFQuantizer::sDitheringActive = false; }
    ~NoDither() { KRVFQuantizer::sDitheringActive = true; }
    NoDither(const NoDither&) = delete;
    NoDither& operator=(const NoDither&) = delete;
};
