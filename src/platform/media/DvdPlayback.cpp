/*
 * Plays DVD-Video with libdvdnav on a worker thread that reads the disc block by block, splits the
 * program stream, decodes it and publishes finished pictures at the pace of the wall clock. The
 * public methods read shared state under one mutex or queue a command that the worker runs between
 * blocks, so the navigation handle, once handed over, and the decoders are used by one thread.
 * Sound and signals go back to the owner's thread as queued Qt calls. Reading runs ahead of
 * display, so the reported title, chapter and time change with the picture shown, not with the
 * block read.
 */
#include "platform/media/DvdPlayback.h"
#include "platform/DvdAudioCoding.h"
#include "platform/media/SoundSink.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libswscale/swscale.h>
}

#include <dvdnav/dvdnav.h>

#include <QPainter>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <future>
#include <mutex>
#include <optional>
#include <strings.h>
#include <thread>
#include <vector>

namespace platform::media {

namespace {

using Clock = std::chrono::steady_clock;

// Big-endian: the bytes 0x01 0xba give 0x01ba.
uint16_t Be16(const uint8_t* p)
{
    return uint16_t(p[0] << 8 | p[1]);
}

QRgb FromYCrCb(uint32_t entry)
{
    // Bits 16 to 23 hold Y, 8 to 15 Cr and 0 to 7 Cb, the chroma centred on 128. The entry
    // 0x108080 has no chroma and comes out as the grey 16, 16, 16.
    const double y = (entry >> 16) & 0xff, cr = ((entry >> 8) & 0xff) - 128.0, cb = (entry & 0xff) - 128.0;
    auto clamp = [](double v) { return std::clamp(int(v + 0.5), 0, 255); };
    return qRgb(clamp(y + 1.402 * cr), clamp(y - 0.344 * cb - 0.714 * cr), clamp(y + 1.772 * cb));
}

// One decoded sub-picture: its 2-bit pixels and how they are coloured outside any highlight.
struct SubPicture {
    // In the video picture's coordinates, both corners included.
    QRect area;
    std::vector<uint8_t> pixels;  // area.width() x area.height(), values 0 to 3
    // For each pixel value an index into the 16-colour table; `alpha` runs from 0, invisible, to
    // 15, opaque.
    uint8_t colour[4] = {};
    uint8_t alpha[4] = {};
    // Drawn even while subtitles are switched off.
    bool forced = false;
    int32_t id = 0;           // of the stream it came in
    double showSeconds = 0;   // from its arrival
    double hideSeconds = -1;  // -1: until the next one
};

// The run-length coded pixels of one field, every second row from `row`.
void DecodeField(std::span<const uint8_t> unit, size_t offset, int row, SubPicture& picture)
{
    const int width = picture.area.width(), height = picture.area.height();
    // The offset counts bytes but the codes are made of half bytes, so reading goes by nibble, the
    // high one first.
    size_t nibble = offset * 2;
    auto next = [&]() -> uint32_t {
        // Past the end of the unit zeros are read, which end the row being decoded.
        if (nibble / 2 >= unit.size())
            return 0;
        const uint8_t byte = unit[nibble / 2];
        return (nibble++ & 1) ? byte & 0xf : byte >> 4;
    };
    for (int y = row; y < height; y += 2) {
        int x = 0;
        while (x < width) {
            // A code has one to four nibbles, and leading zeros tell how many: 0x4 to 0xf stand
            // alone, 0x10 to 0x3f take two, 0x40 to 0xff three and the rest four. The low two bits
            // are the pixel value, the bits above them the run length: 0xb is two pixels of value
            // 3.
            uint32_t code = next();
            if (code < 0x4) {
                code = code << 4 | next();
                if (code < 0x10) {
                    code = code << 4 | next();
                    if (code < 0x40)
                        code = code << 4 | next();
                }
            }
            // A length of 0 means the rest of the row.
            const int length = code >> 2 ? int(code >> 2) : width - x;
            // A run longer than the row is cut at its end, or it would spill into the next row,
            // which belongs to the other field, or past the buffer.
            std::fill_n(picture.pixels.begin() + y * width + x, std::min(length, width - x),
                        uint8_t(code & 3));
            x += length;
            if (nibble / 2 >= unit.size())
                return;
        }
        // Each row starts on a whole byte: nibble 7 moves on to 8, while 8 stays.
        nibble = (nibble + 1) & ~size_t(1);
    }
}

// A whole sub-picture unit; false when it is malformed.
bool DecodeSubPicture(std::span<const uint8_t> unit, SubPicture& picture)
{
    if (unit.size() < 4)
        return false;
    // Bytes 2 and 3 give the offset of the first control sequence. The sequences form a chain, and
    // what they set adds up in `picture`: one may set the area and colours, a later one the hiding
    // time.
    size_t control = Be16(&unit[2]);
    size_t fields[2] = {0, 0};
    bool haveArea = false;
    // At most 16 sequences are followed, so offsets that point back in a circle still come to an
    // end.
    for (int guard = 0; guard < 16 && control + 4 <= unit.size(); ++guard) {
        // The delay counts steps of 1024 ticks of the 90 kHz clock: 88 is about one second.
        const double delay = Be16(&unit[control]) * 1024.0 / 90000.0;
        const size_t following = Be16(&unit[control + 2]);
        for (size_t p = control + 4; p < unit.size();) {
            // A command does not carry its own length, so an unknown or cut-off one makes it
            // impossible to find the next and the unit is refused.
            const uint8_t command = unit[p++];
            if (command == 0xff)
                break;
            if (command == 0x00)
                picture.forced = true;
            else if (command == 0x01)
                picture.showSeconds = delay;
            else if (command == 0x02)
                picture.hideSeconds = delay;
            else if ((command == 0x03 || command == 0x04) && p + 2 <= unit.size()) {
                uint8_t* into = command == 0x03 ? picture.colour : picture.alpha;
                // The first nibble belongs to pixel value 3 and the last to 0: the bytes 0x32 0x10
                // give entries 3, 2, 1, 0 for the values 3, 2, 1, 0.
                into[3] = unit[p] >> 4, into[2] = unit[p] & 0xf, into[1] = unit[p + 1] >> 4,
                into[0] = unit[p + 1] & 0xf;
                p += 2;
            } else if (command == 0x05 && p + 6 <= unit.size()) {
                const uint8_t* b = &unit[p];
                // Two 12-bit numbers share three bytes: 0x00 0x02 0xcf is x1 = 0 and x2 = 719.
                const int x1 = b[0] << 4 | b[1] >> 4, x2 = (b[1] & 0xf) << 8 | b[2];
                const int y1 = b[3] << 4 | b[4] >> 4, y2 = (b[4] & 0xf) << 8 | b[5];
                picture.area = QRect(QPoint(x1, y1), QPoint(x2, y2));
                haveArea = x2 >= x1 && y2 >= y1;
                p += 6;
            } else if (command == 0x06 && p + 4 <= unit.size()) {
                // Where the even rows start in the unit, then the odd rows.
                fields[0] = Be16(&unit[p]), fields[1] = Be16(&unit[p + 2]);
                p += 4;
            } else
                return false;
        }
        // The last sequence names itself as the one that follows.
        if (following == control)
            break;
        control = following;
    }
    // 12-bit corners allow up to 4096 x 4096 pixels; the limit of 1 << 22, about four million,
    // bounds what a damaged unit can make this allocate.
    if (!haveArea || fields[0] == 0 || picture.area.width() * picture.area.height() > 1 << 22)
        return false;
    // Zero-filled first, so pixels that a short unit never reaches keep the value 0.
    picture.pixels.assign(size_t(picture.area.width() * picture.area.height()), 0);
    DecodeField(unit, fields[0], 0, picture);
    DecodeField(unit, fields[1], 1, picture);
    return true;
}

// A codec together with the parser that cuts its byte stream into frames. There is no destructor:
// the owner calls Close, and calling it again does no harm.
struct Decoder {
    AVCodecContext* context = nullptr;
    AVCodecParserContext* parser = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    // The parser reads a little past the end of what it is given, so it reads from this copy, which has
    // that much zeroed room after the bytes.
    std::vector<uint8_t> padded;

