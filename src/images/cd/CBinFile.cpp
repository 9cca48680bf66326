#include "images/cd/CBinFile.h"

#include "core/LException.h"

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
    fTrackLength = int64_t(record.numSectors) * record.sectorSize;
}

bool CBinFile::IsValidMultitrackFile(const TFSSpec& file, CImageFileInfo& info)
{
    try {
        return CImageFileInfo::InitWithFile(file, info) == kNoErr && info.NumTracks() > 0;
    } catch (...) {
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
    fTrackMark = fTrackOffset = fTrackLength = 0;
    // The image is described again from the file this object names, so changes on disk are seen.
    const TFSSpec image = GetFSSpec();
    CImageFileInfo fresh;
    if (const int32_t error = CImageFileInfo::InitWithFile(image, fresh))
        LException::Throw(error);
    fInfo = fresh;
    TakeTrackPlace();
    Specify(fInfo.GetFSSpec());
    CBigFile::OpenFork(permission, resourceFork);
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
    if (position < 0 || position > fTrackLength)
        LException::Throw(kErrParam);
    fTrackMark = position;
}

void CBinFile::SetLength(int64_t length)
{
    if (!InTrack())
        return CBigFile::SetLength(length);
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
    if (position < 0 || count < 0 || position > fTrackLength || count > fTrackLength - position)
        LException::Throw(kErrParam);
}

void CBinFile::Read(void* buffer, int32_t count, int64_t position)
{
    if (!InTrack())
        return CBigFile::Read(buffer, count, position);
    CheckSpan(position, count);
    CBigFile::Read(buffer, count, fTrackOffset + position);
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

CBinSoundFile::CBinSoundFile(int32_t track) : fTrack(track) {}

CBinSoundFile::~CBinSoundFile() = default;

bool CBinSoundFile::IsValidMultitrackSoundFile(const TFSSpec& file, CImageFileInfo& info)
{
    try {
        return CImageFileInfo::InitWithFile(file, info) == kNoErr && info.NumAudioTracks() > 0;
    } catch (...) {
        return false;
    }
}

void CBinSoundFile::Initialize(const TFSSpec& file)
{
    if (fDataFile)
        LException::Throw(kErrParam);
    fInfo.Reset();
    if (const int32_t error = CImageFileInfo::InitWithFile(file, fInfo))
        LException::Throw(error);
    if (fTrack < 1 || fTrack > int32_t(fInfo.NumTracks()))
        LException::Throw(kErrParam);
    auto data = std::make_unique<CBigFile>(fInfo.GetFSSpec(), false);
    data->Open(kFileReadPermission);
    fDataFile = std::move(data);
    ParseSound();
}

void CBinSoundFile::GetTrackInfo(ImageFileTrackInfo& out) const
{
    if (const int32_t error = fInfo.GetTrackInfo(int16_t(fTrack), out))
        LException::Throw(error);
}

void CBinSoundFile::ParseSound()
{
    fName = TCFString();
    fMarkers.clear();
    fSectorSize = kAudioSectorSize;
    fDataOffset = 0;
    if (fTrack < 1 || fTrack > int32_t(fInfo.NumTracks()))
        LException::Throw(kErrParam);
    ImageFileTrackInfo record;
    GetTrackInfo(record);
    if (record.mode != ImageFileTrackInfo::kModeAudio || record.sectorSize < kAudioSectorSize)
        LException::Throw(kErrParam);
    fDataOffset = record.offset;
    fSectorSize = record.sectorSize;
    fFormat = BinSoundFormat();
    fFormat.formatFlags = record.encoding == ImageFileTrackInfo::kBigEndian
                              ? BinSoundFormat::kFlagsBigEndian
                              : BinSoundFormat::kFlagsLittleEndian;
    fTotalFrames = int64_t(record.numSectors) * kFramesPerSector;
    fInfo.GetTrackName(int16_t(fTrack), fName);
    fMarkers = fInfo.GetMarkerList();
}

void CBinSoundFile::ReadX(void* buffer, int32_t count, int64_t position)
{
    if (!fDataFile)
        LException::Throw(kErrFileNotOpen);
    if (count < 0 || position < 0)
        LException::Throw(kErrParam);
    auto* out = static_cast<uint8_t*>(buffer);
    if (fSectorSize == kAudioSectorSize) {
        fDataFile->Read(out, count, fDataOffset + position);
        return;
    }
    while (count > 0) {
        const int64_t sector = position / kAudioSectorSize;
        const int64_t within = position % kAudioSectorSize;
        const int32_t n = int32_t(std::min<int64_t>(count, kAudioSectorSize - within));
        fDataFile->Read(out, n, fDataOffset + sector * fSectorSize + within);
        out += n;
        position += n;
        count -= n;
    }
}

void CBinSoundFile::ReadNativeBytes(char* buffer, int32_t length, int64_t position)
{
    if (length < 0)
        LException::Throw(kErrParam);
    const int64_t total = int64_t(fFormat.bytesPerFrame) * fTotalFrames;
    int32_t sound = 0;
    if (position >= 0 && position < total) {
        sound = int32_t(std::min<int64_t>(length, total - position));
        ReadX(buffer, sound, position);
    }
    std::memset(buffer + sound, 0, size_t(length - sound));
}

void CBinSoundFile::ReadNativeFrames(int64_t frame, int32_t count, void* buffer)
{
    const int64_t bytes = int64_t(count) * fFormat.bytesPerFrame;
    if (count < 0 || bytes > INT32_MAX)
        LException::Throw(kErrParam);
    ReadNativeBytes(static_cast<char*>(buffer), int32_t(bytes), frame * fFormat.bytesPerFrame);
}
