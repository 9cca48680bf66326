#include "audio/files/COggVorbisSoundFile.h"

#include "audio/files/SoundFileKinds.h"
#include "core/LException.h"
#include "core/Log.h"
#include "core/types/CBigFile.h"
#include "core/types/UFSSpec.h"
#include "platform/ByteStream.h"
#include "platform/Errors.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <strings.h>
#include <thread>
#include <vector>

namespace {

constexpr int64_t kSmallestFile = 4096;
// A straight read is decoded a stretch at a time ahead of the reader, by decoders of the same file on
// threads of their own: two stretches are decoded at once while the reader takes a third, so that neither
// decoding nor what the reader does with the samples (a rate change) waits for the other. Only files of
// several stretches get them, and each stretch is long enough that a decoder's seek to it costs little.
constexpr int64_t kStretchFrames = 1 << 17;
constexpr int64_t kFewestStretches = 4;
constexpr int64_t kStretchesAhead = 2;

size_t ReadCall(void* buffer, size_t, size_t count, void* reader)
{
    try {
        return size_t(static_cast<COggVorbisSoundFile*>(reader)->OggRead(buffer, int64_t(count)));
    } catch (...) {
        LogCaught();
        return 0;
    }
}

int SeekCall(void* reader, ogg_int64_t offset, int whence)
{
    return static_cast<COggVorbisSoundFile*>(reader)->OggSeek(offset, whence);
}

int CloseCall(void*)
{
    return 0;  // the reader owns the file
}

// The library's answer for a position, which it takes as a long of 32 bits at most.
long TellOf(int64_t position)
{
    return long(std::clamp<int64_t>(position, INT32_MIN, INT32_MAX));
}

long TellCall(void* reader)
{
    return TellOf(static_cast<COggVorbisSoundFile*>(reader)->OggTell());
}

// Moves `position` as the library's seek asks, within a file of `length` bytes; -1 for an unknown `whence`.
int SeekWithin(int64_t& position, int64_t length, int64_t offset, int whence)
{
    switch (whence) {
    case SEEK_SET: position = offset; return 0;
    case SEEK_CUR: position += offset; return 0;
    case SEEK_END: position = length + offset; return 0;
    default: return -1;
    }
}

// Decodes `frameCount` frames of 16-bit samples, in the machine's order, from the decoder's position;
// answers how many bytes it gave. `keepGoing` is asked between the library's calls.
template <typename KeepGoing>
int64_t Decode(OggVorbis_File& file, char* out, int64_t bytes, KeepGoing keepGoing)
{
    int64_t filled = 0;
    while (filled < bytes && keepGoing()) {
        int stream = 0;
        const long got =
            ov_read(&file, out + filled, int(std::min<int64_t>(bytes - filled, 1 << 20)), 0, 2, 1, &stream);
        if (got == OV_HOLE)
            continue;
        if (got <= 0)
            break;
        filled += got;
    }
    return filled;
}

// The library's calls of a file that only the second decoder reads.
struct AheadFile {
    CBigFile file;
    int64_t position = 0;
    int64_t length = 0;

