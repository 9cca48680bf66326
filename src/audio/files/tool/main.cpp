// quilvar-audio IN OUT [--rate R] [--channels C] [--format F]
//
// Reads any sound file the program reads, as the program reads it, and writes its sound as AIFF-C (OUT
// ending in .aif, .aiff or .aifc), WAVE (.wav) or raw PCM (anything else; "-" is standard output). The
// output is 44,100 Hz stereo 16-bit unless asked otherwise, big-endian but in a WAVE file, which holds
// little-endian samples; formats are s8, u8, s16be, s16le,
// s24be, s24le, s32be, s32le, f32be, f32le, f64be and f64le. A file is written aside and renamed into
// place once whole, so a failure leaves nothing behind.
#include "audio/files/CSoundFile.h"
#include "core/LException.h"
#include "platform/ByteStream.h"
#include "platform/Errors.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace {

int Usage()
{
    std::cerr << "usage: quilvar-audio IN OUT [--rate R] [--channels C] [--format F]\n"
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

struct Format {
    int bits;
    int flags;
};

// The WAVE header of the sound the reader gives.
std::vector<uint8_t> WaveHeader(const AudioStreamBasicDescription& mode, int64_t dataBytes)
{
    std::vector<uint8_t> header;
    platform::Writer<platform::ByteOrder::kLittleEndian> w(header);
    const auto text = [&](const char* four) { w.Bytes({reinterpret_cast<const uint8_t*>(four), 4}); };
    text("RIFF");
    w.U32(uint32_t(36 + dataBytes));
    text("WAVE");
    text("fmt ");
    w.U32(16);
    w.U16((mode.mFormatFlags & kSoundFlagFloat) ? 3 : 1);
    w.U16(uint16_t(mode.mChannelsPerFrame));
    w.U32(uint32_t(mode.mSampleRate));
    w.U32(uint32_t(mode.mSampleRate) * mode.mBytesPerFrame);
    w.U16(uint16_t(mode.mBytesPerFrame));
    w.U16(uint16_t(mode.mBitsPerChannel));
    text("data");
    w.U32(uint32_t(dataBytes));
    return header;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return Usage();
    const std::string in = argv[1];
    const std::string out = argv[2];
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
    const bool aiff = EndsWith(out, ".aif") || EndsWith(out, ".aiff") || EndsWith(out, ".aifc");
    const bool wave = EndsWith(out, ".wav");
    if (formatName.empty())
        formatName = wave ? "s16le" : "s16be";
    const auto format = kFormats.find(formatName);
    if (format == kFormats.end() || rate < 1 || channels < 1 || channels > 64)
        return Usage();
    if (aiff && (format->second.flags & kSoundFlagBigEndian) == 0 && format->second.bits != 8) {
        std::cerr << "quilvar-audio: AIFF-C output takes big-endian samples\n";
        return 2;
    }
    if (wave && (format->second.flags & kSoundFlagBigEndian) != 0) {
        std::cerr << "quilvar-audio: WAVE output takes little-endian samples\n";
        return 2;
    }
    const AudioStreamBasicDescription mode =
        CreateSoundMode(rate, channels, format->second.bits, format->second.flags);

    // A device or pipe named as the output is written as it is: renaming over it would replace it.
    std::error_code statusError;
    const auto status = std::filesystem::status(out, statusError);
    const bool inPlace =
        out != "-" && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status);
    const std::string aside = out == "-" ? std::string() : inPlace ? out : out + ".partial";
    try {
        const std::unique_ptr<CSoundFile> reader =
            CSoundFile::OpenSoundFile(TFSSpec::FromPOSIXPath(in), mode);
        std::ofstream file;
        std::ostream* sink = &std::cout;
        if (!aside.empty()) {
            file.open(aside, inPlace ? std::ios::binary : std::ios::binary | std::ios::trunc);
            if (!file) {
                std::cerr << "quilvar-audio: cannot write " << aside << "\n";
                return 1;
            }
            sink = &file;
        }
        const int64_t length = reader->GetSoundDataLength();
        if (aiff) {
            char header[60];
            reader->ReadQTData(header, 60, 0);
            sink->write(header, 60);
        } else if (wave) {
            const std::vector<uint8_t> header = WaveHeader(reader->GetOutputMode(), length);
            sink->write(reinterpret_cast<const char*>(header.data()), std::streamsize(header.size()));
        }
        std::vector<char> buffer(1 << 20);
        for (int64_t at = 0; at < length;) {
            const auto count = int32_t(std::min<int64_t>(int64_t(buffer.size()), length - at));
            reader->ReadCDBytes(buffer.data(), count, at);
            sink->write(buffer.data(), count);
            at += count;
        }
        if (wave && length % 2)
            sink->put(0);
        sink->flush();
        if (!*sink) {
            std::cerr << "quilvar-audio: writing failed\n";
            if (!aside.empty() && !inPlace)
                std::filesystem::remove(aside);
            return 1;
        }
        if (!aside.empty()) {
            // What the close writes can fail too: only a whole file takes the name.
            file.close();
            if (!file) {
                std::cerr << "quilvar-audio: writing failed\n";
                if (!inPlace)
                    std::filesystem::remove(aside);
                return 1;
            }
            if (!inPlace)
                std::filesystem::rename(aside, out);
        }
        return 0;
    } catch (...) {
        const int32_t error = CurrentExceptionCode();
        if (!aside.empty() && !inPlace) {
            std::error_code ignored;
            std::filesystem::remove(aside, ignored);
        }
        std::cerr << "quilvar-audio: " << in << ": "
                  << (error == kErrBadFileFormat ? "not a sound file this program reads"
                                                 : "cannot be read (error " + std::to_string(error) + ")")
                  << "\n";
        return 1;
    }
}
