/*
 * Gathers the size, pixel shape, rate and sound of a movie from the platform's probe, and reads an
 * AVI head directly when the probe yields no usable size. It also writes and reads binary picture
 * descriptions, whose optional facts follow a fixed part as tagged extensions. Pixel aspects
 * returned or stored here are height over width, the inverse of what the probe reports, so a shown
 * width is the stored width divided by the aspect.
 */
#include "media/convert/UQTUtilsMovieInfo.h"

#include "platform/ByteStream.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/media/MovieProbe.h"

#include <QString>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr uint32_t Code(const char (&text)[5])
{
    return uint32_t(platform::FourCharCode(text));
}

uint32_t BE32(const uint8_t* at)
{
    return platform::detail::LoadUnsigned<platform::ByteOrder::kBigEndian, uint32_t>(at);
}

uint16_t BE16(const uint8_t* at)
{
    return platform::detail::LoadUnsigned<platform::ByteOrder::kBigEndian, uint16_t>(at);
}

uint32_t LE32(const uint8_t* at)
{
    return platform::detail::LoadUnsigned<platform::ByteOrder::kLittleEndian, uint32_t>(at);
}

// The facts of an MPEG-4 Part 2 picture in an AVI file that are shown 4:3 although stored at a DVD or CD
// width.
constexpr int32_t kAVIHeadBytes = 2048;
constexpr std::array<int32_t, 6> kSquaredHeights = {120, 144, 240, 288, 480, 576};
constexpr std::array<int32_t, 4> kSquaredWidths = {176, 352, 704, 720};
constexpr std::array<uint32_t, 12> kMPEG4VideoCodes = {
    Code("MP4V"), Code("DX50"), Code("DIVX"), Code("XVID"), Code("DIV3"), Code("DIV4"),
    Code("DIV5"), Code("3IV2"), Code("FMP4"), Code("M4S2"), Code("MP4S"), Code("RMP4")};

// The MPEG-1 pel aspect ratios by code.
constexpr std::array<double, 16> kPelAspect = {0.0,    1.0,    0.6735, 0.7031, 0.7615, 0.8055, 0.8437, 0.8935,
                                               0.9157, 0.9815, 1.0255, 1.0695, 1.0950, 1.1575, 1.2015, 0.0};

// The fixed part of a picture description; its last field, the colour table number, sits at offset
// 84 and extensions begin at 86.
constexpr size_t kDescriptionSize = 86;
constexpr int32_t kTicks = 90000;

// Changes the letters a to z alone, byte by byte, so that "divx" matches "DIVX" while digits and
// spaces stay.
uint32_t Upper(uint32_t code)
{
    uint32_t upper = 0;
    for (int shift = 24; shift >= 0; shift -= 8) {
        uint32_t c = code >> shift & 0xFF;
        if (c >= 'a' && c <= 'z')
            c -= 'a' - 'A';
        upper = upper << 8 | c;
    }
    return upper;
}

bool IsMPEG4VideoCode(uint32_t code)
{
    const uint32_t upper = Upper(code);
    for (const uint32_t known : kMPEG4VideoCodes)
        if (known == upper)
            return true;
    return false;
}

// The bound is tested before the load, so an offset past the end is simply no match.
bool At(std::span<const uint8_t> head, size_t offset, uint32_t code)
{
    return offset + 4 <= head.size() && BE32(head.data() + offset) == code;
}

// Has no bound test of its own: the caller must know that offset + 4 lies within the head.
uint32_t LittleWord(std::span<const uint8_t> head, size_t offset)
{
    return LE32(head.data() + offset);
}

// The name just decides whether the AVI head is tried. GetBestAVIDimensions checks the contents
// itself, so an .mpg file that is not AVI inside is turned down there.
bool IsAVIName(const std::string& name)
{
    const QString lower = QString::fromStdString(name).toLower();
    return lower.endsWith(QLatin1String(".avi")) || lower.endsWith(QLatin1String(".divx")) ||
           lower.endsWith(QLatin1String(".mpg"));
}

