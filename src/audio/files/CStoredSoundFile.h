#pragma once

#include "audio/files/CSoundFile.h"
#include "core/Log.h"

// The readers of files that hold their samples as stored PCM: the parser finds where the sample data
// starts and how long it is, and the samples are read from there as they are.
class CStoredSoundFile : public CSoundFile {
public:
    using CSoundFile::CSoundFile;

    bool ShouldPrecache() const override { return GetNativeMode().mSampleRate != 44100; }
    void ReadNativeFrames(int64_t firstFrame, int32_t frameCount, void* destination) override;
    // Sample bytes from `position` of the data; past the data, zeros. A negative position: -50.
    virtual void ReadNativeBytes(char* destination, int32_t byteCount, int64_t position);

    uint32_t GetCompression() const { return fCompression; }
    int64_t GetDataStart() const { return fDataStart; }
    int64_t GetDataSize() const { return fDataSize; }

protected:
    // A reader of this kind for CD audio, initialised on the file, tells its native format; any failure
    // answers false with the outputs cleared.
    template <class Reader>
    static bool ProbeForCDAudio(const TFSSpec& file, tSoundInfo& info, int64_t& dataSize,
                                uint32_t& compression)
    {
        try {
            Reader reader(kSoundModeCD);
            reader.Initialize(file);
            FillSoundInfo(reader, info);
            dataSize = int64_t(info.bytesPerFrame) * info.frameCount;
            compression = reader.fCompression;
            return true;
        } catch (...) {
            if (HandlingReadError())
                throw;  // the file may well be of this kind: it cannot be read
            LogCaughtUnlessNotOfTheKind();
            info = {};
            dataSize = 0;
            compression = 0;
            return false;
        }
    }

    uint32_t fCompression = 0;
    int64_t fDataStart = 0;
    int64_t fDataSize = 0;
};