    explicit AheadFile(const TFSSpec& spec) : file(spec, true)
    {
        file.Open(kFileReadPermission);
        length = file.GetLength();
    }
    static size_t Read(void* buffer, size_t, size_t count, void* self)
    {
        auto& source = *static_cast<AheadFile*>(self);
        try {
            const int64_t n = std::min(int64_t(count), source.length - source.position);
            if (n <= 0)
                return 0;
            source.file.Read(buffer, int32_t(n), source.position);
            source.position += n;
            return size_t(n);
        } catch (...) {
            LogCaught();
            return 0;
        }
    }
    static int Seek(void* self, ogg_int64_t offset, int whence)
    {
        auto& source = *static_cast<AheadFile*>(self);
        return SeekWithin(source.position, source.length, offset, whence);
    }
    static long Tell(void* self) { return TellOf(static_cast<AheadFile*>(self)->position); }
};

// An Ogg page as its header tells: where it starts, its length whole, the granule position of the last
// packet that ends in it, and how many packets end in it.
struct OggPage {
    int64_t start = 0;
    int64_t length = 0;
    int64_t granule = -1;
    uint32_t serial = 0;
    int endingPackets = 0;
};

constexpr uint8_t kPageHeaderBytes = 27;

// The pages that follow one another to the end of `bytes`, the file's last bytes from `offset`, found
// from the first capture pattern whose page is followed by another or by the end.
std::vector<OggPage> PagesToTheEnd(std::span<const uint8_t> bytes, int64_t offset)
{
    const auto pageAt = [&](size_t at, OggPage& page) {
        if (at + kPageHeaderBytes > bytes.size() || std::memcmp(bytes.data() + at, "OggS", 4) != 0 ||
            bytes[at + 4] != 0)
            return false;
        platform::Reader<platform::ByteOrder::kLittleEndian> header(bytes.subspan(at));
        header.Skip(6);
        page.granule = header.S64();
        page.serial = header.U32();
        header.Skip(8);  // the sequence number and the checksum
        const uint8_t segments = header.U8();
        if (at + kPageHeaderBytes + segments > bytes.size())
            return false;
        int64_t body = 0;
        page.endingPackets = 0;
        for (const uint8_t lacing : header.Bytes(segments)) {
            body += lacing;
            page.endingPackets += lacing < 255;
        }
        page.start = offset + int64_t(at);
        page.length = kPageHeaderBytes + segments + body;
        return true;
    };
    for (size_t first = 0; first + kPageHeaderBytes <= bytes.size(); ++first) {
        std::vector<OggPage> pages;
        OggPage page;
        size_t at = first;
        while (pageAt(at, page)) {
            pages.push_back(page);
            at += size_t(page.length);
        }
        if (at == bytes.size() && !pages.empty())
            return pages;
    }
    return {};
}

}  // namespace

// The second decoder: one stretch at a time, asked for by the reader and taken by it once decoded.
class COggVorbisSoundFile::Ahead {
public:
    Ahead(const TFSSpec& spec, uint32_t bytesPerFrame) : fSource(spec), fBytesPerFrame(bytesPerFrame)
    {
        const ov_callbacks callbacks{AheadFile::Read, AheadFile::Seek, CloseCall, AheadFile::Tell};
        if (ov_open_callbacks(&fSource, &fFile, nullptr, 0, callbacks) != 0)
            LException::Throw(kErrBadFileFormat);
        fBuffer.resize(size_t(kStretchFrames) * bytesPerFrame);
        fThread = std::thread([this] { Run(); });
    }
    ~Ahead()
    {
        {
            const std::lock_guard lock(fMutex);
            fStop = true;
        }
        fChanged.notify_all();
        fThread.join();
        ov_clear(&fFile);
    }
    Ahead(const Ahead&) = delete;
    Ahead& operator=(const Ahead&) = delete;

    // Starts on the stretch at `first` unless it is held or on its way; a stretch still being decoded
    // is given up for it.
    void Request(int64_t first, int64_t frames)
    {
        {
            const std::lock_guard lock(fMutex);
            if (fFirst == first && !fFailed)
                return;
            fFirst = first;
            fFrames = frames;
            fDone = false;
            fFailed = false;
            ++fJob;
        }
        fChanged.notify_all();
    }
    // Copies the frames when the stretch they lie in is held or on its way, waiting for it; false
    // otherwise, or when that stretch could not be decoded whole.
    bool Take(int64_t first, int32_t frameCount, void* destination)
    {
        std::unique_lock lock(fMutex);
        if (fFirst < 0 || first < fFirst || first + frameCount > fFirst + fFrames || fFailed)
            return false;
        fChanged.wait(lock, [this] { return fDone; });
        if (fFailed)
            return false;
        std::memcpy(destination, fBuffer.data() + size_t(first - fFirst) * fBytesPerFrame,
                    size_t(frameCount) * fBytesPerFrame);
        return true;
    }

private:
    void Run()
    {
        std::unique_lock lock(fMutex);
        for (uint64_t handled = 0;;) {
            fChanged.wait(lock, [&] { return fStop || fJob != handled; });
            if (fStop)
                return;
            handled = fJob;
            const int64_t first = fFirst;
            const int64_t bytes = fFrames * fBytesPerFrame;
            lock.unlock();
            // Only this thread touches the buffer until the job is marked done.
            bool whole = ov_pcm_seek(&fFile, first) == 0;
            if (whole)
                whole = Decode(fFile, fBuffer.data(), bytes, [&] {
                            const std::lock_guard check(fMutex);
                            return !fStop && fJob == handled;
                        }) == bytes;
            lock.lock();
            if (fJob == handled) {
                fDone = true;
                fFailed = !whole;
                lock.unlock();
                fChanged.notify_all();
                lock.lock();
            }
        }
    }

