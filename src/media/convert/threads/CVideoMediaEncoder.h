#pragma once

#include "media/convert/settings/TMediaSettings.h"
#include "media/convert/threads/CMediaEncoder.h"

#include <cstdint>

// A thread that compresses YUV frames of its source queue with a copy of the video settings.
class CVideoMediaEncoder : public CMediaEncoder {
public:
    explicit CVideoMediaEncoder(const TMediaSettingsVideo& settings);

    int32_t Initialize() override;
    void Finalize() override;

    virtual int32_t InitializeFrameStores();
    virtual int32_t GetFrameSize() const;
    virtual int32_t RefillFrameStores() { return 0; }
    // Reads the next frame's bytes into dst: 0, or -39 at the end of the source.
    virtual int32_t ReadFrame(int32_t frame, void* dst, void* cb, void* cr);
    // The next buffer of the source (the caller gives it back), or null at its end.
    virtual CMediaEncoderBuffer* GetNextFrameBuffer();

    const TMediaSettingsVideo& GetSettings() const { return fSettings; }

protected:
    TMediaSettingsVideo fSettings;
    int32_t fFrameStoreCount = 0;
    int32_t fFrameStoreSequence = 0;
};

// MPEG-1/2 codes of the settings' aspect and frame rate.
class CMPEGVideoMediaEncoder : public CVideoMediaEncoder {
public:
    explicit CMPEGVideoMediaEncoder(const TMediaSettingsVideo& settings);

    int32_t GetFrameSize() const override;
    virtual int32_t GetAspectRatioIndex() const;
    virtual int32_t GetPictureRateIndex() const;

    // The MPEG aspect codes used.
    static constexpr int32_t kAspect4x3 = 2;
    static constexpr int32_t kAspect16x9 = 3;
    static constexpr int32_t kPelAspect625 = 8;
    static constexpr int32_t kPelAspect525 = 12;
};
