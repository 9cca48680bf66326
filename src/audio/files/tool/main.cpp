// quilvar-audio IN OUT [--rate R] [--channels C] [--format F]
//
// Reads any sound file the program reads, as the program reads it, and writes its sound as AIFF-C (OUT
// ending in .aif, .aiff or .aifc), WAVE (.wav) or raw PCM (anything else; "-" is standard output). The
// output is 44,100 Hz stereo 16-bit unless asked otherwise, big-endian but in a WAVE file, which holds
// little-endian samples; formats are s8, u8, s16be, s16le,
// s24be, s24le, s32be, s32le, f32be, f32le, f64be and f64le. A file is written aside and renamed into
// place once whole, so a failure leaves nothing behind; SIGINT, SIGTERM and SIGHUP stop the job, remove
// what it wrote and exit with 128 plus the signal. An output that is the input is refused. A file that
// holds less sound than its header declares is written as far as its sound goes, and said to end early.
// A sound too long for the 32-bit sizes of a WAVE or AIFF-C header is refused before anything is written;
// WAVE output of more than two channels is in the extensible form, naming the speakers of its channels.
#include "audio/files/CSoundFile.h"
#include "audio/files/USoundFileHeaders.h"
#include "core/LException.h"
#include "core/Log.h"
#include "images/cd/CBinFile.h"
#include "platform/AsideFile.h"
#include "platform/ByteStream.h"
#include "platform/CommandLine.h"
#include "platform/Errors.h"
#include "platform/Log.h"
#include "platform/StopSignals.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

int Usage(std::ostream& out = std::cerr)
{
    out << "usage: quilvar-audio IN OUT [--rate R] [--channels C] [--format F]\n"
           "  F: s8 u8 s16be s16le s24be s24le s32be s32le f32be f32le f64be f64le\n"
           "     (s16le for a .wav file, else s16be)\n";
    return 2;
}

bool EndsWith(const std::string& text, const std::string& end)
{
    if (text.size() < end.size())
        return false;
    std::string tail = text.substr(text.size() - end.size());
    for (char& c : tail)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return tail == end;
}

// All of `count` bytes, through the short writes a pipe or a signal may cause.
bool WriteWhole(int descriptor, const void* bytes, size_t count)
{
    const auto* at = static_cast<const uint8_t*>(bytes);
    while (count > 0) {
        const ssize_t wrote = ::write(descriptor, at, count);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        at += wrote;
        count -= size_t(wrote);
    }
    return true;
}

struct Format {
    int bits;
    int flags;
};

// Why a file could not be read or written, in words: never a bare code.
std::string WhyNot(int32_t code)
{
    switch (code) {
    case kErrNotEnoughMemory:
    case kErrNilPointer: return "there is not enough memory";
    case kErrEndOfFile: return "it ends in the middle of its data";
    case USoundFileHeaders::kErrTooLargeForHeader: return "its sound is too long for the header of the file";
    default: break;
    }
    if (const char* words = platform::FileErrorWords(code))
        return words;
    return "the job met a fault of its own, which the log at " + platform::LogPath() + " tells of";
}

// The words of the failure being handled, when it carries its own (a read error's file and byte, a
// sound that cannot be converted), else its code's words. Call only inside a catch block.
std::string WhyNotRead()
{
    const int32_t code = CurrentExceptionCode();
    try {
        throw;
    } catch (const LException& failure) {
        if (!failure.GetErrorString().IsEmpty())
            return failure.GetErrorString().UTF8();
    } catch (...) {
    }
    if (code == kErrBadFileFormat)
        return "not a sound file this program reads";
    return "cannot be read: " + WhyNot(code);
}

// The WAVE header of the sound the reader gives, in the extensible form with its speakers' places
// where there are more than two channels.
std::vector<uint8_t> WaveHeader(const AudioStreamBasicDescription& mode, int64_t dataBytes)
{
    const USoundFileHeaders::SampleShape shape = {int32_t(mode.mSampleRate), int32_t(mode.mChannelsPerFrame),
                                                  int32_t(mode.mBitsPerChannel),
                                                  (mode.mFormatFlags & kSoundFlagFloat) != 0};
    const uint32_t mask = USoundFileHeaders::DefaultChannelMask(shape.channels);
    const bool rf64 = USoundFileHeaders::NeedsRF64(shape.channels, mask, dataBytes);
    return USoundFileHeaders::WAVEHeader(
        int64_t(USoundFileHeaders::WAVEHeaderSize(shape.channels, mask, rf64)) + dataBytes, shape, mask,
        rf64);
}