// The extension of the wanted type in a picture description, or an empty span.
std::span<const uint8_t> FindExtension(std::span<const uint8_t> description, uint32_t type)
{
    if (description.size() < kDescriptionSize)
        return {};
    // A size above 0xFFFF is taken as a little-endian description: 86 stored as 56 00 00 00 reads
    // as 0x56000000 first and as 86 the second time.
    uint32_t size = BE32(description.data());
    if (size > 0xFFFF)
        size = LE32(description.data());
    // A colour table number of 0 means that a table follows the fixed part, so extensions would
    // not start at offset 86. Zero reads the same in both byte orders.
    const auto colourTable = int16_t(BE16(description.data() + 84));
    if (size <= kDescriptionSize || colourTable == 0)
        return {};
    const size_t end = std::min<size_t>(size, description.size());
    for (size_t at = kDescriptionSize; at + 8 <= end;) {
        const uint32_t atomSize = BE32(description.data() + at);
        const uint32_t atomType = BE32(description.data() + at + 4);
        // A size below 8 could keep the walk from advancing, and one beyond the end would overrun
        // the data; either ends the search with nothing found.
        if (atomSize < 8 || atomType == 0 || atomSize > end - at)
            return {};
        // The result still points into the caller's bytes and includes the 8-byte size and type,
        // so the payload starts at offset 8.
        if (atomType == type)
            return description.subspan(at, atomSize);
        at += atomSize;
    }
    return {};
}

}  // namespace

int32_t UQTUtilsMovieInfo::GetBasicMovieInfo(const TFSSpec& movie, BasicMovieInfo& info, bool requireVideo)
{
    info = BasicMovieInfo();
    if (!movie.IsValid())
        return kErrParam;
    platform::media::MovieDescription description;
    const int32_t probed = platform::media::ProbeMovie(movie.GetPOSIXPath(), description);
    // A missing file keeps its own error; any other probe failure is reported as a bad format.
    if (probed != kNoErr)
        return probed == kErrFileNotFound ? kErrFileNotFound : kErrBadFileFormat;
    info.duration = description.durationSeconds;
    info.pixelAspect = 1.0;
    int32_t moving = 0;
    for (const auto& video : description.video) {
        if (video.stillPicture)
            continue;
        // The first moving track supplies the facts, but counting goes on because several tracks
        // reset the pixel aspect below.
        if (++moving > 1)
            continue;
        info.videoFormat = video.codecTag;
        info.width = video.width;
        info.height = video.height;
        // Our facade tells a pixel's width over its height; the movie facts keep the height over the width.
        info.pixelAspect = video.pixelAspect > 0 ? 1.0 / video.pixelAspect : 1.0;
        info.frameRate = video.frameRateDenominator > 0 && video.frameRateNumerator > 0
                             ? double(video.frameRateNumerator) / video.frameRateDenominator
                             : 30.0;
        info.interlaced = video.fieldOrder == platform::media::FieldOrder::kTopFirst ||
                          video.fieldOrder == platform::media::FieldOrder::kBottomFirst;
        // Pictures are coded in rows of 16 lines, so 1080 lines are stored as 68 * 16 = 1088. This
        // comes before the swap below, while the height is still the stored one.
        if (info.height == 1088)
            info.height = 1080;
        if (video.rotation == 90 || video.rotation == 270) {
            // A turned movie is described as shown.
            std::swap(info.width, info.height);
            info.pixelAspect = 1.0;
        }
    }
    if (moving > 1)
        info.pixelAspect = 1.0;
    // The first sound track alone is described; a channel count or sample size of 0 becomes 2
    // channels or 16 bits.
    if (!description.sound.empty()) {
        const auto& sound = description.sound.front();
        info.hasAudio = 1;
        info.audioFormat = sound.codecTag;
        info.audioSampleRate = sound.sampleRate;
        info.audioChannels = sound.channels == 0 ? 2 : sound.channels;
        info.audioBitsPerSample = sound.bitsPerSample == 0 ? 16 : sound.bitsPerSample;
    }
    // The facts gathered so far, such as duration and sound, stay in `info` despite the error.
    if (requireVideo && moving == 0)
        return kErrBadFileFormat;
    return kNoErr;
}