    bool Open(AVCodecID id)
    {
        // Whatever an earlier Open left, complete or not, is freed first.
        Close();
        const AVCodec* codec = avcodec_find_decoder(id);
        if (!codec)
            return false;
        context = avcodec_alloc_context3(codec);
        parser = av_parser_init(id);
        packet = av_packet_alloc();
        frame = av_frame_alloc();
        return context && parser && packet && frame && avcodec_open2(context, codec, nullptr) == 0;
    }
    void Close()
    {
        av_frame_free(&frame);
        av_packet_free(&packet);
        if (parser)
            av_parser_close(parser);
        // Closing the parser does not clear the pointer, which IsOpen and the next Close look at.
        parser = nullptr;
        avcodec_free_context(&context);
    }
    bool IsOpen() const { return context && parser; }
    void Flush()
    {
        if (!IsOpen())
            return;
        // The parser offers no way to drop a half-collected frame, so it is replaced by a new one.
        // Flushing the codec also lets it take packets again after it has been drained.
        av_parser_close(parser);
        parser = av_parser_init(context->codec_id);
        avcodec_flush_buffers(context);
    }
    // Parses the bytes into whole frames and calls `use` with every decoded one. With no bytes, what the
    // parser and decoder still hold comes out and both start afresh.
    // `pts` is the presentation time of the first picture starting in the bytes, which the decoded frame
    // carries as its own.
    template <typename Use>
    void Feed(std::span<const uint8_t> bytes, Use&& use, int64_t pts = AV_NOPTS_VALUE)
    {
        if (!IsOpen())
            return;
        const bool draining = bytes.empty();
        // With no bytes this still leaves the zeroed padding, so the parser gets a valid pointer
        // together with size 0.
        padded.assign(bytes.begin(), bytes.end());
        padded.resize(padded.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        bytes = std::span<const uint8_t>(padded.data(), bytes.size());
        do {
            uint8_t* data = nullptr;
            int size = 0;
            // One call takes some bytes and hands out at most one frame, so the loop goes on until
            // the bytes are used up. A frame begun in one Feed may be finished in a later one.
            const int used = av_parser_parse2(parser, context, &data, &size, bytes.data(), int(bytes.size()),
                                              pts, AV_NOPTS_VALUE, 0);
            if (used < 0)
                return;
            bytes = bytes.subspan(size_t(used));
            pts = AV_NOPTS_VALUE;  // given to the parser once
            if (size > 0) {
                // The packet only points at memory of the parser or of `padded`; as it owns no
                // buffer, the codec makes its own copy.
                packet->data = data;
                packet->size = size;
                // The parser's time belongs to the frame it has just finished, which may have
                // begun in earlier bytes.
                packet->pts = parser->pts;
                if (avcodec_send_packet(context, packet) == 0)
                    while (avcodec_receive_frame(context, frame) == 0)
                        use(frame);
            }
            // With no input the parser first hands out the frame it still held, then nothing,
            // which ends the draining loop.
            if (draining && size == 0)
                break;
        } while (!bytes.empty() || draining);
        if (draining) {
            // A null packet asks the codec for the pictures it held back for reordering. After
            // that it refuses input until it is flushed.
            avcodec_send_packet(context, nullptr);
            while (avcodec_receive_frame(context, frame) == 0)
                use(frame);
            Flush();
        }
    }
};

// Hands decoded sound to the sink on the playback's own thread, which the sound device needs. Playback
// is clocked by the wall clock alone, so a sink that takes nothing (no device) changes no timing.
class SoundOutput : public QObject {
public:
    // As a child of the playback it is deleted by Qt, after the engine and its worker are gone.
    explicit SoundOutput(QObject* parent) : QObject(parent), fSink(MakeDefaultSoundSink()) {}

    void Write(const QByteArray& samples, int32_t rate, int32_t channels)
    {
        if (fSink)
            fSink->Write(std::span(reinterpret_cast<const int16_t*>(samples.constData()),
                                   size_t(samples.size()) / sizeof(int16_t)),
                         rate, channels);
    }
    void Halt()
    {
        if (fSink)
            fSink->Halt();
    }
    void SetSink(std::unique_ptr<SoundSink> sink) { fSink = std::move(sink); }

private:
    std::unique_ptr<SoundSink> fSink;
};

// Where on the disc a stretch of pictures is: the title and chapter (0 outside titles) and the seconds
// into the title, for the presentation times from `start` to before `end`.
struct Position {
    // In ticks of the 90 kHz clock, like the decoded frames' `pts`.
    int64_t start = 0, end = 0;
    int32_t title = 0, chapter = 0, elapsed = 0;
};

}  // namespace

struct DvdPlayback::Engine {
    DvdPlayback* owner;
    SoundOutput* sound;

    // Shared with the caller's thread, under `lock`.
    mutable std::mutex lock;
    // Signalled for each queued command and at the end, which cuts the worker's waits short.
    std::condition_variable wake;
    std::deque<std::function<void()>> commands;
    bool quit = false;
    bool hasMedia = false, isDisc = false;
    bool playing = false, paused = false;
    // 1 is normal speed; at any other rate no sound goes to the sink.
    double rate = 1;
    bool backwards = false;
    int32_t titleCount = 0, title = 0, chapter = 0, elapsed = 0, selectedTitle = 0;
    int32_t audioCount = 0, subtitleCount = 0;
    // -1 leaves the sound to `activeAudio`, but for subtitles it means off.
    int32_t audioChoice = -1, subtitleChoice = -1;
    int32_t activeAudio = 0;
    // The ids of AC-3 streams, in force until TakePosition has asked the disc; -1 then marks a
    // number without a stream.
    std::array<int32_t, 8> audioIds{0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87};
    std::array<int32_t, 32> subtitleIds{};
    bool onMenu = false;
    std::vector<DvdButton> buttons;
    // The button the picture shows lit: published with the picture it is drawn in, so that whoever sees
    // a new highlight also sees it on the screen.
    int32_t highlighted = 0;
    QImage picture;
    int64_t pictureCount = 0;
    QSize videoSize{720, 576};
    double aspect = 4.0 / 3.0;
    std::function<void(const DvdSound&)> tap;
    std::function<void(const QImage&)> pictureTap;

    // The worker's own.
    std::thread worker;
    dvdnav_t* nav = nullptr;
    Decoder video, audio;
    int32_t audioStreamId = -1;  // the stream whose decoder is open
    SwsContext* scaler = nullptr;
    QImage frame;  // the last decoded video picture, before sub-pictures
    // The pieces of the sub-picture unit being collected; `spuExpected` is its full size once the
    // first piece has come.
    std::vector<uint8_t> spuAssembly;
    size_t spuExpected = 0;
    std::optional<SubPicture> spu;
    Clock::time_point spuArrival;
    QRgb clut[16] = {};
    pci_t pci{};
    bool havePci = false;
    Clock::time_point clockStart;
    int64_t framesSinceStart = 0;
    double frameSeconds = 1.0 / 25;
    Clock::time_point lastBackStep;
    bool inStill = false;
    int32_t litButton = 0;  // the highlight the next picture shows
    // Reading runs ahead of the pictures shown by what the decoder holds and the rest of the unit being
    // read, so where navigation is now is not where the viewer is: each unit's place waits here until a
    // picture of it is shown, and `shown` is the place of the picture shown now.
    std::deque<Position> ahead;
    Position shown;
    // After a jump the pictures still to come are all from the new place, which navigation knows best.
    bool followNav = true;

