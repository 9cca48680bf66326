#pragma once

#include "disc/CTrackData.h"

#include <array>
#include <cstdint>
#include <memory>

class VirtualFileContents;

// An MPEG movie file as a Mode 2 Form 2 track of a Video CD. It keeps the file, whether the movie is
// PAL, the entry-point record, and the track number and start address that go into its sectors' headers.
// The Video CD's data track lays the tracks out; this track then gives the recorder its whole sectors.
class CDataMPEG : public CTrackData {
public:
    // The user bytes of a Form 2 sector, and the empty sectors a player needs before and after a movie.
    static constexpr int32_t kFormTwoSectorSize = 2324;
    static constexpr int32_t kRawSectorSize = 2352;
    static constexpr int32_t kFrontMargin = 30;
    static constexpr int32_t kRearMargin = 45;
    // The shortest track a CD holds (four seconds); a shorter movie is followed by empty sectors.
    static constexpr int32_t kMinTrackSectors = 300;
    using EntryPoints = std::array<uint8_t, 5>;

    // What a file's first bytes say it holds.
    enum class Stream { kNone, kMPEG1Program, kMPEG2Program, kVideo };
    static Stream SniffStream(const TFSSpec& file);

    CDataMPEG();
    ~CDataMPEG() override;

    // Whole sectors: the recorder writes them as they are.
    int32_t GetSectorSize() override { return kRawSectorSize; }
    uint8_t GetMode() override { return 2; }
    // The margins and the file's bytes in whole sectors, at least kMinTrackSectors; 0 without a file.
    int64_t GetNumSectors() override;

    // Takes an MPEG file: kErrFileNotFound when it is missing, kErrNotAFile for a folder, kErrParam when
    // its bytes are not an MPEG stream. A null file asks the user, which is the window layer's.
    void UseFSSpec(const TFSSpec* file, void* which) override;
    // Takes a stream that is made while it is read (a movie the encoder multiplexes as the disc is
    // written) of `size` bytes: kErrParam when the track already has a file or a stream. The stream is
    // read once, in order, from its start.
    void UseVirtualFile(std::unique_ptr<VirtualFileContents> file, const TCFString& name, int64_t size,
                        bool pal);
    bool GetFSSpec(TFSSpec& file) override;
    bool RequiresFSSpec(const TFSSpec& file) override;
    // The title (the file's name until one is set), the kind of stream and the file's size.
    void GetDescription(TCFString& title, TCFString& detail, TCFString* more) override;
    // Checks that the file still has the size the track was laid out for.
    void PrepareToWrite(CProgressIndicator* progress) override;
    // Closes the stream; a stream is read once and cannot be written again.
    void DoneWriting() override;
    // The raw Mode 2 Form 2 sectors of the track, addressed from its start on the disc: empty in the
    // margins, the stream's in between. kErrParam before the track is placed (SetTrackStart).
    void ReadSectors(uint8_t* buffer, int64_t first, int32_t count) override;
    // The empty Form 2 sectors of the pause before the track, addressed as they lie before its start.
    void ReadPauseSectors(uint8_t* buffer, int64_t first, int32_t count) override;
    // The 2,324-byte payloads of the track's sectors: the margins are empty, the file's last sector is
    // padded with zeros.
    void ReadPayloads(uint8_t* buffer, int64_t first, int32_t count);

    bool IsPAL() const { return fPAL; }
    void SetPAL(bool pal) { fPAL = pal; }
    const EntryPoints& GetEntryPoints() const { return fEntryPoints; }
    int16_t GetTrackNumber() const { return fTrackNumber; }
    void SetTrackNumber(int16_t number) { fTrackNumber = number; }
    // The file number of the track's subheaders: the movie's number, one less than the track's.
    uint8_t GetFileNumber() const { return uint8_t(fTrackNumber > 1 ? fTrackNumber - 1 : 0); }
    // The disc address of the track's first sector (after its pause); -1 until the track is placed.
    int64_t GetTrackStart() const { return fTrackStart; }
    void SetTrackStart(int64_t address) { fTrackStart = address; }

private:
    void ReadVirtual(uint8_t* out, int64_t offset, int64_t bytes);
    int64_t StreamSectors() const;
    void CloseVirtualFile() noexcept;

    std::unique_ptr<VirtualFileContents> fVirtualFile;
    int64_t fVirtualRead = 0;  // bytes of the stream read so far
    bool fVirtualOpen = false;
    TFSSpec fFile;
    bool fHasFile = false;
    int64_t fBytes = 0;
    Stream fStream = Stream::kNone;
    bool fPAL = false;
    EntryPoints fEntryPoints{};
    int16_t fTrackNumber = 0;
    int64_t fTrackStart = -1;
};