bool UQTUtilsMovieInfo::IsMPEGMediaFormat(uint32_t format)
{
    for (const uint32_t code : {Code("MPEG"), Code("m1s "), Code("m1v "), Code("m1a "), Code("m2s "),
                                Code("m2v "), Code("m2a "), Code("m2t ")})
        if (format == code)
            return true;
    return false;
}

double UQTUtilsMovieInfo::PixelAspectForMPEGAspectCode(int32_t code, int32_t width, int32_t height)
{
    // Codes 2, 3 and 4 name a display shape, and the pixel aspect is the stored shape divided by
    // it: 720 x 576 with code 3 gives 1.25 * 9 / 16 = 0.7031. A height of 0 makes these results 0.
    const double shape = height > 0 ? double(width) / height : 0.0;
    switch (code) {
    case 1: return 1.0;
    case 2:
    case 8:
    case 12: return shape * 3 / 4;
    case 3: return shape * 9 / 16;
    case 4: return shape / 2.21;
    // The mask keeps any code, even a negative one, inside the 16 entries; 0 and 15 give 0.0.
    default: return kPelAspect[size_t(code) & 0x0F];
    }
}

int32_t UQTUtilsMovieInfo::GetBestAVIDimensions(const TFSSpec& file, int32_t& width, int32_t& height)
{
    width = 0;
    height = 0;
    platform::File in;
    if (!file.IsValid() || in.Open(file.GetPOSIXPath(), platform::OpenMode::kRead) != kNoErr)
        return kErrFileNotFound;
    std::array<uint8_t, kAVIHeadBytes> head{};
    if (in.ReadAllAt(0, head) != kNoErr)
        return kErrFileNotFound;
    const std::span<const uint8_t> bytes(head);
    // These offsets hold for a file whose header list comes first, directly followed by the main
    // header. That header's data start at 32, which puts width and height at 64 and 68.
    if (!At(bytes, 0, Code("RIFF")) || !At(bytes, 8, Code("AVI ")) || !At(bytes, 12, Code("LIST")) ||
        !At(bytes, 20, Code("hdrl")) || !At(bytes, 24, Code("avih")))
        return kErrFileNotFound;
    const auto storedWidth = int32_t(LittleWord(bytes, 64));
    const auto storedHeight = int32_t(LittleWord(bytes, 68));
    if (storedWidth <= 0 || storedHeight <= 0)
        return kErrFileNotFound;
    width = storedWidth;
    height = storedHeight;
    // The main header's 56 bytes end at 88, where the first stream's list must begin. Its format
    // data start at 172, and the codec code lies 16 bytes in, at 188.
    const bool videoStream = At(bytes, 88, Code("LIST")) && At(bytes, 96, Code("strl")) &&
                             At(bytes, 100, Code("strh")) && At(bytes, 108, Code("vids")) &&
                             At(bytes, 164, Code("strf"));
    // Height and width are looked up separately, so any listed width goes with any listed height.
    // 720 x 576 becomes 768 x 576, and 352 x 240 becomes 320 x 240.
    if (videoStream && IsMPEG4VideoCode(BE32(head.data() + 188)) &&
        std::ranges::find(kSquaredHeights, height) != kSquaredHeights.end() &&
        std::ranges::find(kSquaredWidths, width) != kSquaredWidths.end())
        width = int32_t(std::lround(height * 4.0 / 3.0));
    return kNoErr;
}