    explicit Engine(DvdPlayback* playback) : owner(playback), sound(new SoundOutput(playback))
    {
        // A ramp of greys from 0 to 15 * 17 = 255 stands in until the disc sends its palette.
        for (int n = 0; n < 16; ++n)
            clut[n] = qRgb(n * 17, n * 17, n * 17);
        // Started last, when the members that Run uses have been initialised.
        worker = std::thread([this] { Run(); });
    }
    ~Engine()
    {
        {
            std::lock_guard guard(lock);
            quit = true;
        }
        wake.notify_all();
        // The worker uses the handle and the decoders until it ends, so they are freed only after
        // the join.
        worker.join();
        CloseNav();
        video.Close();
        audio.Close();
        sws_freeContext(scaler);
    }

    template <typename T>
    T Get(T Engine::*field) const
    {
        // Returns a copy taken under the lock. Values that must agree with each other need one
        // lock around both, as in IsPaused.
        std::lock_guard guard(lock);
        return this->*field;
    }

    // Moves `step` chapters on from the chapter shown, at normal speed.
    int32_t Skip(int32_t step)
    {
        Queue([this, step] {
            if (MoveChapters(step))
                FlushDecoders();
            std::lock_guard guard(lock);
            paused = false;
            rate = 1;
            backwards = false;
        });
        return kNoErr;
    }

    // Navigation moves from where it is, which may already be past the chapter the viewer sees, or past
    // the title's end; then the chapter wanted is played by its number.
    bool MoveChapters(int32_t step)
    {
        int32_t t = 0, c = 0;
        const bool navInTitle =
            dvdnav_is_domain_vts(nav) && dvdnav_current_title_info(nav, &t, &c) == DVDNAV_STATUS_OK;
        // The relative search is right only while navigation stands where the viewer does. If the
        // viewer sees chapter 3 and navigation has read into 4, a step from there would land on 5.
        if (followNav || shown.title == 0 || (navInTitle && t == shown.title && c == shown.chapter))
            return (step > 0 ? dvdnav_next_pg_search(nav) : dvdnav_prev_pg_search(nav)) == DVDNAV_STATUS_OK;
        // For that case chapter 3 + 1 = 4 is asked for by number. Stepping back from chapter 1
        // gives 0, which is refused, and playback carries on.
        const int32_t wanted = shown.chapter + step;
        int32_t parts = 0;
        if (dvdnav_get_number_of_parts(nav, shown.title, &parts) != DVDNAV_STATUS_OK || wanted < 1 ||
            wanted > parts)
            return false;
        return dvdnav_part_play(nav, shown.title, wanted) == DVDNAV_STATUS_OK;
    }

    void Queue(std::function<void()> command)
    {
        {
            // The mutex is not recursive, so callers must let go of it before they queue.
            std::lock_guard guard(lock);
            commands.push_back(std::move(command));
        }
        wake.notify_all();
    }

    // The signal is only posted, so this may be called with the lock held.
    void Notify() { QMetaObject::invokeMethod(owner, &DvdPlayback::StateChanged, Qt::QueuedConnection); }
    void Fail(int32_t error)
    {
        {
            // The state is cleared before the error is posted, so a handler that asks finds
            // playback stopped.
            std::lock_guard guard(lock);
            playing = false;
            paused = false;
        }
        QMetaObject::invokeMethod(
            owner, [o = owner, error] { Q_EMIT o->PlaybackError(error); }, Qt::QueuedConnection);
        Notify();
    }

    void CloseNav()
    {
        if (nav)
            dvdnav_close(nav);
        nav = nullptr;
    }

    void RestartClock()
    {
        // Pace measures from here; anything that stops or moves playback must call this, or the
        // time lost would count as being late.
        clockStart = Clock::now();
        framesSinceStart = 0;
    }

    void FlushDecoders()
    {
        // After a jump, bytes and places from before it must not mix with the new ones: half a
        // frame or sub-picture would be joined to data from elsewhere.
        video.Flush();
        audio.Flush();
        spuAssembly.clear();
        spuExpected = 0;
        spu.reset();
        ahead.clear();
        followNav = true;
        RestartClock();
    }

    // The place of the picture with presentation time `pts` becomes the one reported. Units read before
    // it have been shown by now.
    void Reach(int64_t pts)
    {
        if (pts == AV_NOPTS_VALUE)
            return;
        // The end is exclusive: a place from 90000 to 135000 holds 100000, while 135000 belongs to
        // the next.
        const auto at = std::find_if(ahead.begin(), ahead.end(),
                                     [pts](const Position& p) { return pts >= p.start && pts < p.end; });
        if (at == ahead.end())
            return;
        // Copied before the erase, which invalidates the iterator. The matching place itself stays
        // queued, as more pictures of its unit may follow.
        shown = *at;
        followNav = false;
        ahead.erase(ahead.begin(), at);
    }

    // Publishes `shown` as the title, chapter and time; true when the chapter or title changed.
    bool PublishShown()
    {
        // The caller holds `lock`; `shown` itself belongs to the worker.
        const bool changed = title != shown.title || chapter != shown.chapter;
        title = shown.title;
        chapter = shown.chapter;
        elapsed = shown.elapsed;
        return changed;
    }

    void Run()
    {
        uint8_t block[DVD_VIDEO_LB_LEN];
        while (true) {
            std::deque<std::function<void()>> todo;
            bool active = false;
            {
                std::unique_lock guard(lock);
                // Idle while stopped, paused or without media. The limit of 50 ms has the
                // conditions looked at again even without a signal.
                if (commands.empty() && !quit && (!playing || paused || !nav))
                    wake.wait_for(guard, std::chrono::milliseconds(50));
                if (quit)
                    return;
                // Taken out in one go so that the commands run unlocked: they take the lock
                // themselves.
                todo.swap(commands);
            }
            for (auto& command : todo)
                command();
            {
                std::lock_guard guard(lock);
                // Looked at again after the commands, which may have paused playback or closed the
                // handle.
                active = playing && !paused && nav;
            }
            if (active)
                Step(block);
        }
    }

    // One block of the disc and what navigation does with it.
    void Step(uint8_t* block)
    {
        int32_t event = 0, length = 0;
        uint8_t* data = block;
        if (dvdnav_get_next_block(nav, data, &event, &length) != DVDNAV_STATUS_OK) {
            Fail(kErrDvdNavigation);
            return;
        }
        if (event != DVDNAV_STILL_FRAME)
            inStill = false;
        switch (event) {
        case DVDNAV_BLOCK_OK: Demultiplex(std::span<const uint8_t>(data, size_t(length))); break;
        case DVDNAV_NAV_PACKET:
            TakeNavPacket();
            StepBackwardsWhileScanning();
            break;
        case DVDNAV_STILL_FRAME: {
            const auto* still = reinterpret_cast<dvdnav_still_event_t*>(data);
            // The still picture is shown once; navigation repeats the event until the still ends.
            if (!inStill) {
                // The decoder holds a picture back until the next one arrives, and in a still none
                // does; draining brings it out.
                video.Feed({}, [this](AVFrame* f) { Show(f); });
                Present();
                inStill = true;
            }
            // A length of 5 is waited out as five seconds, then navigation is told to go on; 0xff
            // is a still without an end.
            if (still->length < 0xff) {
                WaitFor(std::chrono::seconds(still->length));
                dvdnav_still_skip(nav);
            } else
                WaitFor(std::chrono::milliseconds(40));  // until a button leaves the still
            break;
        }
        // Navigation repeats this event until it is told to go on.
        case DVDNAV_WAIT: dvdnav_wait_skip(nav); break;
        case DVDNAV_SPU_CLUT_CHANGE: {
            const auto* entries = reinterpret_cast<const uint32_t*>(data);
            for (int n = 0; n < 16; ++n)
                clut[n] = FromYCrCb(entries[n]);
            break;
        }
        case DVDNAV_HIGHLIGHT: {
            // The button is redrawn over the last picture at once, since in a still menu no new
            // picture would come to show it.
            const auto* highlight = reinterpret_cast<dvdnav_highlight_event_t*>(data);
            litButton = highlight->display ? int32_t(highlight->buttonN) : 0;
            Present();
            break;
        }
        case DVDNAV_HOP_CHANNEL: FlushDecoders(); break;
        case DVDNAV_VTS_CHANGE:
        case DVDNAV_CELL_CHANGE: TakePosition(); break;
        case DVDNAV_STOP: {
            // The last pictures are drained before the lock is taken, because Show and Present
            // take it themselves.
            video.Feed({}, [this](AVFrame* f) { Show(f); });
            std::lock_guard guard(lock);
            playing = false;
            paused = false;
            Notify();
            break;
        }
        default: break;
        }
    }

