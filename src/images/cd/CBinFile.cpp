/*
 * Presents one track of a disc image either as a file of bytes (CBinFile) or as a sound
 * (CBinSoundFile). Both have CImageFileInfo::InitWithFile describe the image, take the track's
 * offset and sector size from that description, and read from the data file it names. CBinFile
 * adds the track's offset to each position and keeps a mark of its own, while CBinSoundFile counts
 * positions in sound bytes and steps over whatever else a sector holds.
 */
#include "images/cd/CBinFile.h"

#include "core/LException.h"
#include "core/Log.h"
#include "platform/Errors.h"

#include <algorithm>
#include <cstring>

CBinFile::CBinFile(const CImageFileInfo& info, int32_t track)
    : CBigFile(info.GetFSSpec(), false), fInfo(info), fTrack(track)
{
    TakeTrackPlace();
}

void CBinFile::TakeTrackPlace()
{
    if (fTrack < 1 || fTrack > int32_t(fInfo.NumTracks()))
        LException::Throw(kErrParam);
    ImageFileTrackInfo record;
    if (const int32_t error = fInfo.GetTrackInfo(int16_t(fTrack), record))
        LException::Throw(error);
    fTrackOffset = record.offset;
    // Widened before multiplying: 2,000,000 sectors of 2352 bytes are 4,704,000,000 bytes, past 32
    // bits. Whole stored sectors count here, with any subchannel bytes.
    fTrackLength = int64_t(record.numSectors) * record.sectorSize;
}

bool CBinFile::IsValidMultitrackFile(const TFSSpec& file, CImageFileInfo& info)
{
    try {
        return CImageFileInfo::InitWithFile(file, info) == kNoErr && info.NumTracks() > 0;
    } catch (...) {
        LogCaughtUnlessNotOfTheKind();
        return false;
    }
}

void CBinFile::GetTrackInfo(ImageFileTrackInfo& out) const
{
    if (const int32_t error = fInfo.GetTrackInfo(int16_t(fTrack), out))
        LException::Throw(error);
}

TCFString CBinFile::GetTrackName() const
{
    TCFString name;
    fInfo.GetTrackName(int16_t(fTrack), name);
    return name;
}

void CBinFile::OpenFork(int8_t permission, bool resourceFork)
{
    if (IsOpen())
        Close();
    // Cleared first, so that no place from the old description remains if a step below throws.
    fTrackMark = fTrackOffset = fTrackLength = 0;
    // The image is described again from the file this object names, so changes on disk are seen.
    const TFSSpec image = GetFSSpec();
    CImageFileInfo fresh;
    if (const int32_t error = CImageFileInfo::InitWithFile(image, fresh))
        LException::Throw(error);
    fInfo = fresh;
    // Checks the track number again, since the image may now hold fewer tracks, and throws before
    // anything is opened.
    TakeTrackPlace();
    Specify(fInfo.GetFSSpec());
    CBigFile::OpenFork(permission, resourceFork);
    // Set only once the file is open. Until then InTrack is false, so the overrides act as a plain
    // CBigFile, and an open that throws does not turn on track positions.
    fOpenFork = resourceFork ? kForkResource : kForkData;
    fPermission = permission;
}

void CBinFile::Close()
{
    fOpenFork = kForkClosed;
    CBigFile::Close();
}

int64_t CBinFile::GetLength()
{
    return InTrack() ? fTrackLength : CBigFile::GetLength();
}

int64_t CBinFile::GetMark() const
{
    return InTrack() ? fTrackMark : CBigFile::GetMark();
}

void CBinFile::SetMark(int64_t position)
{
    if (!InTrack())
        return CBigFile::SetMark(position);
    // The position just past the last byte is allowed, as the end of a file is.
    if (position < 0 || position > fTrackLength)
        LException::Throw(kErrParam);
    fTrackMark = position;
}

void CBinFile::SetLength(int64_t length)
{
    if (!InTrack())
        return CBigFile::SetLength(length);
    // A track's place in the image is fixed, so asking for the length it has is accepted as no
    // change and any other is refused.
    if (length != fTrackLength)
        LException::Throw(kErrParam);
}

