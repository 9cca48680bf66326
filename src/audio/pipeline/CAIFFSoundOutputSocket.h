#pragma once

#include "audio/pipeline/CSoundSocket.h"

#include <string>

namespace platform {
class AsideFile;
}

// Writes every sound frame it is given into a byte sink, as it comes, behind `dataOffset` bytes.
class CSoundFileOutputSocket : public CSoundPushSocket {
public:
    CSoundFileOutputSocket(const TRackPtr<CDataPushSocket>& sink, const CSoundTraits& traits,
                           int64_t dataOffset);

    int32_t Write(const void* buffer, int32_t frames, int64_t position) override;
    void Flush(bool final) override;

protected:
    TRackPtr<CDataPushSocket> fSink;
    int64_t fDataOffset = 0;
    bool fFirstWrite = true;
};

// An AIFF-C file of the sound written to it: the file is made new (an existing file or a link of that
// name is refused and left alone), the header follows every flush, and Finish completes the file,
// reporting any error. A file that is never finished is completed by the destructor, which cannot
// report; one whose making failed is removed.
class CAIFFSoundOutputSocket : public CSoundFileOutputSocket {
public:
    static constexpr int32_t kErrNoCompressionCode = -2053;
    static constexpr int64_t kHeaderBytes = 60;
    // The sizes of the header are 32-bit and signed: the data stays below 2 GiB.
    static constexpr int64_t kMostDataBytes = 0x7FFFFFFF - kHeaderBytes;

    CAIFFSoundOutputSocket(const std::string& path, const CSoundTraits& traits);
    // Into a file written aside, which its owner renames into place or removes.
    CAIFFSoundOutputSocket(const platform::AsideFile& aside, const CSoundTraits& traits);
    ~CAIFFSoundOutputSocket() override;

    // Past the size the header can state: kErrFileTooLarge, nothing written.
    int32_t Write(const void* buffer, int32_t frames, int64_t position) override;
    void Flush(bool final) override;
    // The header brought up to date and the file closed; errors are thrown.
    void Finish();

private:
    class File;
    void Begin(File* file);

    TRackPtr<File> fFile;
    bool fFinished = false;
};

// The 60-byte AIFF-C header of `frames` frames of `traits` at `position` of `sink`, a byte sink;
// answers its length. A sample type without a compression code: -2053, nothing written.
int64_t AIFFHeaderWrite(const TRackPtr<CDataPushSocket>& sink, const CSoundTraits& traits, int64_t frames,
                        int64_t position);