    void WaitFor(Clock::duration duration)
    {
        std::unique_lock guard(lock);
        // A queued command ends the wait early, so a key press in a menu need not sit out the
        // still.
        wake.wait_for(guard, duration, [this] { return quit || !commands.empty(); });
    }

    void TakePosition()
    {
        int32_t t = 0, c = 0;
        // Outside the title domain the disc is treated as showing a menu.
        const bool inTitle =
            dvdnav_is_domain_vts(nav) && dvdnav_current_title_info(nav, &t, &c) == DVDNAV_STATUS_OK;
        uint32_t width = 0, height = 0;
        dvdnav_get_video_resolution(nav, &width, &height);
        const uint8_t aspectCode = dvdnav_get_video_aspect(nav);
        // A stream the disc lists by number is carried under an id of its coding's own range.
        int32_t audios = 0, subtitles = 0;
        std::array<int32_t, 8> audio{};
        std::array<int32_t, 32> subtitle{};
        // -1 stands for a number the disc does not list; 0 would look like an id.
        audio.fill(-1);
        subtitle.fill(-1);
        // The library's formats are the IFO's coding modes; a reserved one names no stream to play.
        for (uint8_t n = 0; n < 8; ++n)
            if (const int8_t physical = dvdnav_get_audio_logical_stream(nav, n); physical >= 0) {
                const uint8_t stream =
                    dvdaudio::StreamNumber(dvdnav_audio_stream_format(nav, n), uint32_t(physical));
                audio[n] = stream != 0 ? stream : -1;
                // The highest listed number plus one, so gaps count: streams 0 and 2 make a count
                // of 3, and 1 stays at -1.
                audios = n + 1;
            }
        for (uint8_t n = 0; n < 32; ++n)
            if (const int8_t physical = dvdnav_get_spu_logical_stream(nav, n); physical >= 0) {
                // Sub-picture ids start at 0x20, so physical stream 3 is carried as 0x23.
                subtitle[n] = 0x20 + (physical & 0x1f);
                subtitles = n + 1;
            }
        {
            std::lock_guard guard(lock);
            onMenu = !inTitle;
            // A size of zero tells nothing and leaves the last one in place.
            if (width && height)
                videoSize = QSize(int(width), int(height));
            // Code 3 is wide screen; the others are taken as 4:3.
            aspect = aspectCode == 3 ? 16.0 / 9.0 : 4.0 / 3.0;
            audioCount = audios;
            subtitleCount = subtitles;
            audioIds = audio;
            subtitleIds = subtitle;
            if (!inTitle) {
                // Buttons of the menu before must not be hit in the new one; its own come with a
                // navigation packet.
                buttons.clear();
                highlighted = litButton = 0;
            }
        }
        Notify();
    }

    void TakeNavPacket()
    {
        const pci_t* current = dvdnav_get_current_nav_pci(nav);
        if (!current)
            return;
        // Copied, because the library's packet changes as reading goes on while DrawSubPicture
        // still needs the highlight areas of this one.
        pci = *current;
        havePci = true;
        std::vector<DvdButton> found;
        // The packet has room for 36 buttons, whatever count it states. Buttons are numbered from
        // 1, so entry 0 is button 1.
        for (int n = 0; n < pci.hli.hl_gi.btn_ns && n < 36; ++n) {
            const btni_t& b = pci.hli.btnit[n];
            found.push_back(
                {n + 1, QRect(QPoint(int(b.x_start), int(b.y_start)), QPoint(int(b.x_end), int(b.y_end)))});
        }
        const int64_t time = dvdnav_get_current_time(nav);
        int32_t t = 0, c = 0;
        const bool inTitle =
            dvdnav_is_domain_vts(nav) && dvdnav_current_title_info(nav, &t, &c) == DVDNAV_STATUS_OK;
        // The place of the unit about to be read: its span of presentation times and the whole
        // seconds into the title, so 450000 ticks become 5.
        ahead.push_back({int64_t(pci.pci_gi.vobu_s_ptm), int64_t(pci.pci_gi.vobu_e_ptm), inTitle ? t : 0,
                         inTitle ? c : 0, int32_t(std::max<int64_t>(0, time) / 90000)});
        // Pictures without times never reach their unit's place: it is taken once it is far behind.
        while (ahead.size() > 8) {
            shown = ahead.front();
            followNav = false;
            ahead.pop_front();
        }
        bool changed = false;
        {
            std::lock_guard guard(lock);
            const bool menu = !inTitle;
            changed = menu != onMenu;
            onMenu = menu;
            if (frame.isNull()) {  // no picture to wait for
                // Before the first picture the newest place is shown at once, or title and time
                // would stay empty until one is decoded.
                shown = ahead.back();
                changed = PublishShown() || changed;
            }
            // In a menu a packet without buttons keeps the known ones; in a title it clears them.
            if (!found.empty() || !menu)
                buttons = std::move(found);
            if (int32_t button = 0;
                dvdnav_get_current_highlight(nav, &button) == DVDNAV_STATUS_OK && !buttons.empty())
                litButton = button;
            if (frame.isNull())
                highlighted = litButton;  // no picture to wait for
        }
        if (changed)
            Notify();
    }

    // dvdnav only plays forwards: a backwards scan jumps back a little at every navigation packet, and
    // further the faster it scans.
    void StepBackwardsWhileScanning()
    {
        double speed;
        bool back;
        {
            std::lock_guard guard(lock);
            speed = rate;
            back = backwards;
        }
        // At most four jumps a second, which leaves time for pictures to be decoded and seen
        // between them.
        if (!back || Clock::now() - lastBackStep < std::chrono::milliseconds(250))
            return;
        lastBackStep = Clock::now();
        const int64_t now = dvdnav_get_current_time(nav);
        // Half a second for each unit of speed, plus one: speed 2 goes back 2 s and speed 8 goes
        // back 5 s, stopping at 0.
        const int64_t target = std::max<int64_t>(0, now - int64_t(speed * 0.5 * 90000) - 90000);
        if (now > 0 && dvdnav_time_search(nav, uint64_t(target)) == DVDNAV_STATUS_OK)
            FlushDecoders();
    }

