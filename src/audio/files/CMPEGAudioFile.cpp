/*
 * Serves MP3 audio as two-channel 32-bit floats, decoded on demand in packets of 1,152 frames.
 * ParseSound comes first: it starts the codec's reader and takes the texts, sample rate and length
 * from it. Reads by frame become reads by byte, and those fetch their packets through
 * LoadMP3Packet, which answers from a cache slot or moves the one reader to the packet and decodes
 * it. The static validity check goes through the same opening as real use, so a file that passes
 * it has been parsed, not just sniffed.
 */
#include "audio/files/CMPEGAudioFile.h"

#include "audio/files/CSoundFileMetaData.h"
#include "audio/files/SoundFileKinds.h"
#include "audio/files/TMP3_MPEGFileReader.h"
#include "audio/files/UMP3.h"
#include "audio/pipeline/BlockCache.h"
#include "core/LException.h"
#include "platform/Errors.h"

#include <cstring>

namespace {

// Two channels of the codec's floats.
constexpr int32_t kFrameBytes = 2 * int32_t(sizeof(float));
// 1,152 frames of 8 bytes: 9,216 bytes, for mono files too, since their samples are doubled in
// place.
constexpr int32_t kPacketBytes = CMPEGAudioFile::kPacketFrames * kFrameBytes;
constexpr int16_t kMessages = 7602;

}  // namespace

CMPEGAudioFile::CMPEGAudioFile(const AudioStreamBasicDescription& outputMode) : CSoundFile(outputMode)
{
    // -1 is no packet's number, so no slot can pass for a decoded packet 0.
    fSlots.fill(-1);
}

// Defined here, where TMP3_MPEGFileReader is a complete type; the header only declares it, and
// unique_ptr needs the whole type to delete it.
CMPEGAudioFile::~CMPEGAudioFile() = default;

void CMPEGAudioFile::ParseSound()
{
    fReader.reset();
    // Packets are known by number alone, so after a second parse an old one would be taken for the
    // new stream's.
    fSlots.fill(-1);
    fReader = std::make_unique<TMP3_MPEGFileReader>(*File(), true, 32768, 4096, 8);
    fReader->SetFloatSamples(true);
    const int32_t result = fReader->Start(true);
    if (result >= kMP3NoSyncErr && result <= kMP3WrongLayerErr)
        LException::Throw(result,
                          TCFString(kMessages, int16_t(result + 9386)).PlugParams(TCFString(), GetName()));
    if (result != 0)
        LException::Throw(result);
    TCFString title, artist, album;
    // The first tag with a non-empty text wins, field by field: the title may come from one tag
    // and the artist from another.
    for (int32_t n = 0; n < fReader->GetTagInformationCount(); ++n) {
        const TMP3_TagInformation* tag = fReader->GetTagInformation(n);
        if (title.IsEmpty() && tag->HasTitle())
            title = tag->GetTitle();
        if (artist.IsEmpty() && tag->HasArtist())
            artist = tag->GetArtist();
        if (album.IsEmpty() && tag->HasAlbum())
            album = tag->GetAlbum();
    }
    // What the ID3 tags lack, an APEv2 tag at the end may hold.
    if (title.IsEmpty() || artist.IsEmpty() || album.IsEmpty()) {
        const CSoundFileMetaData record(GetFSSpec(), 0);
        for (auto [field, found] : {std::pair{&title, &record.title}, std::pair{&artist, &record.artist},
                                    std::pair{&album, &record.album}})
            if (field->IsEmpty())
                *field = *found;
    }
    TakeTexts(title, artist, album);
    // Two channels whatever the stream has, because LoadMP3Packet spreads mono to both.
    SetNativeMode(
        CreateSoundMode(int32_t(fReader->GetSampleRate()), 2, 32, kSoundFlagFloat | kSoundFlagPacked),
        fReader->GetAudioFrameCount());
}

const uint8_t* CMPEGAudioFile::LoadMP3Packet(int64_t packet)
{
    // Made on the first read: the factory's test opens a reader for every file that looks like MPEG audio.
    if (fPackets.empty()) {
        try {
            fPackets.assign(fSlots.size() * size_t(kPacketBytes), 0);
        } catch (const std::bad_alloc&) {
            LException::Throw(kErrNilPointer);
        }
    }
    bool held = false;
    uint8_t* into = BlockSlot(fSlots, fPackets, kPacketBytes, packet, held);
    if (held)
        return into;
    const int64_t frames = GetNativeFrameCount();
    if (!fReader || packet * kPacketFrames >= frames)
        return into;
    const auto first = int32_t(packet * kPacketFrames);
    // The file was cut while it is read: the sound ends where its frames do, and no further read finds
    // more of it.
    const auto endsAt = [&](int64_t end) {
        if (fReader->StreamWasCut()) {
            SetEndsEarly();
            DataEndsAt(end);
        }
    };
    // Straight reading finds the reader already at the packet's first frame and skips the seek.
    if (fReader->GetAudioFramePointer() != first && fReader->Seek(first) != 0) {
        endsAt(first);
        return into;
    }
    // The last packet may be short: of 3,000 frames, packet 2 starts at 2,304 and asks for 696.
    const auto count = int32_t(std::min<int64_t>(kPacketFrames, frames - first));
    const int32_t got = fReader->ReadAudioFrames(into, count);
    if (got < 0) {
        endsAt(first);
        return into;
    }
    if (got < count)
        endsAt(first + got);
    if (!fReader->IsStereo()) {
        // Spread from the last sample to the first, so each is read before it is written over.
        auto* samples = reinterpret_cast<float*>(into);
        // Mono fills only the slot's first half: sample 1,151 goes to 2,302 and 2,303, sample 0 to
        // 0 and 1. Going upwards, frame 0 would overwrite sample 1 before it was read.
        for (int32_t f = kPacketFrames - 1; f >= 0; --f)
            samples[2 * f] = samples[2 * f + 1] = samples[f];
    }
    return into;
}

void CMPEGAudioFile::ReadNativeFrames(int64_t firstFrame, int32_t frameCount, void* destination)
{
    ReadNativeBytes(static_cast<char*>(destination), frameCount * kFrameBytes, firstFrame * kFrameBytes);
}

void CMPEGAudioFile::ReadNativeBytes(char* destination, int32_t byteCount, int64_t position)
{
    if (position < 0 || byteCount < 0)
        LException::Throw(kErrParam);
    // Byte 10,000, for example, lies 784 bytes into packet 1.
    CopyFromBlocks(destination, byteCount, position, kPacketBytes,
                   [this](int64_t packet) { return LoadMP3Packet(packet); });
}

void CMPEGAudioFile::GetDescription(TCFString& name, TCFString& kind) const
{
    name = GetName();
    kind = TCFString(soundkinds::kList, soundkinds::kMP3);
}

std::unique_ptr<CMPEGAudioFile> CMPEGAudioFile::OpenIfValid(const TFSSpec& file,
                                                            const AudioStreamBasicDescription& mode)
{
    return OpenTestedReader<CMPEGAudioFile>(file, mode, [&] { return UMP3::IsMP3File(file, 0xFFFFFFFF); });
}

bool CMPEGAudioFile::IsValidMP3File(const TFSSpec& file, tSoundInfo* info)
{
    // Cleared before the test, so a refused file leaves no stale values with the caller.
    if (info)
        *info = {};
    const std::unique_ptr<CMPEGAudioFile> reader = OpenIfValid(file, kSoundModeCD);
    if (!reader)
        return false;
    if (info)
        FillSoundInfo(*reader, *info);
    return true;
}