int32_t UQTUtilsMovieInfo::GetBestMovieDimensions(const TFSSpec& movie, int32_t& width, int32_t& height)
{
    width = 0;
    height = 0;
    BasicMovieInfo info;
    const int32_t read = GetBasicMovieInfo(movie, info, true);
    if (read == kNoErr && info.width > 0 && info.height > 0 && info.pixelAspect > 0) {
        height = info.height;
        width = info.width;
        if (info.pixelAspect != 1.0) {
            // 720 with an aspect of 0.9375 gives 768. With 0.84375 it gives 853, which the next
            // step raises to the even 854.
            width = int32_t(std::lround(double(info.width) / info.pixelAspect));
            width += width & 1;
        }
        return kNoErr;
    }
    if (movie.IsValid() && IsAVIName(movie.GetName().UTF8()) &&
        GetBestAVIDimensions(movie, width, height) == kNoErr)
        return kNoErr;
    // The probe's own error is passed on; if it succeeded without a usable size, the answer is a
    // bad format.
    return read == kNoErr ? kErrBadFileFormat : read;
}

int32_t UQTUtilsMovieInfo::GetM4VBitrateForDimensions(uint32_t format, int32_t width, int32_t height)
{
    // Partly filled blocks of 16 x 16 count as whole ones: 720 x 576 gives 45 * 36 = 1620.
    const int32_t blocks = ((width + 15) / 16) * ((height + 15) / 16);
    if (format == Code("M4VH")) {
        if (blocks <= 300)
            return 768000;
        // The division drops its remainder before the factor 1000, so rates move in steps of 1000:
        // 1200 blocks give 2076 * 1000 + 249000 = 2325000.
        if (blocks <= 1590)
            return (blocks * 372 / 215) * 1000 + 249000;
        if (blocks <= 3600)
            return (blocks * 200 / 201) * 1000 + 1418000;
        return 5000000;
    }
    if (blocks <= 300)
        return 700000;
    // Meets its neighbours at both ends: 300 blocks would give 700000, and 600 give 1500000.
    if (blocks <= 600)
        return (blocks * 8 / 3) * 1000 - 100000;
    return 1500000;
}

bool UQTUtilsMovieInfo::DoubleToRational(double value, int32_t maxNumerator, int32_t maxDenominator,
                                         int32_t& numerator, int32_t& denominator)
{
    const double whole = std::round(value);
    // A whole number within the limit is exact over 1 and needs no search.
    if (whole == value && std::fabs(whole) <= maxNumerator) {
        numerator = int32_t(whole);
        denominator = 1;
        return true;
    }
    // The search starts from 1/1, which remains the answer if no fraction comes closer.
    numerator = 1;
    denominator = 1;
    double best = std::fabs(1 - value);
    for (int32_t d = 1; d <= std::abs(maxDenominator); ++d) {
        const double n = std::round(value * d);
        // For a positive value the numerator does not shrink as d rises, so no later denominator
        // could fit the limit either.
        if (n > maxNumerator)
            break;
        const double error = std::fabs(n / d - value);
        // Accepting strict improvements alone keeps the smallest denominator among equals: 0.9375
        // ends at 15/16. The result is true for an exact match; otherwise the closest fraction
        // found is left in place.
        if (error < best) {
            numerator = int32_t(n);
            denominator = d;
            best = error;
            if (error == 0)
                break;
        }
    }
    return best == 0;
}

double UQTUtilsMovieInfo::GetFrameDuration90000(double frameRate)
{
    // Rounding to thousandths lets 29.97 and 30000/1001 both reach the exact 3003 ticks. Other
    // rates are divided directly, 25 giving 3600, and a rate of 0 or less gives 0.
    switch (std::lround(frameRate * 1000)) {
    case 23976: return 3753.75;
    case 29970: return 3003;
    case 59940: return 1501.5;
    default: return frameRate > 0 ? kTicks / frameRate : 0;
    }
}