    void Demultiplex(std::span<const uint8_t> pack)
    {
        // A block must open with the pack start code 00 00 01 ba; others are passed over.
        if (pack.size() < 14 || Be16(&pack[0]) != 0 || pack[2] != 1 || pack[3] != 0xba)
            return;
        // An MPEG-2 pack header has 14 bytes plus the stuffing counted in its last three bits; an
        // MPEG-1 one has 12.
        size_t p = (pack[4] & 0xc0) == 0x40 ? 14 + (pack[13] & 7) : 12;
        while (p + 6 <= pack.size()) {
            if (Be16(&pack[p]) != 0 || pack[p + 2] != 1)
                return;
            const uint8_t id = pack[p + 3];
            // The length counts from after its own field: a packet at 14 with length 2028 ends at
            // 14 + 6 + 2028 = 2048. A longer one is cut at the block's end.
            const size_t end = std::min(pack.size(), p + 6 + Be16(&pack[p + 4]));
            // Video, private stream 1 and the eight MPEG audio streams; other packets, such as
            // padding, are stepped over by their length.
            const bool hasHeader = id == 0xe0 || id == 0xbd || (id >= 0xc0 && id <= 0xc7);
            if (hasHeader && p + 9 <= end) {
                // Either scrambling bit means that the payload cannot be decoded, so playback ends
                // with an error.
                if ((pack[p + 6] & 0x30) != 0) {
                    Fail(kErrDvdEncrypted);
                    return;
                }
                // Nine fixed bytes, then as many header bytes as the ninth of them says.
                const size_t payload = p + 9 + pack[p + 8];
                int64_t pts = AV_NOPTS_VALUE;
                if ((pack[p + 7] & 0x80) && pack[p + 8] >= 5 && p + 14 <= end) {
                    const uint8_t* b = &pack[p + 9];
                    // 33 bits spread over five bytes with marker bits between them, taken as 3, 8,
                    // 7, 8 and 7. The bytes 21 00 05 bf 21 (hex) give 65536 + 24448 + 16 = 90000,
                    // one second.
                    pts = int64_t(b[0] >> 1 & 7) << 30 | int64_t(b[1]) << 22 | int64_t(b[2] >> 1) << 15 |
                          int64_t(b[3]) << 7 | int64_t(b[4] >> 1);
                }
                if (payload <= end)
                    Packet(id, pack.subspan(payload, end - payload), pts);
            }
            p = end;
        }
    }

    int32_t ChosenAudio()
    {
        std::lock_guard guard(lock);
        return audioChoice >= 0 ? audioChoice : activeAudio;
    }

    // The id the chosen audio stream is carried under.
    int32_t ChosenAudioId()
    {
        std::lock_guard guard(lock);
        // The mask keeps the index inside the array. An id of -1 matches no packet, so a number
        // without a stream is silent.
        return audioIds[size_t(audioChoice >= 0 ? audioChoice : activeAudio) & 7];
    }

    int32_t ChosenSubtitle()
    {
        std::lock_guard guard(lock);
        if (onMenu)
            return 0;
        return subtitleChoice;
    }

    // The id of the sub-picture stream to read: the menu's own, the chosen one, or with subtitles off
    // the first, for the pictures a title forces.
    int32_t ChosenSubtitleId()
    {
        std::lock_guard guard(lock);
        // An entry of 0 or -1 names no stream; 0x20, the first id, is used then.
        if (onMenu || subtitleChoice < 0)
            return subtitleIds[0] > 0 ? subtitleIds[0] : 0x20;
        return subtitleIds[size_t(subtitleChoice) & 31] > 0 ? subtitleIds[size_t(subtitleChoice) & 31]
                                                            : 0x20 + subtitleChoice;
    }

    void Packet(uint8_t id, std::span<const uint8_t> payload, int64_t pts)
    {
        if (id == 0xe0) {
            if (!video.IsOpen())
                video.Open(AV_CODEC_ID_MPEG2VIDEO);
            // The worker sleeps in Pace after each picture, and that alone holds back the reading
            // of the disc, sound and sub-pictures included.
            video.Feed(
                payload,
                [this](AVFrame* f) {
                    Show(f);
                    Pace();
                },
                pts);
            return;
        }
        if (id >= 0xc0) {
            Sound(id, AV_CODEC_ID_MP2, payload);
            return;
        }
        if (payload.empty())
            return;
        // In private stream 1 the first byte tells what follows: 0x20 to 0x3f sub-pictures, 0x80
        // to 0x87 AC-3, 0xa0 to 0xa7 linear PCM. For AC-3 three more bytes precede the coded
        // sound.
        const uint8_t sub = payload[0];
        if (sub >= 0x20 && sub < 0x40) {
            if (sub == ChosenSubtitleId())
                SubPicturePart(sub, payload.subspan(1));
        } else if (sub >= 0x80 && sub < 0x88 && payload.size() > 4)
            Sound(sub, AV_CODEC_ID_AC3, payload.subspan(4));
        else if (sub >= 0xa0 && sub < 0xa8 && payload.size() > 7)
            Lpcm(sub, payload.subspan(1));
    }

    void Sound(int32_t id, AVCodecID codec, std::span<const uint8_t> payload)
    {
        if (id != ChosenAudioId())
            return;
        const int32_t stream = ChosenAudio();
        // A change of stream opens a new decoder, so what the old one held cannot run into the new
        // sound.
        if (audioStreamId != id || !audio.IsOpen()) {
            audio.Open(codec);
            audioStreamId = id;
        }
        audio.Feed(payload, [this, stream](AVFrame* f) { Deliver(f, stream); });
    }

    void Lpcm(int32_t id, std::span<const uint8_t> payload)
    {
        // Frame count, first access unit, then emphasis, quantisation and sampling, dynamic range.
        if (id != ChosenAudioId() || payload.size() < 6)
            return;
        const int32_t stream = ChosenAudio();
        const uint8_t format = payload[4];
        // The low three bits hold the channel count less one, bits 4 and 5 the sampling rate and
        // the top two the sample size: 0x01 is 16-bit stereo at the first rate of the table.
        const int32_t channels = (format & 7) + 1;
        const int32_t rate = dvdaudio::kLpcmPacketRates[format >> 4 & 3];
        if ((format >> 6) != 0)
            return;  // only 16-bit samples are played
        std::span<const uint8_t> bytes = payload.subspan(6);
        std::vector<int16_t> samples(bytes.size() / 2);
        // The samples are big-endian on the disc.
        for (size_t n = 0; n < samples.size(); ++n)
            samples[n] = int16_t(Be16(&bytes[2 * n]));
        Emit(samples, rate, channels, stream);
    }

    void Deliver(AVFrame* f, int32_t stream)
    {
        // The first two channels are kept and the others left out, not mixed in.
        const int channels = std::min(f->ch_layout.nb_channels, 2);
        if (channels <= 0 || f->nb_samples <= 0)
            return;
        std::vector<int16_t> samples(size_t(f->nb_samples * channels));
        const auto format = AVSampleFormat(f->format);
        const bool planar = av_sample_fmt_is_planar(format);
        const int total = f->ch_layout.nb_channels;
        for (int s = 0; s < f->nb_samples; ++s)
            for (int c = 0; c < channels; ++c) {
                // Planar sound has an array for each channel, packed sound one array for all:
                // sample 10 of channel 1 among six lies at 10 * 6 + 1 = 61.
                const int index = planar ? s : s * total + c;
                const uint8_t* plane = f->extended_data[planar ? c : 0];
                double v = 0;
                switch (av_get_packed_sample_fmt(format)) {
                case AV_SAMPLE_FMT_FLT: v = reinterpret_cast<const float*>(plane)[index]; break;
                case AV_SAMPLE_FMT_DBL: v = reinterpret_cast<const double*>(plane)[index]; break;
                case AV_SAMPLE_FMT_S16: v = reinterpret_cast<const int16_t*>(plane)[index] / 32768.0; break;
                case AV_SAMPLE_FMT_S32:
                    v = reinterpret_cast<const int32_t*>(plane)[index] / 2147483648.0;
                    break;
                default: break;
                }
                // Each format is first brought to the range -1 to 1. Decoded floats may go beyond
                // it, and without the clamp the conversion to 16 bits would overflow.
                samples[size_t(s * channels + c)] = int16_t(std::clamp(v, -1.0, 1.0) * 32767);
            }
        Emit(samples, f->sample_rate, channels, stream);
    }

