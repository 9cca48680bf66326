/*
 * Turns byte positions in a Video CD stream into raw sectors and hands back their user data, with
 * two sources behind one buffer: a RIFF/CDXA file and a disc drive. ReadSome maps fMark to a
 * block, CheckSectorBuffer loads a run when that block is not held, and the derived class's
 * RefillSectors fetches it. Open must come first, since it sets the fStart and fBlockCount that
 * lengths and reads rest on. For a disc track it also finds the drive, reads the table of contents
 * and trims both ends through the same buffered reads; a one-entry cache shared by the readers
 * keeps the result.
 */
#include "browser/readers/CMediaReaderSectorized.h"

#include "audio/sources/CTOC.h"
#include "core/LException.h"
#include "images/UImageMounter.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/scsi/Discovery.h"
#include "platform/scsi/SimulatedDrive.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>

namespace {

uint32_t LE32(const uint8_t* p)
{
    // Widened before the shifts: a byte of 0x80 or more shifted by 24 as a plain int would run
    // into the sign bit.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

CMediaReaderSectorized::CMediaReaderSectorized(const TFSSpec& file) : fSpec(file) {}

CMediaReaderSectorized::~CMediaReaderSectorized() = default;

void CMediaReaderSectorized::ResetBuffer()
{
    fBuffered = 0;
    fFirstBuffered = -1;
    fMark = 0;
}

void CMediaReaderSectorized::SetMark(int64_t mark)
{
    // The length itself is a valid mark; a read from there returns 0.
    fMark = std::clamp<int64_t>(mark, 0, GetLength());
}

void CMediaReaderSectorized::CheckSectorBuffer(int32_t block)
{
    if (fBuffered > 0 && block >= fFirstBuffered && block < fFirstBuffered + fBuffered)
        return;
    if (block < 0 || block >= fBlockCount)
        LException::Throw(kErrEndOfFile);
    // Set before the refill, because RefillSectors takes its sector count from fBuffered. Near the
    // end the run shrinks: in a stream of 100 blocks, a read of block 80 loads 20 sectors, not 75.
    fBuffered = std::min(fBlockCount - block, kBufferSectors);
    fFirstBuffered = -1;
    // Made on the first read, no larger than the stream: most readers are made only to be asked what
    // they hold, and a short track needs few sectors.
    if (fSectors.size() < size_t(fBuffered) * kRawSectorSize)
        fSectors.resize(size_t(fBuffered) * kRawSectorSize);
    RefillSectors(block);
    fFirstBuffered = block;
}

int32_t CMediaReaderSectorized::ReadSome(void* buffer, int32_t length)
{
    auto* into = static_cast<uint8_t*>(buffer);
    int32_t done = 0;
    // The stream ends with its last sector: what was read is all there is.
    while (done < length && fMark < GetLength()) {
        // Mark 5000 falls in block 2, which starts at 4648, at offset 352; at most 1972 bytes then
        // come from this sector before the loop moves to the next.
        const auto block = int32_t(fMark / kUserDataSize);
        const auto offset = int32_t(fMark - int64_t(block) * kUserDataSize);
        CheckSectorBuffer(block);
        const int32_t count = std::min(kUserDataSize - offset, length - done);
        // The buffer holds whole raw sectors, so the step between blocks is 2352 bytes although
        // the stream advances by 2324.
        std::memcpy(into + done,
                    fSectors.data() + size_t(block - fFirstBuffered) * kRawSectorSize + kUserDataOffset +
                        offset,
                    size_t(count));
        done += count;
        fMark += count;
    }
    return done;
}

CMediaReaderRIFFFile::CMediaReaderRIFFFile(const TFSSpec& file) : CMediaReaderSectorized(file), fFile(file) {}

int32_t CMediaReaderRIFFFile::OpenRIFFFile(CMediaReaderRegularFile& file, int64_t& start, int64_t& size)
{
    file.Open();
    const int64_t length = file.GetLength();
    uint8_t header[kHeaderSize] = {};
    if (length <= 12 || file.Read(header, kHeaderSize, 0) != kHeaderSize)
        return kErrParam;
    // The RIFF size does not count its own 8-byte head, so a complete file of 1000 bytes says 992;
    // a value at or above the file's length is refused. The format chunk must be 16 bytes long, as
    // that puts the data chunk's size at 40 and its first sector at 44.
    if (std::memcmp(header, "RIFF", 4) != 0 || int64_t(LE32(header + 4)) >= length ||
        std::memcmp(header + 8, "CDXA", 4) != 0 || LE32(header + 16) != 16)
        return kErrParam;
    start = kHeaderSize;
    // A data chunk that claims more than the file holds ends with the file.
    size = std::min<int64_t>(LE32(header + 40), length - kHeaderSize);
    // Sectors whose user data begins with four zero bytes lead into the stream on some discs.
    uint8_t sector[kRawSectorSize];
    // Bounded by the whole sectors there are, so the probe does not run past the data, and by
    // kMostSkippedSectors, after which the stream starts even if zeros go on.
    const int64_t leading = std::min<int64_t>(size / kRawSectorSize, kMostSkippedSectors);
    for (int64_t i = 0; i < leading; ++i) {
        if (file.Read(sector, kRawSectorSize, start) != kRawSectorSize)
            return kErrParam;
        if (LE32(sector + kUserDataOffset) != 0)
            break;
        // Start and size move together, so the end of the data stays where it was.
        start += kRawSectorSize;
        size -= kRawSectorSize;
    }
    return kNoErr;
}

bool CMediaReaderRIFFFile::IsRIFFFile(const TFSSpec& file)
{
    try {
        if (!file.Exists() || file.IsFolder())
            return false;
        CMediaReaderRegularFile reader(file);
        int64_t start = 0;
        int64_t size = 0;
        // A file too short, of another form or failing with an LException is simply not one of
        // these; the reader made for the test ends with this scope.
        return OpenRIFFFile(reader, start, size) == kNoErr;
    } catch (const LException&) {
        return false;
    }
}

void CMediaReaderRIFFFile::Open()
{
    int64_t start = 0;
    int64_t size = 0;
    if (const int32_t result = OpenRIFFFile(fFile, start, size))
        LException::Throw(result);
    // Assigned after the check, so a refused file leaves the earlier start and block count in
    // place.
    fStart = start;
    // A partial sector at the end is dropped: 5000 bytes of data give 2 blocks, and the last 296
    // bytes are not part of the stream.
    fBlockCount = int32_t(std::min<int64_t>(size / kRawSectorSize, INT32_MAX));
    ResetBuffer();
}

void CMediaReaderRIFFFile::Close()
{
    fFile.Close();
}

void CMediaReaderRIFFFile::RefillSectors(int32_t block)
{
    const int32_t bytes = fBuffered * kRawSectorSize;
    // All or nothing: a short read throws, so the caller does not copy from sectors that were not
    // filled.
    if (fFile.Read(fSectors.data(), bytes, fStart + int64_t(block) * kRawSectorSize) != bytes)
        LException::Throw(kErrEndOfFile);
}

// ---- Video CD tracks on a disc

namespace {

constexpr uint8_t kPackStart[4] = {0x00, 0x00, 0x01, 0xBA};
constexpr uint8_t kSystemHeader[4] = {0x00, 0x00, 0x01, 0xBB};
constexpr int32_t kPregapBlocks = 150;
constexpr size_t kTOCBuffer = 4096;

CMediaReaderVCDFile::VolumeResolver& TheResolver()
{
    // Made at the first call, so a resolver can be set at any point of start-up. While it is
    // empty, OpenVCDFile uses ResolveMountedVolume.
    static CMediaReaderVCDFile::VolumeResolver resolver;
    return resolver;
}

// The mounted volume of the path, and its drive: a drive of the system, or a simulated drive whose disc
// is mounted as an image.
bool ResolveMountedVolume(const std::string& path, CMediaReaderVCDFile::VolumeSource& source)
{
    platform::VolumeInfo volume;
    if (platform::GetVolumeOf(path, volume) != kNoErr)
        return false;
    source.root = volume.mountPoint;
    source.driver = TDriver::GetVolumeDriver(volume.refNum);
    // Without a driver for the volume itself, the disc may be an image in a simulated drive: the
    // drive whose image is mounted at the same folder is taken.
    if (source.driver != TDriver::Null)
        return true;
    std::vector<platform::scsi::DriveInfo> drives;
    platform::scsi::ListDrives(drives);
    for (const platform::scsi::DriveInfo& drive : drives) {
        if (!drive.simulated)
            continue;
        std::string mountPoint;
        int16_t refNum = 0;
        if (UImageMounter::FindMountedImage(drive.node, mountPoint, refNum) == kNoErr &&
            std::filesystem::equivalent(mountPoint, volume.mountPoint)) {
            source.driver = TDriver::GetDeviceDriver(drive.ref);
            return true;
        }
    }
    return false;
}

// AVSEQnn.DAT or AVSEQnn.MPG, as written: the track's number, else 0.
int TrackOfName(const std::string& name)
{
    // The length test comes first, so the fixed indexes below stay inside the name. The casts keep
    // isdigit from getting a negative char, which it does not allow.
    if (name.size() != 11 || name.compare(0, 5, "AVSEQ") != 0 || !std::isdigit(uint8_t(name[5])) ||
        !std::isdigit(uint8_t(name[6])) || name[7] != '.' ||
        (name.compare(8, 3, "DAT") != 0 && name.compare(8, 3, "MPG") != 0))
        return 0;
    // AVSEQ01.DAT gives 0 * 10 + 1 + 1 = 2: the numbered streams start at the disc's second track.
    return (name[5] - '0') * 10 + (name[6] - '0') + 1;
}

bool IsFile(const std::filesystem::path& path)
{
    // With an error code a missing or unreadable path answers false instead of throwing.
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

}  // namespace

CMediaReaderSectorizedCache& CMediaReaderSectorizedCache::Shared()
{
    static CMediaReaderSectorizedCache cache;
    return cache;
}

bool CMediaReaderSectorizedCache::UpdateFromCache(const TFSSpec& file, int64_t& start,
                                                  int32_t& blockCount) const
{
    // One file is remembered, and a miss leaves start and blockCount untouched.
    if (!fFile.IsValid() || !(fFile == file))
        return false;
    start = fStart;
    blockCount = fBlockCount;
    return true;
}

void CMediaReaderSectorizedCache::UpdateToCache(const TFSSpec& file, int64_t start, int32_t blockCount)
{
    fFile = file;
    fStart = start;
    fBlockCount = blockCount;
}

void CMediaReaderSectorizedCache::Forget()
{
    // The start and count may stay: UpdateFromCache tests fFile before it hands them out.
    fFile = TFSSpec();
}

void CMediaReaderVCDFile::SetVolumeResolver(VolumeResolver resolver)
{
    TheResolver() = std::move(resolver);
}

CMediaReaderVCDFile::CMediaReaderVCDFile(const TFSSpec& file) : CMediaReaderSectorized(file) {}

CMediaReaderVCDFile::~CMediaReaderVCDFile()
{
    Close();
}

bool CMediaReaderVCDFile::IsVCDFile(const TFSSpec& file)
{
    Track track;
    return OpenVCDFile(file, track);
}

bool CMediaReaderVCDFile::OpenVCDFile(const TFSSpec& file, Track& track)
{
    namespace fs = std::filesystem;
    if (!file.IsValid())
        return false;
    const fs::path path(file.GetPOSIXPath());
    // The tests of name and folder come before the resolver and the drive, so that files of other
    // names do not cost a read of the table of contents.
    const int number = TrackOfName(path.filename().string());
    if (number == 0 || !IsFile(path))
        return false;
    const std::string folder = path.parent_path().filename().string();
    if (!folder.empty() && folder != "MPEGAV" && folder != "MPEG2")
        return false;
    VolumeSource source;
    const VolumeResolver& resolver = TheResolver();
    if (!(resolver ? resolver(path.string(), source) : ResolveMountedVolume(path.string(), source)))
        return false;
    std::error_code error;
    const fs::path root(source.root);
    // The track's folder lies in the volume's root, and the root says what kind of disc it is.
    if (!fs::equivalent(path.parent_path().parent_path(), root, error))
        return false;
    if (!IsFile(root / "VCD" / "INFO.VCD") && !IsFile(root / "SVCD" / "INFO.SVD"))
        return false;
    if (source.driver == TDriver::Null)
        return false;

    std::vector<uint8_t> toc(kTOCBuffer);
    if (source.driver.GetTOC6(toc.data(), toc.size()) != kNoErr)
        return false;
    // The first two bytes give the big-endian length of what follows them, so 2 is added: 0x00
    // 0x2A means 42 + 2 = 44 bytes. The cap keeps the result within the 4096 bytes of the buffer.
    const int32_t length = std::min<int32_t>(int32_t(toc[0]) << 8 | toc[1], int32_t(kTOCBuffer) - 2) + 2;
    CTOC contents;
    contents.InitializeFromDeviceTOC(toc.data(), length, source.driver.ReturnsHexTOC(), 0);
    if (number > contents.GetNumTracks())
        return false;
    track.start = contents.TrackStart(int16_t(number));
    track.size = contents.TrackSize(int16_t(number));
    // A track followed by another in session 1 loses the 150 pregap blocks counted at its end.
    // Otherwise the file's size limits the track: 20,480,000 bytes are 10,000 blocks, plus 75 that
    // TrimToStream may cut. If file_size fails it returns the largest value, and the table's size
    // stands.
    if (number < contents.LastTrackNumInSession(1))
        track.size -= kPregapBlocks;
    else
        track.size = std::min<int64_t>(track.size, int64_t(fs::file_size(path, error) / 2048) + kMostTrimmed);
    if (track.size <= 0)
        return false;
    track.driver = source.driver;
    return true;
}

void CMediaReaderVCDFile::Open()
{
    Close();
    Track track;
    if (!OpenVCDFile(fSpec, track))
        LException::Throw(kErrIO);
    fDriver = track.driver;
    // Must be set before TrimToStream, which reads sectors; RefillSectors throws while this is
    // false.
    fOpen = true;
    try {
        int64_t start = 0;
        int32_t count = 0;
        // The cached values are already trimmed, so the scan is skipped; the drive still comes
        // from the fresh lookup above.
        if (CMediaReaderSectorizedCache::Shared().UpdateFromCache(fSpec, start, count)) {
            fStart = start;
            fBlockCount = count;
        } else {
            fStart = int64_t(track.start) * kRawSectorSize;
            fBlockCount = track.size;
            TrimToStream();
        }
        ResetBuffer();
        // Reached once trimming has succeeded, so a track whose scan threw is not remembered.
        CMediaReaderSectorizedCache::Shared().UpdateToCache(fSpec, fStart, fBlockCount);
    } catch (...) {
        // A failed open leaves the reader closed and without its drive before the error goes on.
        Close();
        throw;
    }
}

void CMediaReaderVCDFile::Close()
{
    fOpen = false;
    fDriver = TDriver();
    // Empties the buffer so that a read after closing reaches RefillSectors and throws, instead of
    // being served from old sectors. The length still answers as before.
    ResetBuffer();
}

void CMediaReaderVCDFile::RefillSectors(int32_t block)
{
    if (!fOpen)
        LException::Throw(kErrIO);
    // fStart is a whole multiple of the sector size here, so the division gives back the exact
    // block on the disc.
    const int32_t result = fDriver.ReadRawSectors(uint32_t(block + fStart / kRawSectorSize),
                                                  uint32_t(fBuffered), fSectors.data());
    if (result != kNoErr)
        LException::Throw(result);
}

bool CMediaReaderVCDFile::BeginsWithPack(int32_t block)
{
    // Probes may fall outside a short track: with 40 blocks the trailing probe is block -5, which
    // counts as no pack instead of throwing.
    if (block < 0 || block >= fBlockCount)
        return false;
    uint8_t head[4];
    return Read(head, 4, int64_t(block) * kUserDataSize) == 4 && std::memcmp(head, kPackStart, 4) == 0;
}

bool CMediaReaderVCDFile::HoldsSystemHeader(int32_t block)
{
    if (block < 0 || block >= fBlockCount)
        return false;
    // The system header follows the pack header, 12 bytes long in MPEG-1 and at least 14 in
    // MPEG-2, so its code is looked for at offsets 0 to 15. A match at 15 needs bytes up to 18,
    // hence the 3 extra.
    uint8_t head[16 + 3];
    if (Read(head, int32_t(sizeof head), int64_t(block) * kUserDataSize) != int32_t(sizeof head))
        return false;
    for (int i = 0; i < 16; ++i)
        if (std::memcmp(head + i, kSystemHeader, 4) == 0)
            return true;
    return false;
}

void CMediaReaderVCDFile::TrimToStream()
{
    // The track begins with empty sectors before its first pack: the stream starts with the pack that
    // carries the system header, or after the last sector that holds no pack.
    int32_t leading = 0;
    // Block 30 is taken as a point probably inside the stream, and the walk goes back from it. If
    // block 4 is the first without a pack, the stream starts at 5; if block 8 carries the system
    // header, it starts at 8 and earlier packs are left out.
    if (BeginsWithPack(kLeadProbe)) {
        leading = kLeadProbe;
        for (int32_t block = kLeadProbe - 1; block >= 0; --block) {
            if (!BeginsWithPack(block)) {
                leading = block + 1;
                break;
            }
            leading = block;
            if (HoldsSystemHeader(block))
                break;
        }
    } else {
        // No pack at the probe means the stream starts later: the first pack in blocks 31 to 74,
        // else block 75.
        leading = kMostTrimmed;
        for (int32_t block = kLeadProbe + 1; block < kMostTrimmed; ++block)
            if (BeginsWithPack(block)) {
                leading = block;
                break;
            }
    }
    // And it ends with sectors after its last pack.
    int32_t end = fBlockCount;
    const int32_t count = fBlockCount;
    // The end is exclusive. With 1000 blocks the probe is 955 and blocks 956 to 997 are tested: a
    // first gap at 980 makes 979 the last block. Without a gap the end is 998, and the final two
    // blocks are dropped untested.
    if (BeginsWithPack(count - kTrailProbe)) {
        end = count - 2;
        for (int32_t block = count - kTrailProbe + 1; block <= count - 3; ++block)
            if (!BeginsWithPack(block)) {
                end = block;
                break;
            }
    } else {
        // The stream ended before the probe, so the search goes back: with 1000 blocks, from 954
        // to 925. A pack at 940 gives the end 941; none gives 925.
        end = count - kMostTrimmed;
        for (int32_t block = count - kTrailProbe - 1; block >= count - kMostTrimmed; --block)
            if (BeginsWithPack(block)) {
                end = block + 1;
                break;
            }
    }
    // Nothing is left between the cuts. This also refuses very short tracks: 40 blocks give an end
    // of -35.
    if (end <= leading)
        LException::Throw(kErrIO);
    // Changed last, since the probes count blocks from the untrimmed start. Block numbers now mean
    // other sectors, so the buffer has to be emptied as well.
    fStart += int64_t(leading) * kRawSectorSize;
    fBlockCount = end - leading;
    ResetBuffer();
}
