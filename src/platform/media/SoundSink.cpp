/*
 * Plays 16-bit sound on a device or records it in wave files, behind one interface. Both sinks
 * open their output in Write rather than when they are made, and open it anew when the rate or
 * channel count changes. They part ways in Halt: the device sink lets go of its QAudioSink and the
 * next Write makes another, while the file sink only flushes and goes on in the same file.
 * MakeDefaultSoundSink and HasSoundOutput both ask SoundFile first, so a file named in the
 * environment goes before any device.
 */
#include "platform/media/SoundSink.h"

#include "platform/ByteStream.h"

#include <QAudioSink>
#include <QMediaDevices>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace platform::media {

namespace {

QAudioDevice OutputDevice(const std::string& uid)
{
    if (!uid.empty())
        for (const QAudioDevice& device : QMediaDevices::audioOutputs())
            if (device.id().toStdString() == uid)
                return device;
    return QMediaDevices::defaultAudioOutput();
}

class DeviceSoundSink final : public SoundSink {
public:
    explicit DeviceSoundSink(std::string uid) : fUid(std::move(uid)) {}
    ~DeviceSoundSink() override { Halt(); }

    void Write(std::span<const int16_t> samples, int32_t rate, int32_t channels) override
    {
        // The device is looked up only when a sink has to be made, not for every block of sound.
        if (!fSink || fRate != rate || fChannels != channels) {
            // Halting first leaves fSink null when no device is found, so the next Write looks
            // again and sound starts once a device turns up.
            Halt();
            const QAudioDevice device = OutputDevice(fUid);
            if (device.isNull())
                return;
            QAudioFormat format;
            format.setSampleRate(rate);
            format.setChannelCount(channels);
            format.setSampleFormat(QAudioFormat::Int16);
            fSink = std::make_unique<QAudioSink>(device, format);
            fDevice = fSink->start();
            fRate = rate, fChannels = channels;
        }
        // A block is written whole or not at all: 1024 stereo frames are 4096 bytes, and with less
        // room than that the block is skipped rather than cut.
        const qsizetype bytes = qsizetype(samples.size_bytes());
        // A device that falls behind loses sound rather than holding up the pictures.
        if (fDevice && fSink->bytesFree() >= bytes)
            fDevice->write(reinterpret_cast<const char*>(samples.data()), bytes);
    }

    void Halt() override
    {
        // The QAudioSink owns the QIODevice that its start returned, so the borrowed pointer is
        // cleared before the sink goes.
        fDevice = nullptr;
        fSink.reset();
    }

private:
    std::string fUid;
    std::unique_ptr<QAudioSink> fSink;
    QIODevice* fDevice = nullptr;
    int32_t fRate = 0, fChannels = 0;
};

// The sum of what WaveHeader writes: 12 bytes up to and including WAVE, 24 for the format chunk
// and 8 for the head of the data chunk. The two offsets below follow the same layout, so a field
// added there must move all three.
constexpr size_t kWaveHeaderSize = 44;
constexpr uint32_t kRiffSizeOffset = 4;
constexpr uint32_t kDataSizeOffset = 40;
constexpr uint16_t kPcmFormat = 1;
constexpr uint16_t kBitsPerSample = 16;
// The RIFF sizes are 32-bit: a run stops short of them rather than writing a header that lies.
constexpr uint64_t kMostDataBytes = 0xFFFFFFFFull - kWaveHeaderSize;

std::vector<uint8_t> WaveHeader(int32_t rate, int32_t channels, uint32_t dataBytes)
{
    std::vector<uint8_t> header;
    LittleEndianWriter out(header);
    // The array of 5 takes a four-letter literal with its closing zero; only the 4 letters are
    // written.
    const auto fourCC = [&out](const char(&code)[5]) {
        out.Bytes(std::span(reinterpret_cast<const uint8_t*>(code), 4));
    };
    // Bytes in one frame of all channels: 2 channels of 16 bits give 4, which at a rate of 48000
    // makes 192000 bytes a second below.
    const uint16_t blockAlign = uint16_t(channels * kBitsPerSample / 8);
    fourCC("RIFF");
    // The RIFF size leaves out its own first 8 bytes: 36 for an empty file, 4132 with 4096 bytes
    // of samples.
    out.U32(uint32_t(kWaveHeaderSize - 8 + dataBytes));
    fourCC("WAVE");
    fourCC("fmt ");
    // The length of the format chunk's body, the six fields that follow: 2 + 2 + 4 + 4 + 2 + 2.
    out.U32(16);
    out.U16(kPcmFormat);
    out.U16(uint16_t(channels));
    out.U32(uint32_t(rate));
    out.U32(uint32_t(rate) * blockAlign);
    out.U16(blockAlign);
    out.U16(kBitsPerSample);
    fourCC("data");
    out.U32(dataBytes);
    return header;
}

class WaveFileSoundSink final : public SoundSink {
public:
    explicit WaveFileSoundSink(std::string path) : fPath(std::move(path)) {}
    ~WaveFileSoundSink() override { Close(); }

