#pragma once

#include "browser/readers/CMediaReaderRegularFile.h"
#include "media/convert/probe/CMediaReader.h"
#include "platform/scsi/TDriver.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The MPEG stream of Video CD sectors: of each 2352-byte Mode 2 Form 2 sector only its 2324 bytes of
// user data, one sector after the other. The sectors are read in runs of up to 75.
class CMediaReaderSectorized : public CMediaReader {
public:
    static constexpr int32_t kRawSectorSize = 2352;
    static constexpr int32_t kUserDataSize = 2324;
    static constexpr int32_t kUserDataOffset = 24;
    static constexpr int32_t kBufferSectors = 75;

    explicit CMediaReaderSectorized(const TFSSpec& file);
    ~CMediaReaderSectorized() override;

    TCFString GetName() const override { return fSpec.GetName(); }
    int32_t GetBlockSize() const override { return kUserDataSize; }
    int64_t GetLength() const override { return int64_t(fBlockCount) * kUserDataSize; }
    void SetMark(int64_t mark) override;
    int64_t GetMark() const override { return fMark; }
    int32_t ReadSome(void* buffer, int32_t length) override;

    int32_t GetBlockCount() const { return fBlockCount; }
    int64_t GetStart() const { return fStart; }

protected:
    // Makes sure the buffer holds `block`; -39 for a block past the stream.
    virtual void CheckSectorBuffer(int32_t block);
    // Reads fBuffered sectors from `block` on into the buffer.
    virtual void RefillSectors(int32_t block) = 0;
    // The buffer empty, the mark at the start.
    void ResetBuffer();

    TFSSpec fSpec;
    int32_t fBlockCount = 0;
    int64_t fStart = 0;  // bytes of the source before the stream's first sector
    int64_t fMark = 0;
    std::vector<uint8_t> fSectors;  // made on the first read
    int32_t fBuffered = 0;
    int32_t fFirstBuffered = -1;
};

// The sectors of a RIFF/CDXA file's data chunk, with the empty sectors before the stream left out.
class CMediaReaderRIFFFile : public CMediaReaderSectorized {
public:
    static constexpr int32_t kHeaderSize = 44;
    static constexpr int32_t kMostSkippedSectors = 100;

    explicit CMediaReaderRIFFFile(const TFSSpec& file);

    // The header this reader takes: "RIFF", a size below the file's, "CDXA", a 16-byte format chunk and
    // the data chunk at 44.
    static bool IsRIFFFile(const TFSSpec& file);
    // The stream's start and size in the file after the header checks and the empty sectors; -50 for
    // a file of another form.
    static int32_t OpenRIFFFile(CMediaReaderRegularFile& file, int64_t& start, int64_t& size);

    void Open() override;
    void Close() override;

protected:
    void RefillSectors(int32_t block) override;

private:
    CMediaReaderRegularFile fFile;
};

// The MPEG stream of a Video CD or Super Video CD track, read as raw sectors from the drive that holds
// the disc: MPEGAV/AVSEQnn.DAT (or MPEG2/AVSEQnn.MPG) of a volume whose root has VCD/INFO.VCD or
// SVCD/INFO.SVD is track nn + 1 of the disc's table of contents. The sectors before the first pack
// and after the last are left out.
class CMediaReaderVCDFile : public CMediaReaderSectorized {
public:
    // The track's blocks that are looked at to find where its stream starts and ends.
    static constexpr int32_t kLeadProbe = 30;
    static constexpr int32_t kTrailProbe = 45;
    static constexpr int32_t kMostTrimmed = 75;

    // Where a file's volume comes from: the folder at the volume's root, and the drive that holds it.
    struct VolumeSource {
        std::string root;
        TDriver driver;
    };
    // Finds the volume of a path; the program's own looks at the mounted volumes, a disc image in a
    // simulated drive among them.
    using VolumeResolver = std::function<bool(const std::string& path, VolumeSource& source)>;
    static void SetVolumeResolver(VolumeResolver resolver);

    struct Track {
        TDriver driver;
        int32_t start = 0;  // blocks
        int32_t size = 0;
    };

    explicit CMediaReaderVCDFile(const TFSSpec& file);
    ~CMediaReaderVCDFile() override;

    static bool IsVCDFile(const TFSSpec& file);
    // The track of a Video CD file; false for any other file, or a disc whose table says nothing of it.
    static bool OpenVCDFile(const TFSSpec& file, Track& track);

    // -36 for a file that is no Video CD track.
    void Open() override;
    void Close() override;

protected:
    void RefillSectors(int32_t block) override;

private:
    bool BeginsWithPack(int32_t block);
    bool HoldsSystemHeader(int32_t block);
    void TrimToStream();

    TDriver fDriver;
    bool fOpen = false;
};

// The last Video CD track opened, so that opening it again does not repeat the scan of its ends.
class CMediaReaderSectorizedCache {
public:
    static CMediaReaderSectorizedCache& Shared();
    virtual ~CMediaReaderSectorizedCache() = default;
    // Copies the remembered start and length into a reader of the same file; false for another file.
    virtual bool UpdateFromCache(const TFSSpec& file, int64_t& start, int32_t& blockCount) const;
    virtual void UpdateToCache(const TFSSpec& file, int64_t start, int32_t blockCount);
    virtual void Forget();

private:
    TFSSpec fFile;
    int64_t fStart = 0;
    int32_t fBlockCount = 0;
};