    void Emit(const std::vector<int16_t>& samples, int32_t sampleRate, int32_t channels, int32_t stream)
    {
        std::function<void(const DvdSound&)> listener;
        double speed;
        {
            std::lock_guard guard(lock);
            // Copied under the lock and called without it, so the tap may ask the playback for its
            // state. It runs on the worker and gets the sound even while scanning.
            listener = tap;
            speed = rate;
        }
        if (listener)
            listener(DvdSound{samples, sampleRate, channels, stream});
        if (speed != 1)
            return;  // no sound while scanning
        // The bytes are copied because the queued call runs after `samples` is gone.
        QByteArray bytes(reinterpret_cast<const char*>(samples.data()), qsizetype(samples.size() * 2));
        QMetaObject::invokeMethod(
            sound, [s = sound, bytes, sampleRate, channels] { s->Write(bytes, sampleRate, channels); },
            Qt::QueuedConnection);
    }

    void SubPicturePart(int32_t id, std::span<const uint8_t> payload)
    {
        if (spuAssembly.empty()) {
            if (payload.size() < 2)
                return;
            // A unit starts with its own size: 0x0bb8 is 3000 bytes, so a first piece of 2000
            // waits for 1000 more.
            spuExpected = Be16(payload.data());
        }
        spuAssembly.insert(spuAssembly.end(), payload.begin(), payload.end());
        if (spuAssembly.size() < spuExpected)
            return;
        SubPicture decoded;
        decoded.id = id;
        // A malformed unit is dropped and the sub-picture shown until now stays.
        if (DecodeSubPicture(spuAssembly, decoded)) {
            spu = std::move(decoded);
            spuArrival = Clock::now();
            Present();
        }
        spuAssembly.clear();
        spuExpected = 0;
    }

    void Show(AVFrame* f)
    {
        if (f->width <= 0 || f->height <= 0)
            return;
        // The picture buffer is allocated anew only when the size changes.
        if (frame.size() != QSize(f->width, f->height))
            frame = QImage(f->width, f->height, QImage::Format_RGB32);
        // The cached context is used again while size and pixel format stay the same. BGRA in
        // memory is what QImage's RGB32 holds on a little-endian machine.
        scaler = sws_getCachedContext(scaler, f->width, f->height, AVPixelFormat(f->format), f->width,
                                      f->height, AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr, nullptr);
        if (!scaler)
            return;
        uint8_t* planes[1] = {frame.bits()};
        const int strides[1] = {int(frame.bytesPerLine())};
        sws_scale(scaler, f->data, f->linesize, 0, f->height, planes, strides);
        // The stream's own rate replaces the 25 assumed at first; 30000/1001 gives about 0.0334 s.
        if (video.context && video.context->framerate.num > 0)
            frameSeconds = av_q2d(av_inv_q(video.context->framerate));
        // Reach comes before Present, which publishes the place together with the picture.
        Reach(f->pts);
        Present();
    }

    // Sleeps until the picture just shown has had its time, at the scan rate.
    void Pace()
    {
        double speed;
        {
            std::lock_guard guard(lock);
            speed = rate;
        }
        ++framesSinceStart;
        // Counted from the start, not from the last picture, so small errors in sleeping do not
        // add up. At 0.04 s a frame and speed 2, the 50th picture has had its time after one
        // second.
        const auto due =
            clockStart + std::chrono::duration_cast<Clock::duration>(
                             std::chrono::duration<double>(framesSinceStart * frameSeconds / speed));
        const auto now = Clock::now();
        if (due < now - std::chrono::milliseconds(500))
            RestartClock();  // fell behind: do not rush to catch up
        else
            WaitUntil(due);
    }

    void WaitUntil(Clock::time_point due)
    {
        std::unique_lock guard(lock);
        wake.wait_until(guard, due, [this] { return quit || !commands.empty(); });
    }

    // Publishes the decoded picture with the sub-picture and the lit button drawn over it, and the
    // highlight with it.
    void Present()
    {
        if (frame.isNull()) {
            std::lock_guard guard(lock);
            highlighted = litButton;
            return;
        }
        bool moved;
        // The copy keeps `frame` free of overlays, so the same picture can be drawn again with
        // another button or subtitle.
        QImage shownPicture = frame.copy();
        const int32_t button = litButton;
        bool menu;
        int32_t subtitle;
        std::function<void(const QImage&)> listener;
        QImage published;
        {
            // Released again before ChosenSubtitleId, which takes the lock itself.
            std::lock_guard guard(lock);
            menu = onMenu;
            subtitle = menu ? 0 : subtitleChoice;
        }
        if (spu && spu->id == ChosenSubtitleId()) {
            const double age = std::chrono::duration<double>(Clock::now() - spuArrival).count();
            // With subtitles off `subtitle` is -1 and only forced pictures pass; in a menu it is
            // 0, so the menu's buttons are always drawn.
            const bool visible =
                (spu->hideSeconds < 0 || age < spu->hideSeconds) && (subtitle >= 0 || spu->forced);
            if (visible)
                DrawSubPicture(shownPicture, menu ? button : 0);
        }
        {
            std::lock_guard guard(lock);
            // Picture, highlight and place change under one lock, so a reader never finds the new
            // highlight with the old picture.
            picture = std::move(shownPicture);
            ++pictureCount;
            highlighted = button;
            moved = PublishShown();
            listener = pictureTap;
            published = picture;
        }
        // Called without the lock, on the worker; a slow tap delays playback.
        if (listener)
            listener(published);
        QMetaObject::invokeMethod(owner, &DvdPlayback::PictureChanged, Qt::QueuedConnection);
        if (moved)
            Notify();
    }

    void DrawSubPicture(QImage& into, int32_t button)
    {
        dvdnav_highlight_area_t area{};
        // Mode 0 asks for the look of a selected button, not of an activated one. Button 0 means
        // none is lit.
        const bool lit =
            button > 0 && havePci && dvdnav_get_highlight_area(&pci, button, 0, &area) == DVDNAV_STATUS_OK;
        const QRect litArea =
            lit ? QRect(QPoint(int(area.sx), int(area.sy)), QPoint(int(area.ex), int(area.ey))) : QRect();
        const QRect& box = spu->area;
        for (int y = 0; y < box.height(); ++y) {
            const int py = box.top() + y;
            // The sub-picture may reach beyond the video picture; rows and columns outside it are
            // skipped.
            if (py < 0 || py >= into.height())
                continue;
            auto* row = reinterpret_cast<QRgb*>(into.scanLine(py));
            for (int x = 0; x < box.width(); ++x) {
                const int px = box.left() + x;
                if (px < 0 || px >= into.width())
                    continue;
                const uint8_t v = spu->pixels[size_t(y * box.width() + x)];
                int colour = spu->colour[v], alpha = spu->alpha[v];
                if (lit && litArea.contains(px, py)) {
                    // Inside the lit button the highlight's palette replaces the colours: the
                    // upper 16 bits hold four colour indexes, the lower 16 four alphas. With
                    // 0x3210fff0, value 1 gets colour 1 and alpha 15, and value 0 is invisible.
                    colour = int(area.palette >> (16 + 4 * v)) & 0xf;
                    alpha = int(area.palette >> (4 * v)) & 0xf;
                }
                if (alpha == 0)
                    continue;
                const QRgb over = clut[colour], under = row[px];
                // Alpha counts in fifteenths: 255 over 0 at alpha 5 gives 85.
                auto mix = [alpha](int a, int b) { return (a * alpha + b * (15 - alpha)) / 15; };
                row[px] = qRgb(mix(qRed(over), qRed(under)), mix(qGreen(over), qGreen(under)),
                               mix(qBlue(over), qBlue(under)));
            }
        }
    }