    AheadFile fSource;
    OggVorbis_File fFile{};
    const uint32_t fBytesPerFrame;
    std::vector<char> fBuffer;
    std::mutex fMutex;
    std::condition_variable fChanged;
    uint64_t fJob = 0;
    int64_t fFirst = -1;
    int64_t fFrames = 0;
    bool fDone = false;
    bool fFailed = false;
    bool fStop = false;
    std::thread fThread;
};

struct COggVorbisSoundFile::State {
    OggVorbis_File file{};
    bool open = false;
    ~State()
    {
        if (open)
            ov_clear(&file);
    }
};

COggVorbisSoundFile::COggVorbisSoundFile(const AudioStreamBasicDescription& outputMode)
    : CDecodedSoundFile(outputMode), fState(std::make_unique<State>())
{
}

COggVorbisSoundFile::~COggVorbisSoundFile() = default;

bool COggVorbisSoundFile::HasOggVorbisExtension(const TFSSpec& file)
{
    return HasSuffixIgnoringCase(file, ".ogg");
}

int COggVorbisSoundFile::OggSeek(int64_t offset, int whence)
{
    return SeekWithin(fFilePosition, fFileLength, offset, whence);
}

bool COggVorbisSoundFile::ExtractField(const char* comment, const char* name, TCFString& text)
{
    const size_t length = std::strlen(name);
    if (std::strlen(comment) < length + 1 || comment[length] != '=' ||
        strncasecmp(comment, name, length) != 0)
        return false;
    const TCFString value(comment + length + 1, kCFStringEncodingUTF8);
    text = text.IsEmpty() ? value : TCFString(text.Ref() + QStringLiteral(", ") + value.Ref());
    return true;
}

void COggVorbisSoundFile::ParseSound()
{
    fFilePosition = 0;
    fFileLength = File()->GetLength();
    const ov_callbacks callbacks{ReadCall, SeekCall, CloseCall, TellCall};
    if (ov_open_callbacks(this, &fState->file, nullptr, 0, callbacks) != 0)
        LException::Throw(kErrBadFileFormat);
    fState->open = true;
    fDecoderPosition = 0;
    fLastEnd = 0;
    const vorbis_info* info = ov_info(&fState->file, -1);
    const ogg_int64_t total = ov_pcm_total(&fState->file, -1);
    if (!info || info->channels < 1 || info->channels > 64 || info->rate < 1 || total < 0)
        LException::Throw(kErrBadFileFormat);
    SetNativeMode(CreateSoundMode(int32_t(info->rate), info->channels, 16, 12), FindLength(total));
    MakeChunkCache();
    TCFString title, artist, album;
    if (const vorbis_comment* comments = ov_comment(&fState->file, -1))
        for (int i = 0; i < comments->comments; ++i)
            if (const char* comment = comments->user_comments[i])
                ExtractField(comment, "TITLE", title) || ExtractField(comment, "ARTIST", artist) ||
                    ExtractField(comment, "ALBUM", album);
    TakeTexts(title, artist, album);
}

int64_t COggVorbisSoundFile::FindLength(int64_t claimed)
{
    // The last pages of any file the encoders write fit well within this.
    constexpr int64_t kTailBytes = 256 << 10;
    const int64_t from = std::max<int64_t>(0, fFileLength - kTailBytes);
    std::vector<uint8_t> tail(size_t(fFileLength - from));
    File()->Read(tail.data(), int32_t(tail.size()), from);
    const std::vector<OggPage> pages = PagesToTheEnd(tail, from);
    if (pages.size() < 2)
        return claimed;
    const OggPage& last = pages.back();
    const OggPage& before = pages[pages.size() - 2];
    if (before.serial != last.serial || before.granule < 0 || last.granule < before.granule)
        return claimed;
    // Each packet gives at most half the long block.
    const int longBlock = vorbis_info_blocksize(ov_info(&fState->file, -1), 1);
    const int64_t most = int64_t(last.endingPackets) * longBlock / 2;
    if (longBlock <= 0 || last.granule - before.granule <= most)
        return claimed;
    // The granules are counted from the stream's first; the length, from its first sound.
    const int64_t start = claimed - (last.granule - before.granule);
    if (start < 0 || ov_pcm_seek(&fState->file, before.granule - (last.granule - claimed)) != 0)
        return claimed;
    const uint32_t bytesPerFrame = uint32_t(ov_info(&fState->file, -1)->channels) * 2;
    std::vector<char> decoded(size_t(most) * bytesPerFrame);
    const int64_t frames =
        Decode(fState->file, decoded.data(), int64_t(decoded.size()), [] { return true; }) / bytesPerFrame;
    fDecoderPosition = -1;  // the next read seeks
    SetEndsEarly();
    return start + frames;
}