void CBinFile::Allocate(int64_t length)
{
    if (!InTrack())
        return CBigFile::Allocate(length);
    if (length != fTrackLength)
        LException::Throw(kErrParam);
}

void CBinFile::CheckSpan(int64_t position, int64_t count) const
{
    // The last test subtracts so that position + count cannot overflow. In a track of 4704 bytes,
    // position 2352 allows up to 2352 bytes; a longer span is refused whole, not shortened.
    if (position < 0 || count < 0 || position > fTrackLength || count > fTrackLength - position)
        LException::Throw(kErrParam);
}

void CBinFile::Read(void* buffer, int32_t count, int64_t position)
{
    if (!InTrack())
        return CBigFile::Read(buffer, count, position);
    CheckSpan(position, count);
    CBigFile::Read(buffer, count, fTrackOffset + position);
    // Moved only after the transfer succeeded; ReadSome and WriteSome go on from here.
    fTrackMark = position + count;
}

void CBinFile::Write(const void* buffer, int32_t count, int64_t position)
{
    if (!InTrack())
        return CBigFile::Write(buffer, count, position);
    CheckSpan(position, count);
    CBigFile::Write(buffer, count, fTrackOffset + position);
    fTrackMark = position + count;
}

void CBinFile::ReadSome(void* buffer, int32_t count)
{
    Read(buffer, count, GetMark());
}

void CBinFile::WriteSome(const void* buffer, int32_t count)
{
    Write(buffer, count, GetMark());
}

CBinSoundFile::CBinSoundFile(int32_t track, const AudioStreamBasicDescription& outputFormat)
    : CSD2Region(track, outputFormat)
{
}

CBinSoundFile::~CBinSoundFile() = default;

bool CBinSoundFile::IsValidMultitrackSoundFile(const TFSSpec& file, CImageFileInfo& info)
{
    try {
        return CImageFileInfo::InitWithFile(file, info) == kNoErr && info.NumAudioTracks() > 0;
    } catch (...) {
        LogCaughtUnlessNotOfTheKind();
        return false;
    }
}

std::unique_ptr<CSoundFile> CBinSoundFile::OpenImageTrack(const TFSSpec& file,
                                                          const AudioStreamBasicDescription& mode)
{
    // Which track a file of several would stand for is anybody's guess, and a wrong guess would be
    // sound that is not the user's: only an image of one audio track is its own track.
    CImageFileInfo info;
    // At least one audio track and exactly one track in all means that track 1 is audio.
    if (!IsValidMultitrackSoundFile(file, info) || info.NumTracks() != 1)
        return nullptr;
    auto reader = std::make_unique<CBinSoundFile>(1, mode);
    reader->Initialize(file);
    return reader;
}

void CBinSoundFile::InstallImageTrackProbe()
{
    CSoundFile::SetImageTrackProbe(&OpenImageTrack);
}

void CBinSoundFile::Initialize(const TFSSpec& file)
{
    if (File())
        LException::Throw(kErrParam);
    fInfo.Reset();
    if (const int32_t error = CImageFileInfo::InitWithFile(file, fInfo))
        LException::Throw(error);
    // Checked before the data file is opened, so a wrong track number leaves no file open.
    if (fRegionId < 1 || fRegionId > int32_t(fInfo.NumTracks()))
        LException::Throw(kErrParam);
    // The sound is read from the data file, whichever file named the image.
    CSD2Region::Initialize(fInfo.GetFSSpec());
}

void CBinSoundFile::GetTrackInfo(ImageFileTrackInfo& out) const
{
    if (const int32_t error = fInfo.GetTrackInfo(Track(), out))
        LException::Throw(error);
}

TCFString CBinSoundFile::GetTrackName() const
{
    TCFString name;
    fInfo.GetTrackName(Track(), name);
    return name;
}