struct Job {
    std::string in, out;
    bool aiff = false, wave = false;
    AudioStreamBasicDescription mode{};
};

// The command line's files and the output's kind and samples; 0, or the exit status of a refusal
// after its message.
int ReadCommandLine(int argc, char** argv, Job& job)
{
    if (argc < 3)
        return Usage();
    job.in = argv[1];
    job.out = argv[2];
    int rate = 44100;
    int channels = 2;
    std::string formatName;
    for (int i = 3; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc)
            return Usage();
        const std::string value = argv[++i];
        if (option == "--rate")
            rate = std::atoi(value.c_str());
        else if (option == "--channels")
            channels = std::atoi(value.c_str());
        else if (option == "--format")
            formatName = value;
        else
            return Usage();
    }
    static const std::map<std::string, Format> kFormats = {
        {"s8", {8, 14}},     {"u8", {8, 8}},      {"s16be", {16, 14}}, {"s16le", {16, 12}},
        {"s24be", {24, 14}}, {"s24le", {24, 12}}, {"s32be", {32, 14}}, {"s32le", {32, 12}},
        {"f32be", {32, 11}}, {"f32le", {32, 9}},  {"f64be", {64, 11}}, {"f64le", {64, 9}},
    };
    job.aiff = EndsWith(job.out, ".aif") || EndsWith(job.out, ".aiff") || EndsWith(job.out, ".aifc");
    job.wave = EndsWith(job.out, ".wav");
    if (formatName.empty())
        formatName = job.wave ? "s16le" : "s16be";
    const auto format = kFormats.find(formatName);
    if (format == kFormats.end() || rate < 1 || channels < 1 || channels > 64)
        return Usage();
    if (job.aiff && (format->second.flags & kSoundFlagBigEndian) == 0 && format->second.bits != 8) {
        std::cerr << "quilvar-audio: AIFF-C output takes big-endian samples\n";
        return 2;
    }
    if (job.wave && (format->second.flags & kSoundFlagBigEndian) != 0) {
        std::cerr << "quilvar-audio: WAVE output takes little-endian samples\n";
        return 2;
    }
    job.mode = CreateSoundMode(rate, channels, format->second.bits, format->second.flags);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (platform::AsksForHelp(argc, argv)) {
        Usage(std::cout);
        return 0;
    }
    platform::LogCommandLine(argc, argv);
    // The audio track of a cue/bin or Nero image of one track is a sound file of its own.
    CBinSoundFile::InstallImageTrackProbe();
    Job job;
    if (const int refused = ReadCommandLine(argc, argv, job); refused != 0)
        return refused;
    const std::string& in = job.in;
    const std::string& out = job.out;
    const bool aiff = job.aiff, wave = job.wave;
    const AudioStreamBasicDescription& mode = job.mode;

    if (out != "-" && platform::RefuseOutputThatIsInput(in, out) == kErrOutputIsInput) {
        std::cerr << "quilvar-audio: " << out << " is the input itself; writing it would destroy it\n";
        return 1;
    }
    platform::CatchStopSignals();

    // A device or pipe named as the output is written as it is: renaming over it would replace it.
    std::error_code statusError;
    const auto status = std::filesystem::status(out, statusError);
    const bool inPlace =
        out != "-" && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status);
    platform::AsideFile aside;
    platform::File device;
    bool writeFailed = false;
    int32_t writeError = kErrIO;
    try {
        const std::unique_ptr<CSoundFile> reader =
            CSoundFile::OpenSoundFile(TFSSpec::FromPOSIXPath(in), mode);
        // The 32-bit sizes of an AIFF-C header cannot hold a longer sound: it is refused before anything
        // is written, rather than written under sizes that have wrapped round. A WAVE file that long is
        // written as RF64.
        const int64_t most = USoundFileHeaders::kMaxFileLength;
        if (aiff && reader->GetQTDataLength() > most) {
            std::cerr << "quilvar-audio: " << in << " makes " << reader->GetSoundDataLength()
                      << " bytes of sound, more than an AIFF-C file can hold (" << most
                      << " bytes in all); nothing was written\n";
            return 1;
        }
        int32_t opened = kNoErr;
        if (inPlace) {
            device = platform::File::Adopt(::open(out.c_str(), O_WRONLY | O_CLOEXEC));
            opened = device.IsOpen() ? kNoErr : platform::ErrorFromErrno(errno);
        } else if (out != "-")
            opened = aside.Create(out);
        if (opened) {
            std::cerr << "quilvar-audio: cannot write " << out << ": " << WhyNot(opened) << "\n";
            return 1;
        }
        const int sink = inPlace ? device.Descriptor() : out == "-" ? STDOUT_FILENO : aside.Descriptor();
        const auto put = [sink, &writeFailed, &writeError](const void* bytes, size_t count) {
            writeFailed = !WriteWhole(sink, bytes, count);
            if (writeFailed) {
                writeError = platform::ErrorFromErrno(errno);
                LException::Throw(writeError);
            }
        };
        // The length is the reader's word for it until the sound's end is met: a file whose header
        // claims more than it holds has its length cut back by the read that finds its data's end.
        const auto writeHeader = [&] {
            if (aiff) {
                char header[60];
                reader->ReadQTData(header, 60, 0);
                put(header, sizeof header);
            } else if (wave) {
                const std::vector<uint8_t> header =
                    WaveHeader(reader->GetOutputMode(), reader->GetSoundDataLength());
                put(header.data(), header.size());
            }
        };
        const int64_t claimed = reader->GetSoundDataLength();
        writeHeader();
        // The stop is looked at between blocks, each far less than a second of work.
        std::vector<char> buffer(1 << 20);
        int64_t at = 0;
        while (at < reader->GetSoundDataLength() && !platform::StopSignal()) {
            const auto count =
                int32_t(std::min<int64_t>(int64_t(buffer.size()), reader->GetSoundDataLength() - at));
            reader->ReadCDBytes(buffer.data(), count, at);
            const auto held = size_t(std::clamp<int64_t>(reader->GetSoundDataLength() - at, 0, count));
            put(buffer.data(), held);
            at += int64_t(held);
        }
        if (const int signal = platform::StopSignal()) {
            std::cerr << "quilvar-audio: stopped; " << out << " was not written\n";
            return platform::ExitStatusForSignal(signal);
        }
        const int64_t length = reader->GetSoundDataLength();
        // A header written before the end was found is written again with the length found, where the
        // output can be gone back over.
        if ((aiff || wave) && length != claimed && ::lseek(sink, 0, SEEK_SET) == 0) {
            writeHeader();
            ::lseek(sink, 0, SEEK_END);
        }
        if (reader->CutOff())
            std::cerr << "quilvar-audio: " << in << " ends early: it holds less sound than its header "
                      << "declares, and only what it holds, "
                      << double(length) / reader->GetOutputMode().mBytesPerFrame /
                             reader->GetOutputMode().mSampleRate
                      << " seconds, was written\n";
        if (wave && length % 2)
            put("", 1);
        // Only a whole file takes the name: its data reaches the disk before the rename.
        const int32_t finished = inPlace ? device.Close() : out == "-" ? kNoErr : aside.Commit();
        if (finished) {
            std::cerr << "quilvar-audio: cannot write " << out << ": " << WhyNot(finished) << "\n";
            return 1;
        }
        return 0;
    } catch (...) {
        LogCaught();
        if (writeFailed) {
            std::cerr << "quilvar-audio: cannot write " << out << ": " << WhyNot(writeError) << "\n";
            return 1;
        }
        // Words that carry the file's name, as a read error's, say it themselves.
        std::string words = WhyNotRead();
        if (!words.empty() && words.back() == '.')
            words.pop_back();
        if (words.find(in) == std::string::npos)
            words = in + ": " + words;
        std::cerr << "quilvar-audio: " << words << "; nothing was written\n";
        return 1;
    }
}
