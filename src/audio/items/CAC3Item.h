#pragma once

#include "audio/items/CFileItemSource.h"

class CAC3DecoderSocket;

// An AC-3 file as a sound item's source: 64-bit float samples in the layout asked for, at the stream's
// rate, from a decoder socket over the file's bytes. AC-3 files carry no titles: the item has no name of
// its own.
class CAC3Item : public CFileItemSource {
public:
    // `codingMode` is the layout wanted (0 to 7, 2 for stereo), with an LFE channel when `lfe` is set.
    CAC3Item(const TFSSpec& file, int codingMode, bool lfe);
    CAC3Item(const CAC3Item& other);
    ~CAC3Item() override;

    TRackPtr<CRack> Dup() const override { return TRackPtr<CRack>(new CAC3Item(*this)); }

    int32_t Read(void* buffer, int32_t frames, int64_t position) override;
    int64_t GetFrameCount() const override;
    // The file's name without its suffix, and the kind.
    void GetDescription(TCFString& name, TCFString& kind) const override;

private:
    void OpenAC3File();

    int fCodingMode = 2;
    bool fLfe = false;
    TRackPtr<CAC3DecoderSocket> fDecoder;
};