    // Commands, run on the worker.
    void StartPlaying()
    {
        int32_t wanted;
        {
            std::lock_guard guard(lock);
            wanted = selectedTitle;
        }
        // 0 means that no title was chosen, and playback starts where navigation stands.
        if (wanted > 0)
            dvdnav_title_play(nav, wanted);
        // This also restarts the clock, so time spent stopped does not count as being late.
        FlushDecoders();
        {
            std::lock_guard guard(lock);
            playing = true;
            paused = false;
            rate = 1;
            backwards = false;
        }
        Notify();
    }
};

// Building the engine starts the worker, which idles until media is opened.
DvdPlayback::DvdPlayback(QObject* parent) : QObject(parent), fEngine(std::make_unique<Engine>(this)) {}

// Destroying the engine joins the worker. The sound output, a child of this object, goes later,
// when the QObject base is destroyed.
DvdPlayback::~DvdPlayback() = default;

bool DvdPlayback::IsVideoTSFolder(const std::string& folder)
{
    std::error_code error;
    // The error_code forms do not throw, so a folder that is missing or cannot be read simply
    // gives false.
    if (std::filesystem::is_regular_file(std::filesystem::path(folder) / "VIDEO_TS.IFO", error))
        return true;
    // A copy whose names were lower-cased plays as well: the reading library finds them in any case.
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error))
        if (strcasecmp(entry->path().filename().c_str(), "VIDEO_TS.IFO") == 0 &&
            entry->is_regular_file(error))
            return true;
    return false;
}

int32_t DvdPlayback::OpenMedia(const std::string& videoTS, bool isDisc)
{
    // The old media goes first, even when the new folder then turns out not to be a DVD.
    CloseMedia();
    if (!IsVideoTSFolder(videoTS))
        return kErrNotDvdVideo;
    dvdnav_t* nav = nullptr;
    if (dvdnav_open(&nav, videoTS.c_str()) != DVDNAV_STATUS_OK)
        return kErrNotDvdVideo;
    dvdnav_set_readahead_flag(nav, 1);
    // Times then count within the whole title, not within the current chapter.
    dvdnav_set_PGC_positioning_flag(nav, 1);
    int32_t titles = 0;
    dvdnav_get_number_of_titles(nav, &titles);
    // The command refers to locals of this call, so the call must wait until it has run. Called
    // from a tap, which runs on the worker, it would wait for itself.
    std::promise<void> done;
    Engine& e = *fEngine;
    e.Queue([&e, nav, titles, isDisc, &done] {
        e.CloseNav();
        e.nav = nav;
        e.FlushDecoders();
        // Without a picture, the first navigation packet publishes its place directly.
        e.frame = QImage();
        {
            std::lock_guard guard(e.lock);
            e.hasMedia = true;
            e.isDisc = isDisc;
            e.titleCount = titles;
            e.selectedTitle = 0;
            e.title = e.chapter = e.elapsed = 0;
            e.shown = {};
            e.audioChoice = e.subtitleChoice = -1;
            e.picture = QImage();
            e.pictureCount = 0;
            e.buttons.clear();
            e.highlighted = e.litButton = 0;
        }
        done.set_value();
    });
    done.get_future().wait();
    Q_EMIT StateChanged();
    return kNoErr;
}

void DvdPlayback::CloseMedia()
{
    // Without media nothing is queued and no signal is sent.
    if (!HasMedia())
        return;
    std::promise<void> done;
    Engine& e = *fEngine;
    e.Queue([&e, &done] {
        e.CloseNav();
        e.FlushDecoders();
        {
            std::lock_guard guard(e.lock);
            e.hasMedia = e.playing = e.paused = false;
            e.title = e.chapter = e.elapsed = e.titleCount = 0;
            e.shown = {};
            e.onMenu = false;
            e.buttons.clear();
            e.highlighted = e.litButton = 0;
        }
        done.set_value();
    });
    // Waits on the worker as OpenMedia does, so it must not be called from a tap either.
    done.get_future().wait();
    // Called directly, not queued: this method belongs on the owner's thread, where the sink is
    // used.
    fEngine->sound->Halt();
    Q_EMIT StateChanged();
}

bool DvdPlayback::HasMedia() const
{
    return fEngine->Get(&Engine::hasMedia);
}

bool DvdPlayback::IsDiscMedia() const
{
    // One lock for both values, so they belong to the same media.
    std::lock_guard guard(fEngine->lock);
    return fEngine->hasMedia && fEngine->isDisc;
}

int32_t DvdPlayback::Play()
{
    if (!HasMedia())
        return kErrNoDvdMedia;
    Engine& e = *fEngine;
    e.Queue([&e] {
        bool resume;
        {
            std::lock_guard guard(e.lock);
            // `playing` stays true while paused. Play then only goes on at normal speed, where a
            // stopped disc is started.
            resume = e.playing;
            if (resume) {
                e.paused = false;
                e.rate = 1;
                e.backwards = false;
            }
        }
        // The pause must not count as time in which pictures fell due.
        if (resume)
            e.RestartClock();
        else
            e.StartPlaying();
        e.Notify();
    });
    return kNoErr;
}

int32_t DvdPlayback::Pause()
{
    if (!HasMedia())
        return kErrNoDvdMedia;
    Engine& e = *fEngine;
    e.Queue([&e] {
        {
            std::lock_guard guard(e.lock);
            // Asked on the worker, since playback may have ended after the command was queued.
            if (!e.playing)
                return;
            e.paused = true;
            e.rate = 1;
            e.backwards = false;
        }
        // Stops sound already handed to the sink, which would otherwise play on over a picture
        // that stands still.
        QMetaObject::invokeMethod(
            e.sound, [s = e.sound] { s->Halt(); }, Qt::QueuedConnection);
        e.Notify();
    });
    return kNoErr;
}

int32_t DvdPlayback::Stop()
{
    if (!HasMedia())
        return kErrNoDvdMedia;
    Engine& e = *fEngine;
    e.Queue([&e] {
        {
            std::lock_guard guard(e.lock);
            // The selected title is left alone, so the next Play starts with it again.
            e.playing = e.paused = false;
            e.rate = 1;
            e.backwards = false;
        }
        // From the start again next time: first play, or the selected title.
        dvdnav_reset(e.nav);
        e.FlushDecoders();
        QMetaObject::invokeMethod(
            e.sound, [s = e.sound] { s->Halt(); }, Qt::QueuedConnection);
        e.Notify();
    });
    return kNoErr;
}

bool DvdPlayback::IsPlaying() const
{
    return fEngine->Get(&Engine::playing);
}

bool DvdPlayback::IsPaused() const
{
    std::lock_guard guard(fEngine->lock);
    return fEngine->playing && fEngine->paused;
}

int32_t DvdPlayback::TitleCount() const
{
    return fEngine->Get(&Engine::titleCount);
}

int32_t DvdPlayback::SetTitle(int32_t title)
{
    Engine& e = *fEngine;
    {
        std::lock_guard guard(e.lock);
        if (!e.hasMedia)
            return kErrNoDvdMedia;
        if (title < 1 || title > e.titleCount)
            return kErrParam;
        // Kept for StartPlaying; while nothing plays, this is all that happens.
        e.selectedTitle = title;
    }
    e.Queue([&e, title] {
        bool playing;
        {
            std::lock_guard guard(e.lock);
            // Read when the command runs, as commands queued before it may have started or stopped
            // playback.
            playing = e.playing;
        }
        if (playing && dvdnav_title_play(e.nav, title) == DVDNAV_STATUS_OK)
            e.FlushDecoders();
    });
    return kNoErr;
}

int32_t DvdPlayback::Title() const
{
    return fEngine->Get(&Engine::title);
}

int32_t DvdPlayback::Chapter() const
{
    return fEngine->Get(&Engine::chapter);
}

int32_t DvdPlayback::ElapsedSeconds() const
{
    return fEngine->Get(&Engine::elapsed);
}

int32_t DvdPlayback::NextChapter()
{
    // A paused disc counts as playing here, and Skip lets it run on from the new chapter.
    return IsPlaying() ? fEngine->Skip(1) : kErrNoDvdMedia;
}