void COggVorbisSoundFile::ReadUncached(int64_t firstFrame, int32_t frameCount, void* destination)
{
    auto* out = static_cast<char*>(destination);
    const uint32_t bytesPerFrame = GetNativeMode().mBytesPerFrame;
    const int64_t bytes = int64_t(frameCount) * bytesPerFrame;
    if (!fState->open) {
        std::memset(out, 0, size_t(bytes));
        return;
    }
    const bool straight = firstFrame == fLastEnd;
    fLastEnd = firstFrame + frameCount;
    const int64_t frames = GetNativeFrameCount();
    if (straight && firstFrame % kStretchFrames == 0 && frames >= kFewestStretches * kStretchFrames) {
        // Stretch k is held by decoder k mod 3; the one that held the stretch before this is free again.
        try {
            for (auto& ahead : fAhead)
                if (!ahead)
                    ahead = std::make_unique<Ahead>(GetFSSpec(), bytesPerFrame);
            const int64_t stretch = firstFrame / kStretchFrames;
            for (int64_t next = stretch + 1; next <= stretch + kStretchesAhead; ++next)
                if (next * kStretchFrames < frames)
                    fAhead[size_t(next % int64_t(fAhead.size()))]->Request(
                        next * kStretchFrames, std::min(kStretchFrames, frames - next * kStretchFrames));
        } catch (...) {
            LogCaught();
            for (auto& ahead : fAhead)
                ahead.reset();  // no file or thread to be had for them: this reader decodes alone
        }
    }
    for (const auto& ahead : fAhead)
        if (ahead && ahead->Take(firstFrame, frameCount, destination))
            return;
    if (firstFrame != fDecoderPosition) {
        if (ov_pcm_seek(&fState->file, firstFrame) != 0) {
            std::memset(out, 0, size_t(bytes));
            return;
        }
        fDecoderPosition = firstFrame;
    }
    fDecoderPosition += frameCount;
    const int64_t filled = Decode(fState->file, out, bytes, [] { return true; });
    if (filled < bytes && firstFrame + filled / bytesPerFrame < frames) {
        // The stream ended before the length its last page gave.
        SetEndsEarly();
        DataEndsAt(firstFrame + filled / bytesPerFrame);
    }
    std::memset(out + filled, 0, size_t(bytes - filled));
}

void COggVorbisSoundFile::GetDescription(TCFString& name, TCFString& kind) const
{
    name = GetName().RemoveSuffix();
    kind = TCFString(soundkinds::kLaterList, soundkinds::kOggVorbis);
}

std::unique_ptr<COggVorbisSoundFile> COggVorbisSoundFile::OpenIfValid(const TFSSpec& file,
                                                                      const AudioStreamBasicDescription& mode)
{
    return OpenTestedReader<COggVorbisSoundFile>(
        file, mode, [&] { return HasOggVorbisExtension(file) && UFSSpec::GetLength(file) >= kSmallestFile; });
}

bool COggVorbisSoundFile::IsValidOggVorbisFile(const TFSSpec& file, tSoundInfo& info, int64_t& dataSize)
{
    info = {};
    dataSize = 0;
    const std::unique_ptr<COggVorbisSoundFile> reader = OpenIfValid(file, kSoundModeCD);
    if (!reader)
        return false;
    FillSoundInfo(*reader, info);
    dataSize = int64_t(info.bytesPerFrame) * info.frameCount;
    return true;
}