void CBinSoundFile::ParseSound()
{
    fRegionName = TCFString();
    SetMarkerList({});
    fSectorSize = kAudioSectorSize;
    fDataStart = 0;
    if (fRegionId < 1 || fRegionId > int32_t(fInfo.NumTracks()))
        LException::Throw(kErrParam);
    ImageFileTrackInfo record;
    GetTrackInfo(record);
    // Larger sectors are accepted because ReadX skips what follows the first 2352 bytes; smaller
    // ones cannot hold a sector of sound.
    if (record.mode != ImageFileTrackInfo::kModeAudio || record.sectorSize < kAudioSectorSize)
        LException::Throw(kErrParam);
    fDataStart = record.offset;
    fSectorSize = record.sectorSize;
    const bool bigEndian = record.encoding == ImageFileTrackInfo::kBigEndian;
    const AudioStreamBasicDescription mode =
        CreateSoundMode(44100, 2, 16, int32_t(bigEndian ? kFlagsBigEndian : kFlagsLittleEndian));
    fCompression = uint32_t(bigEndian ? platform::FourCharCode("twos") : platform::FourCharCode("sowt"));
    // 588 frames of 4 bytes fill the 2352 sound bytes of a sector. Ten sectors of 2448 bytes give
    // 5880 frames and a data size of 23,520, though they take 24,480 bytes in the file.
    const int64_t frames = int64_t(record.numSectors) * kFramesPerSector;
    fDataSize = frames * mode.mBytesPerFrame;
    SetNativeMode(mode, frames);
    fInfo.GetTrackName(Track(), fRegionName);
    SetMarkerList(fInfo.GetMarkerList());
}

int16_t CBinSoundFile::GetMarkers(int16_t kinds, int16_t maxCount, uint32_t* positions) const
{
    // The list holds every track's start in frames of the data file, as the data start is counted.
    return CSD2Region::GetMarkers(kinds, maxCount, positions);
}

void CBinSoundFile::ReadX(void* buffer, int32_t count, int64_t position)
{
    if (!File())
        LException::Throw(kErrFileNotOpen);
    if (count < 0 || position < 0)
        LException::Throw(kErrParam);
    auto* out = static_cast<uint8_t*>(buffer);
    // With nothing between the sectors' sound, file positions and sound positions run alike and
    // one read is enough.
    if (fSectorSize == kAudioSectorSize) {
        File()->Read(out, count, fDataStart + position);
        return;
    }
    // For sectors of 2448 bytes, 4000 bytes at position 2400 begin in sector 1 at byte 48: 2304
    // bytes come from offset 2496 of the track, then 1696 from offset 4896, where sector 2 starts.
    // The track's end is not tested here; ReadNativeBytes cuts the count beforehand.
    while (count > 0) {
        const int64_t sector = position / kAudioSectorSize;
        const int64_t within = position % kAudioSectorSize;
        const auto n = int32_t(std::min<int64_t>(count, kAudioSectorSize - within));
        File()->Read(out, n, fDataStart + sector * fSectorSize + within);
        out += n;
        position += n;
        count -= n;
    }
}

void CBinSoundFile::ReadNativeBytes(char* destination, int32_t byteCount, int64_t position)
{
    if (byteCount < 0 || position < 0)
        LException::Throw(kErrParam);
    const int64_t total = int64_t(GetNativeMode().mBytesPerFrame) * GetNativeFrameCount();
    int32_t sound = 0;
    if (position < total) {
        // With 2352 bytes of sound, 1000 bytes asked at position 2000 become 352 read and 648
        // zeros. From the end onwards nothing is read and the whole buffer is zeroed.
        sound = int32_t(std::min<int64_t>(byteCount, total - position));
        ReadX(destination, sound, position);
    }
    std::memset(destination + sound, 0, size_t(byteCount - sound));
}

void CBinSoundFile::ReadNativeFrames(int64_t firstFrame, int32_t frameCount, void* destination)
{
    const uint32_t frameBytes = GetNativeMode().mBytesPerFrame;
    const int64_t bytes = int64_t(frameCount) * frameBytes;
    // The product is made in 64 bits, so this test sees its true size before it is narrowed; at 4
    // bytes a frame the most is 536,870,911 frames.
    if (frameCount < 0 || firstFrame < 0 || bytes > INT32_MAX)
        LException::Throw(kErrParam);
    ReadNativeBytes(static_cast<char*>(destination), int32_t(bytes), firstFrame * frameBytes);
}
