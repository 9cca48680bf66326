#include "audio/files/COggVorbisSoundFile.h"

#include "audio/files/CSoundFileMetaData.h"
#include "audio/files/SoundFileKinds.h"
#include "core/LException.h"
#include "core/Log.h"
#include "core/types/CBigFile.h"
#include "core/types/UFSSpec.h"
#include "platform/ByteStream.h"
#include "platform/Errors.h"
#include "platform/media/VorbisDecoder.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cerrno>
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

// A read that failed is told to the library as its own failure, and thrown by the reader once the
// library's call returns.
size_t ReadCall(void* buffer, size_t, size_t count, void* reader)
{
    const int64_t got = static_cast<COggVorbisSoundFile*>(reader)->OggRead(buffer, int64_t(count));
    if (got >= 0)
        return size_t(got);
    errno = EIO;
    return 0;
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

// The samples are the codec's own floats of full scale 1, in the machine's order: a lossy decoder's
// output holds more than 16 bits, and a sample past full scale stays until the output's depth is known.
using Sample = float;

// Decodes `bytes` bytes of frames from the decoder's position; answers how many bytes it gave.
// `keepGoing` is asked between the library's calls.
template <typename KeepGoing>
int64_t Decode(OggVorbis_File& file, char* out, int64_t bytes, KeepGoing keepGoing)
{
    const vorbis_info* info = ov_info(&file, -1);
    const int channels = info ? info->channels : 0;
    const int64_t bytesPerFrame = int64_t(channels) * int64_t(sizeof(Sample));
    int64_t filled = 0;
    while (channels > 0 && filled + bytesPerFrame <= bytes && keepGoing()) {
        int stream = 0;
        float** planes = nullptr;
        const long got = ov_read_float(
            &file, &planes, int(std::min<int64_t>((bytes - filled) / bytesPerFrame, 1 << 18)), &stream);
        if (got == OV_HOLE)
            continue;
        if (got <= 0 || ov_info(&file, -1)->channels != channels)
            break;
        auto* into = reinterpret_cast<Sample*>(out + filled);
        for (long f = 0; f < got; ++f)
            for (int c = 0; c < channels; ++c)
                *into++ = planes[c][f];
        filled += int64_t(got) * bytesPerFrame;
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

// The first logical stream of an Ogg file taken apart here and its packets decoded by the codec
// library, which does the work several times faster than the format's own decoder, frame for frame the
// same bar the last bit of a sample now and then. Frames are numbered from the stream's first granule:
// those that the first audio page's granule places before zero, and those past the last page's granule,
// are cut off, so that a stream cut out of another ends where its pages say. Files of more than one
// stream are left to the format's library.
class PacketStream {
public:
    PacketStream(CBigFile& file, int64_t length) : fFile(file), fLength(length)
    {
        ogg_sync_init(&fSync);
        ogg_stream_init(&fStream, 0);
    }
    ~PacketStream()
    {
        ogg_stream_clear(&fStream);
        ogg_sync_clear(&fSync);
    }
    PacketStream(const PacketStream&) = delete;
    PacketStream& operator=(const PacketStream&) = delete;

    // Reads the headers and the first audio page; false where the decoder cannot be had or refuses them.
    bool Open(int32_t channels)
    {
        std::vector<std::vector<uint8_t>> headers;
        ogg_packet packet;
        while (headers.size() < 3 && NextPacket(packet))
            headers.emplace_back(packet.packet, packet.packet + packet.bytes);
        if (headers.size() < 3)
            return false;
        fDecoder = platform::media::VorbisDecoder::Create(headers);
        if (!fDecoder || fDecoder->Channels() != channels)
            return false;
        fChannels = size_t(channels);
        fAudioStart = fReadAt - fSync.fill + fSync.returned;
        // The first granule tells where the first frame lies: frames it leaves before zero are cut off,
        // and a stream that starts later is counted from its first frame.
        while (fPendingFirst == kUnknown && DecodeNext()) {
        }
        if (fPendingFirst == kUnknown)
            return false;
        fOrigin = std::max<int64_t>(0, fPendingFirst);
        StartAt(0);
        return true;
    }

    // Up to `frames` frames from `first` into `out`; how many there were.
    int64_t Read(int64_t first, int64_t frames, Sample* out)
    {
        if (first != fNext)
            StartAt(first);
        int64_t filled = 0;
        while (filled < frames) {
            if (fPendingFirst != kUnknown) {
                // What lies before the frame wanted goes.
                const int64_t wanted = fOrigin + fNext;
                const size_t held = (fPending.size() - fTaken) / fChannels;
                if (fPendingFirst < wanted) {
                    const auto drop = size_t(std::min<int64_t>(wanted - fPendingFirst, int64_t(held)));
                    fTaken += drop * fChannels;
                    fPendingFirst += int64_t(drop);
                    if (drop == held && !DecodeNext())
                        break;
                    continue;
                }
                const auto count = size_t(std::min<int64_t>(frames - filled, int64_t(held)));
                std::memcpy(out + size_t(filled) * fChannels, fPending.data() + fTaken,
                            count * fChannels * sizeof(Sample));
                fTaken += count * fChannels;
                fPendingFirst += int64_t(count);
                filled += int64_t(count);
                fNext += int64_t(count);
                if (filled == frames)
                    break;
            }
            if (!DecodeNext())
                break;
        }
        return filled;
    }

private:
    static constexpr int64_t kUnknown = INT64_MIN;
    struct Page {
        int64_t end = 0;  // the byte after it
        int64_t granule = 0;
    };

    // Makes `first` the next frame read: from the start of the audio, or from two granule-bearing pages
    // before it, so that the packet that primes the decoder ends before it.
    void StartAt(int64_t first)
    {
        fDecoder->Restart();
        ogg_stream_reset_serialno(&fStream, fSerial);
        ogg_sync_reset(&fSync);
        fPending.clear();
        fTaken = 0;
        fPendingFirst = kUnknown;
        fEnded = false;
        fNext = first;
        fReadAt = fAudioStart;
        if (first == 0)
            return;
        if (fPages.empty())
            IndexPages();
        const int64_t target = fOrigin + first;
        const auto after = std::upper_bound(fPages.begin(), fPages.end(), target,
                                            [](int64_t t, const Page& page) { return t < page.granule; });
        if (after - fPages.begin() >= 2)
            fReadAt = (after - 2)->end;
    }

    // The end and granule of every page of the stream past the headers that a packet ends in.
    void IndexPages()
    {
        ogg_sync_state sync;
        ogg_sync_init(&sync);
        int64_t at = fAudioStart;
        ogg_page page;
        for (;;) {
            const long skipped = ogg_sync_pageseek(&sync, &page);
            if (skipped > 0) {
                at += skipped;
                if (uint32_t(ogg_page_serialno(&page)) == fSerial && ogg_page_granulepos(&page) > 0)
                    fPages.push_back({at, ogg_page_granulepos(&page)});
                continue;
            }
            if (skipped < 0) {
                at -= skipped;
                continue;
            }
            if (!Feed(sync, at + sync.fill - sync.returned))
                break;
        }
        ogg_sync_clear(&sync);
    }

    // More of the file from `offset` into `sync`; false at the end.
    bool Feed(ogg_sync_state& sync, int64_t offset)
    {
        constexpr int64_t kFeedBytes = 64 << 10;
        const int64_t count = std::min(kFeedBytes, fLength - offset);
        if (count <= 0)
            return false;
        char* into = ogg_sync_buffer(&sync, long(count));
        // A file cut while it is read ends where it now ends.
        const int32_t read = fFile.ReadAvailable(into, int32_t(count), offset);
        if (read < count)
            fLength = offset + read;
        ogg_sync_wrote(&sync, long(read));
        return read > 0;
    }

    // The stream's next packet, from the pages of its serial number; false at its end.
    bool NextPacket(ogg_packet& packet)
    {
        for (;;) {
            const int got = ogg_stream_packetout(&fStream, &packet);
            if (got > 0)
                return true;
            if (got < 0)
                continue;  // a gap: the packets after it go on
            if (fEnded)
                return false;
            ogg_page page;
            const int paged = ogg_sync_pageout(&fSync, &page);
            if (paged == 0) {
                if (!Feed(fSync, fReadAt))
                    fEnded = true;
                else
                    fReadAt += std::min<int64_t>(64 << 10, fLength - fReadAt);
                continue;
            }
            if (paged < 0)
                continue;
            if (!fSerialKnown) {
                fSerial = uint32_t(ogg_page_serialno(&page));
                fSerialKnown = true;
                ogg_stream_reset_serialno(&fStream, fSerial);
            }
            if (uint32_t(ogg_page_serialno(&page)) == fSerial)
                ogg_stream_pagein(&fStream, &page);
            if (ogg_page_eos(&page))
                fEnded = true;  // what the page holds still comes out
        }
    }

    // Decodes the next packet behind the frames held; false at the end of the stream.
    bool DecodeNext()
    {
        ogg_packet packet;
        if (!NextPacket(packet))
            return false;
        if (fTaken > 0) {
            fPending.erase(fPending.begin(), fPending.begin() + int64_t(fTaken));
            fTaken = 0;
        }
        fDecoder->Decode({packet.packet, size_t(packet.bytes)}, fPending);
        if (packet.granulepos >= 0) {
            const auto held = int64_t(fPending.size() / fChannels);
            if (fPendingFirst == kUnknown)
                fPendingFirst = packet.granulepos - held;
            else if (packet.e_o_s && fPendingFirst + held > packet.granulepos)
                fPending.resize(size_t(std::max<int64_t>(packet.granulepos - fPendingFirst, 0)) * fChannels);
        }
        return true;
    }

    CBigFile& fFile;
    int64_t fLength;  // less than the file was opened with once a read finds it cut
    ogg_sync_state fSync{};
    ogg_stream_state fStream{};
    uint32_t fSerial = 0;
    bool fSerialKnown = false;
    bool fEnded = false;
    int64_t fReadAt = 0;
    int64_t fAudioStart = 0;
    std::unique_ptr<platform::media::VorbisDecoder> fDecoder;
    size_t fChannels = 1;
    int64_t fOrigin = 0;
    std::vector<Page> fPages;
    // Decoded samples not yet read, from fTaken on; the first of them is frame fPendingFirst of the
    // stream's granules once a page's end has told it.
    std::vector<Sample> fPending;
    size_t fTaken = 0;
    int64_t fPendingFirst = kUnknown;
    int64_t fNext = 0;  // the frame a read that goes on starts at
};

}  // namespace

// The second decoder: one stretch at a time, asked for by the reader and taken by it once decoded.
class COggVorbisSoundFile::Ahead {
public:
    // Decoding as the reader does: by the codec library when `channels` is not 0.
    Ahead(const TFSSpec& spec, uint32_t bytesPerFrame, int32_t channels)
        : fSource(spec), fBytesPerFrame(bytesPerFrame)
    {
        const ov_callbacks callbacks{AheadFile::Read, AheadFile::Seek, CloseCall, AheadFile::Tell};
        if (ov_open_callbacks(&fSource, &fFile, nullptr, 0, callbacks) != 0)
            LException::Throw(kErrBadFileFormat);
        if (channels > 0) {
            fPackets = std::make_unique<PacketStream>(fSource.file, fSource.length);
            if (!fPackets->Open(channels)) {
                ov_clear(&fFile);
                LException::Throw(kErrBadFileFormat);
            }
        }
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
            const int64_t frames = fFrames;
            const int64_t bytes = frames * fBytesPerFrame;
            lock.unlock();
            // Only this thread touches the buffer until the job is marked done. A stretch it could not
            // read whole is decoded by the reader itself, which meets any read error on its own.
            bool whole = false;
            try {
                if (fPackets)
                    whole =
                        fPackets->Read(first, frames, reinterpret_cast<Sample*>(fBuffer.data())) == frames;
                else if (ov_pcm_seek(&fFile, first) == 0)
                    whole = Decode(fFile, fBuffer.data(), bytes, [&] {
                                const std::lock_guard check(fMutex);
                                return !fStop && fJob == handled;
                            }) == bytes;
            } catch (...) {
                LogCaught();
            }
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
    std::unique_ptr<PacketStream> fPackets;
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
    // The decoding of a file of one stream; the other calls of the format's library still go to `file`.
    std::unique_ptr<PacketStream> packets;
    ~State()
    {
        packets.reset();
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

void COggVorbisSoundFile::ParseSound()
{
    fFilePosition = 0;
    fFileLength = File()->GetLength();
    const ov_callbacks callbacks{ReadCall, SeekCall, CloseCall, TellCall};
    const int opened = ov_open_callbacks(this, &fState->file, nullptr, 0, callbacks);
    ThrowHeldReadError();
    if (opened != 0)
        LException::Throw(kErrBadFileFormat);
    fState->open = true;
    fDecoderPosition = 0;
    fLastEnd = 0;
    const vorbis_info* info = ov_info(&fState->file, -1);
    const ogg_int64_t total = ov_pcm_total(&fState->file, -1);
    if (!info || info->channels < 1 || info->channels > 64 || info->rate < 1 || total < 0)
        LException::Throw(kErrBadFileFormat);
    SetNativeMode(
        CreateSoundMode(int32_t(info->rate), info->channels, 32, kSoundFlagFloat | kSoundFlagPacked),
        FindLength(total));
    if (ov_streams(&fState->file) == 1) {
        fState->packets = std::make_unique<PacketStream>(*File(), fFileLength);
        if (!fState->packets->Open(info->channels))
            fState->packets.reset();
    }
    MakeChunkCache();
    std::vector<std::string_view> list;
    if (const vorbis_comment* comments = ov_comment(&fState->file, -1))
        for (int i = 0; i < comments->comments; ++i)
            if (const char* comment = comments->user_comments[i])
                list.emplace_back(comment, size_t(std::max(comments->comment_lengths[i], 0)));
    const CSoundFileMetaData tags = CSoundFileMetaData::OfVorbisComments(list);
    TakeTexts(tags.title, tags.artist, tags.album);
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
    const bool sought =
        start >= 0 && ov_pcm_seek(&fState->file, before.granule - (last.granule - claimed)) == 0;
    ThrowHeldReadError();
    if (!sought)
        return claimed;
    const uint32_t bytesPerFrame = uint32_t(ov_info(&fState->file, -1)->channels) * sizeof(Sample);
    std::vector<char> decoded(size_t(most) * bytesPerFrame);
    const int64_t frames =
        Decode(fState->file, decoded.data(), int64_t(decoded.size()), [] { return true; }) / bytesPerFrame;
    ThrowHeldReadError();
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
                    ahead = std::make_unique<Ahead>(
                        GetFSSpec(), bytesPerFrame,
                        fState->packets ? int32_t(GetNativeMode().mChannelsPerFrame) : 0);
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
    int64_t filled = 0;
    if (fState->packets) {
        filled =
            fState->packets->Read(firstFrame, frameCount, reinterpret_cast<Sample*>(out)) * bytesPerFrame;
    } else {
        if (firstFrame != fDecoderPosition) {
            const bool sought = ov_pcm_seek(&fState->file, firstFrame) == 0;
            ThrowHeldReadError();
            if (!sought) {
                std::memset(out, 0, size_t(bytes));
                return;
            }
            fDecoderPosition = firstFrame;
        }
        fDecoderPosition += frameCount;
        filled = Decode(fState->file, out, bytes, [] { return true; });
        try {
            ThrowHeldReadError();
        } catch (...) {
            fDecoderPosition = -1;  // where the library stands after it is not known
            throw;
        }
    }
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