    void Write(std::span<const int16_t> samples, int32_t rate, int32_t channels) override
    {
        if (fFailed || samples.empty() || rate <= 0 || channels <= 0)
            return;
        if (!fFile || fRate != rate || fChannels != channels) {
            Close();
            if (!Open(rate, channels))
                return;
        }
        // Added up in 64 bits, so the sum does not wrap before it is compared. A block that would
        // pass the limit is left out whole, and both header sizes keep fitting their 32 bits.
        if (fDataBytes + samples.size_bytes() > kMostDataBytes)
            return;
        std::vector<uint8_t> bytes;
        bytes.reserve(samples.size_bytes());
        LittleEndianWriter out(bytes);
        for (const int16_t sample : samples)
            out.S16(sample);
        // Counted before UpdateHeader runs, because that writes this total into the file.
        fDataBytes += bytes.size();
        if (std::fwrite(bytes.data(), 1, bytes.size(), fFile) != bytes.size() || !UpdateHeader())
            Fail();
    }

    void Halt() override
    {
        if (fFile && std::fflush(fFile) != 0)
            Fail();
    }

private:
    std::string NextPath()
    {
        // Going back to an earlier rate is a new run too: 48000, 44100, then 48000 again makes
        // three files, so a run does not overwrite one this sink wrote before.
        ++fRuns;
        if (fRuns == 1)
            return fPath;
        const std::filesystem::path path(fPath);
        return (path.parent_path() /
                (path.stem().string() + "-" + std::to_string(fRuns) + path.extension().string()))
            .string();
    }

    bool Open(int32_t rate, int32_t channels)
    {
        fFile = std::fopen(NextPath().c_str(), "wb");
        if (!fFile) {
            fFailed = true;
            return false;
        }
        fRate = rate, fChannels = channels;
        fDataBytes = 0;
        // Sizes of zero hold the header's place, so the samples start at byte 44; UpdateHeader
        // fills in the real sizes after each block.
        const std::vector<uint8_t> header = WaveHeader(rate, channels, 0);
        if (std::fwrite(header.data(), 1, header.size(), fFile) != header.size()) {
            Fail();
            return false;
        }
        return true;
    }

    // Rewrites the two sizes, then goes back to the end for the next samples.
    bool UpdateHeader()
    {
        std::vector<uint8_t> size;
        LittleEndianWriter out(size);
        out.U32(uint32_t(kWaveHeaderSize - 8 + fDataBytes));
        std::vector<uint8_t> dataSize;
        LittleEndianWriter data(dataSize);
        data.U32(uint32_t(fDataBytes));
        // The chain stops at the first step that fails, and Write then gives up the file. The last
        // seek matters as much as the sizes: without it the next samples would land on top of
        // those just after the header.
        return std::fseek(fFile, kRiffSizeOffset, SEEK_SET) == 0 &&
               std::fwrite(size.data(), 1, size.size(), fFile) == size.size() &&
               std::fseek(fFile, kDataSizeOffset, SEEK_SET) == 0 &&
               std::fwrite(dataSize.data(), 1, dataSize.size(), fFile) == dataSize.size() &&
               std::fseek(fFile, 0, SEEK_END) == 0 && std::fflush(fFile) == 0;
    }

    void Close()
    {
        if (!fFile)
            return;
        if (std::fclose(fFile) != 0)
            fFailed = true;
        fFile = nullptr;
    }

    void Fail()
    {
        Close();
        // Set for good: Write returns at its first check from here on, and no further run is
        // opened.
        fFailed = true;
    }

    std::string fPath;
    std::FILE* fFile = nullptr;
    int32_t fRuns = 0;
    int32_t fRate = 0, fChannels = 0;
    uint64_t fDataBytes = 0;
    bool fFailed = false;
};

}  // namespace

std::unique_ptr<SoundSink> MakeDeviceSoundSink(std::string deviceUid)
{
    return std::make_unique<DeviceSoundSink>(std::move(deviceUid));
}

std::unique_ptr<SoundSink> MakeWaveFileSoundSink(std::string path)
{
    return std::make_unique<WaveFileSoundSink>(std::move(path));
}

namespace {

const char* SoundFile()
{
    const char* file = std::getenv("QUILVAR_SOUND_FILE");
    return file && *file ? file : nullptr;
}

}  // namespace

std::unique_ptr<SoundSink> MakeDefaultSoundSink(std::string deviceUid)
{
    // The pointer belongs to the environment; the sink gets its own copy, as the parameter is a
    // std::string.
    if (const char* file = SoundFile())
        return MakeWaveFileSoundSink(file);
    return MakeDeviceSoundSink(std::move(deviceUid));
}

bool HasSoundOutput()
{
    return SoundFile() || !QMediaDevices::audioOutputs().isEmpty();
}

}  // namespace platform::media