std::vector<uint8_t> UQTUtilsMovieInfo::CreateImageDescription(uint32_t codec, int32_t width, int32_t height,
                                                               int32_t rowBytes, double aspect,
                                                               uint8_t fieldCount, uint8_t fieldOrder)
{
    constexpr uint32_t kDpi72 = 72u << 16;
    // The size is written first, so it must count exactly the extensions appended below under the
    // same conditions; with all three it is 86 + 12 + 16 + 10 = 124.
    const uint32_t size = uint32_t(kDescriptionSize) + (rowBytes > 0 ? 12 : 0) + (aspect > 0 ? 16 : 0) +
                          (fieldCount != 0 ? 10 : 0);
    std::vector<uint8_t> bytes;
    platform::BigEndianWriter out(bytes);
    out.U32(size);
    out.U32(codec);
    out.Bytes(std::array<uint8_t, 6>{});  // reserved
    out.U16(1);                           // data reference index
    out.U16(1);                           // version
    out.U16(0);                           // revision
    out.U32(0);                           // vendor
    out.U32(1024);                        // temporal quality
    out.U32(1024);                        // spatial quality
    out.U16(uint16_t(width));
    out.U16(uint16_t(height));
    out.U32(kDpi72);
    out.U32(kDpi72);
    out.U32(0);                            // data size
    out.U16(1);                            // frame count
    out.Bytes(std::array<uint8_t, 32>{});  // no name
    out.U16(codec == Code("raw ") ? 32 : 24);
    // FindExtension finds nothing behind a colour table number of 0, so this value also keeps the
    // extensions readable.
    out.S16(-1);  // no colour table
    if (rowBytes > 0) {
        out.U32(12);
        out.U32(Code("rowb"));
        out.U32(uint32_t(rowBytes));
    }
    if (aspect > 0) {
        int32_t numerator = 0;
        int32_t denominator = 0;
        // The aspect is height over width, while this extension stores the horizontal part first.
        // So 0.9375 becomes 15/16 and is written as 16, then 15. An aspect without an exact
        // fraction is stored as the closest one found.
        DoubleToRational(aspect, 255, 255, numerator, denominator);
        out.U32(16);
        out.U32(Code("pasp"));
        out.U32(uint32_t(denominator));
        out.U32(uint32_t(numerator));
    }
    if (fieldCount != 0) {
        out.U32(10);
        out.U32(Code("fiel"));
        out.U8(fieldCount);
        out.U8(fieldOrder);
    }
    return bytes;
}

bool UQTUtilsMovieInfo::GetFieldInfoFromImageDescriptionExtension(std::span<const uint8_t> description,
                                                                  FieldInfoImageDescriptionExtension2& field)
{
    field = FieldInfoImageDescriptionExtension2();
    const std::span<const uint8_t> extension = FindExtension(description, Code("fiel"));
    // Eight bytes of size and type plus the two field bytes; with any other length `field` keeps
    // its defaults.
    if (extension.size() != 10)
        return false;
    field.fields = extension[8];
    field.detail = extension[9];
    return true;
}

double
UQTUtilsMovieInfo::GetPixelAspectRatioFromImageDescriptionExtension(std::span<const uint8_t> description)
{
    const std::span<const uint8_t> extension = FindExtension(description, Code("pasp"));
    // 0.0 tells the caller that there is no usable aspect, whether the extension is missing, has
    // another length or holds a part that is not positive.
    if (extension.size() != 16)
        return 0.0;
    const auto horizontal = int32_t(BE32(extension.data() + 8));
    const auto vertical = int32_t(BE32(extension.data() + 12));
    if (horizontal <= 0 || vertical <= 0)
        return 0.0;
    // Turns the stored order back into height over width: 16 and 15 give 0.9375, the value
    // CreateImageDescription was given.
    return double(vertical) / horizontal;
}