int32_t DvdPlayback::PreviousChapter()
{
    return IsPlaying() ? fEngine->Skip(-1) : kErrNoDvdMedia;
}

int32_t DvdPlayback::Scan(double rate, bool backwards)
{
    if (!IsPlaying())
        return kErrNoDvdMedia;
    // Pace divides by the rate, so zero must not get through; slow motion is refused too.
    if (rate < 1)
        return kErrParam;
    Engine& e = *fEngine;
    e.Queue([&e, rate, backwards] {
        {
            std::lock_guard guard(e.lock);
            e.paused = false;
            e.rate = rate;
            e.backwards = backwards;
        }
        // The due time is worked out from all frames since the start at the current rate, so a new
        // rate needs a new start: 100 frames of 0.04 s would be due at 4 s, but at speed 4 already
        // at 1 s.
        e.RestartClock();
        e.Notify();
    });
    return kNoErr;
}

double DvdPlayback::ScanRate() const
{
    // Tells the speed only, not the direction.
    return fEngine->Get(&Engine::rate);
}

int32_t DvdPlayback::AudioStreamCount() const
{
    return fEngine->Get(&Engine::audioCount);
}

int32_t DvdPlayback::AudioStream() const
{
    std::lock_guard guard(fEngine->lock);
    return fEngine->audioChoice >= 0 ? fEngine->audioChoice : fEngine->activeAudio;
}

int32_t DvdPlayback::SetAudioStream(int32_t stream)
{
    std::lock_guard guard(fEngine->lock);
    if (!fEngine->hasMedia)
        return kErrNoDvdMedia;
    // Until the disc has said how many there are, any stream it could have may be chosen.
    if (stream < 0 || stream >= (fEngine->audioCount > 0 ? fEngine->audioCount : 8))
        return kErrParam;
    // No command is needed: the worker asks for the choice at each sound packet, and Sound opens a
    // new decoder when the id differs.
    fEngine->audioChoice = stream;
    return kNoErr;
}

int32_t DvdPlayback::SubtitleStreamCount() const
{
    return fEngine->Get(&Engine::subtitleCount);
}

int32_t DvdPlayback::SubtitleStream() const
{
    return fEngine->Get(&Engine::subtitleChoice);
}

int32_t DvdPlayback::SetSubtitleStream(int32_t stream)
{
    {
        std::lock_guard guard(fEngine->lock);
        if (!fEngine->hasMedia)
            return kErrNoDvdMedia;
        // -1 switches subtitles off. Until the disc has given its count, the 32 streams it could
        // have are allowed.
        if (stream < -1 || stream >= (fEngine->subtitleCount > 0 ? fEngine->subtitleCount : 32))
            return kErrParam;
        fEngine->subtitleChoice = stream;
    }
    Engine& e = *fEngine;
    e.Queue([&e] {
        // A picture of the former stream is dropped, as is a half-collected unit, which pieces of
        // the new stream would otherwise continue.
        if (e.spu && e.spu->id != e.ChosenSubtitleId())
            e.spu.reset();
        e.spuAssembly.clear();
        // Redrawn at once, so the change shows while paused.
        e.Present();
    });
    return kNoErr;
}

bool DvdPlayback::IsOnMenu() const
{
    std::lock_guard guard(fEngine->lock);
    // `onMenu` keeps its last value when playback stops, so `playing` is asked as well.
    return fEngine->hasMedia && fEngine->playing && fEngine->onMenu;
}

std::vector<DvdButton> DvdPlayback::Buttons() const
{
    return fEngine->Get(&Engine::buttons);
}

int32_t DvdPlayback::HighlightedButton() const
{
    return fEngine->Get(&Engine::highlighted);
}

int32_t DvdPlayback::MenuKey(DvdMenuKey key)
{
    if (!IsOnMenu())
        return kErrNoDvdMedia;
    Engine& e = *fEngine;
    e.Queue([&e, key] {
        // Fetched when the command runs, so that the key acts on the menu navigation is in by
        // then.
        pci_t* pci = dvdnav_get_current_nav_pci(e.nav);
        if (!pci)
            return;
        switch (key) {
        case DvdMenuKey::kUp: dvdnav_upper_button_select(e.nav, pci); break;
        case DvdMenuKey::kDown: dvdnav_lower_button_select(e.nav, pci); break;
        case DvdMenuKey::kLeft: dvdnav_left_button_select(e.nav, pci); break;
        case DvdMenuKey::kRight: dvdnav_right_button_select(e.nav, pci); break;
        case DvdMenuKey::kSelect: dvdnav_button_activate(e.nav, pci); break;
        }
        // Asked back from navigation, as a key may lead nowhere and leave the same button lit.
        if (int32_t button = 0; dvdnav_get_current_highlight(e.nav, &button) == DVDNAV_STATUS_OK)
            e.litButton = button;
        e.Present();
    });
    return kNoErr;
}

int32_t DvdPlayback::MenuMouseOver(QPoint point)
{
    if (!IsOnMenu())
        return 0;
    int32_t over = 0;
    // Where buttons overlap, the last one listed is reported.
    for (const DvdButton& button : Buttons())
        if (button.area.contains(point))
            over = button.number;
    if (over == 0)
        return 0;
    Engine& e = *fEngine;
    // The answer comes from the published buttons at once; the selection itself follows on the
    // worker.
    e.Queue([&e, point] {
        if (pci_t* pci = dvdnav_get_current_nav_pci(e.nav);
            pci && dvdnav_mouse_select(e.nav, pci, point.x(), point.y()) == DVDNAV_STATUS_OK) {
            if (int32_t button = 0; dvdnav_get_current_highlight(e.nav, &button) == DVDNAV_STATUS_OK)
                e.litButton = button;
            e.Present();
        }
    });
    return over;
}

int32_t DvdPlayback::MenuClick(QPoint point)
{
    if (!IsOnMenu())
        return kErrNoDvdMedia;
    Engine& e = *fEngine;
    e.Queue([&e, point] {
        // Navigation decides whether the point hits a button; a miss is not reported, as the
        // caller already has its answer.
        if (pci_t* pci = dvdnav_get_current_nav_pci(e.nav))
            dvdnav_mouse_activate(e.nav, pci, point.x(), point.y());
    });
    return kNoErr;
}

QImage DvdPlayback::CurrentPicture() const
{
    // Null until a first picture has been shown. The copy shares its pixels with the engine's, so
    // taking it under the lock is cheap.
    return fEngine->Get(&Engine::picture);
}

int64_t DvdPlayback::PictureCount() const
{
    // Grows with each published picture, redrawn ones included, and starts at 0 again with new
    // media.
    return fEngine->Get(&Engine::pictureCount);
}

QSize DvdPlayback::VideoSize() const
{
    return fEngine->Get(&Engine::videoSize);
}

double DvdPlayback::DisplayAspect() const
{
    return fEngine->Get(&Engine::aspect);
}

void DvdPlayback::SetSoundSink(std::unique_ptr<SoundSink> sink)
{
    // The sink is used on the owner's thread and is not under the lock, so this must be called on
    // that thread. A null sink plays nothing.
    fEngine->sound->SetSink(std::move(sink));
}

void DvdPlayback::SetSoundTap(std::function<void(const DvdSound&)> tap)
{
    std::lock_guard guard(fEngine->lock);
    // An empty function removes the tap. The worker calls a copy it has taken, so a call already
    // under way may still reach the old tap after this returns.
    fEngine->tap = std::move(tap);
}

void DvdPlayback::SetPictureTap(std::function<void(const QImage&)> tap)
{
    std::lock_guard guard(fEngine->lock);
    // The tap gets each published picture on the worker, with the sub-picture and the lit button
    // already drawn in.
    fEngine->pictureTap = std::move(tap);
}

}  // namespace platform::media
