/*
 * Builds file names from a source name and a suffix that spells out the encoding settings, the
 * time range and a hash of the file's identity. The three Get functions format that suffix with
 * Printf and pass it through Generated to AppendGeneratedName, which shortens the source name and
 * leaves the suffix whole. Names serve as keys for finding earlier results, so a change to any
 * format string, unit or hash byte makes existing files unfindable.
 */
#include "media/convert/UVeskoMediaAsset.h"

#include "core/CRC16.h"
#include "media/convert/CVeskoExporter.h"
#include "media/convert/settings/TMediaSettings.h"

#include <QTextBoundaryFinder>

#include <array>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

// Longest name the converted-items folder takes, in UTF-16 units and in bytes of UTF-8.
constexpr int32_t kMaxGeneratedName = 255;
// A suffix is cut to this many characters.
constexpr size_t kMaxSuffix = 99;
// Ticks of one NTSC frame: the unit of audio ranges.
constexpr int64_t kAudioRangeUnit = 3003;
// 90 kHz ticks times 1000, over a frame rate in thousandths of a frame a second.
constexpr int32_t kTicksTimesThousand = 90000000;
// A maximum rate of 8000000 is divided to 80, and that is the number put before "Mb".
constexpr int32_t kBitRateUnit = 100000;

const char* StandardText(int32_t standard)
{
    switch (standard) {
    case 1: return "NTSC";
    case 2: return "PAL";
    case 3: return "SECAM";
    default: return "Unknown";
    }
}

// Formats into a fixed buffer of 100 bytes; vsnprintf stops after 99 characters and still ends the
// text with a null. The attribute lets the compiler check the arguments against the format, and
// the returned string is a copy, so the local buffer may go.
__attribute__((format(printf, 1, 2))) std::string Printf(const char* format, ...)
{
    std::array<char, kMaxSuffix + 1> text{};
    va_list values;
    va_start(values, format);
    std::vsnprintf(text.data(), text.size(), format, values);
    va_end(values);
    return text.data();
}

// "start-end." in frames of the video's rate, or "" for the whole file.
std::string VideoRangeText(int32_t frameRate, int64_t start, int64_t end)
{
    // At a rate of 29970 a frame is 3003 ticks, so 90090 to 180180 reads "30-60."; at 25000 it is
    // 3600. A rate of 0 would divide by zero, so the range then stays in ticks.
    const int32_t ticksPerFrame = frameRate != 0 ? kTicksTimesThousand / frameRate : 0;
    if (ticksPerFrame != 0) {
        start /= ticksPerFrame;
        end /= ticksPerFrame;
    }
    return end > start ? Printf("%lld-%lld.", (long long)start, (long long)end) : std::string();
}

std::string ParameterText(const TMediaSettingsVideo& s)
{
    // mMotionSearch is split into its half and its remainder: 5 gives "M2.H1". With 16:9, top
    // field first and not progressive the whole text is "16x9.M2.H1.T1.P0".
    return Printf("%s.M%d.H%d.T%d.P%d", s.mAspect16x9 ? "16x9" : "4x3", s.mMotionSearch >> 1,
                  s.mMotionSearch % 2, s.mTopFieldFirst ? 1 : 0, s.mProgressive ? 1 : 0);
}

TCFString Generated(const TFSSpec& source, const std::string& suffix)
{
    return UVeskoMediaAsset::AppendGeneratedName(source.GetName(), suffix.c_str(), int32_t(suffix.size()));
}

// The start of the character (grapheme cluster) that holds the unit at `offset`, or with `after` the end
// of it; -1 past the end.
qsizetype CharacterEdge(QTextBoundaryFinder& boundaries, qsizetype offset, qsizetype length, bool after)
{
    if (offset < 0 || offset > length)
        return -1;
    boundaries.setPosition(offset);
    if (boundaries.isAtBoundary())
        return offset;
    return after ? boundaries.toNextBoundary() : boundaries.toPreviousBoundary();
}

}  // namespace

namespace UVeskoMediaAsset {

TCFString AppendGeneratedName(const TCFString& sourceName, const char* suffix, int32_t suffixLength)
{
    QString base = sourceName.RemoveSuffix().Ref();
    const std::string tail(suffix, size_t(std::max(0, suffixLength)));
    // Both limits hold: units as the name fields count, bytes as this system's folders do.
    const qsizetype excess = std::max(base.size() + qsizetype(tail.size()) - kMaxGeneratedName,
                                      base.toUtf8().size() + qsizetype(tail.size()) - kMaxGeneratedName);
    // The excess is the larger of the two overruns. Every UTF-16 unit takes at least one byte in
    // UTF-8, so removing that many units also removes at least that many bytes.
    if (excess > 0 && excess < base.size()) {
        // A piece from just after the middle goes; where that piece would run past the end (a name that
        // is mostly too long), the piece is centred instead, so that the name always fits.
        QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, base);
        // The piece is one unit longer than the excess to make room for the "_". A base of 240
        // plain letters with a suffix of 40 has an excess of 25: units 132 to 158 go, leaving 215
        // and 40, exactly 255. The start is rounded down and the end up to character edges, so
        // rounding can only remove more.
        qsizetype a = CharacterEdge(boundaries, (base.size() + excess) / 2, base.size(), false);
        qsizetype b = a < 0 ? -1 : CharacterEdge(boundaries, a + excess + 1, base.size(), true);
        if (b < 0) {
            // A base of 600 with a suffix of 40 has an excess of 385, and a piece from 492 would
            // end at 878. Centred, it runs from 107 to 493 and leaves 107 units on each side. As
            // the excess is below the base's size, this start is never negative.
            a = CharacterEdge(boundaries, (base.size() - excess - 1) / 2, base.size(), false);
            b = a < 0 ? -1 : CharacterEdge(boundaries, a + excess + 1, base.size(), true);
        }
        if (boundaries.isValid() && a >= 0 && b > a)
            base.replace(a, b - a, QStringLiteral("_"));
    }
    return TCFString(base + QString::fromLatin1(tail.data(), qsizetype(tail.size())));
}

uint16_t HashFileID(const TFSSpec& file)
{
    // Twelve bytes are hashed: the low 32 bits of the inode, high byte first, then eight bytes of
    // date. Whatever cannot be read keeps its initial value, so a hash is returned even for a
    // missing file.
    std::array<uint8_t, 12> bytes{};
    FSRef ref;
    const uint32_t id = file.GetFSRef(ref) ? uint32_t(ref.inode) : 0;
    for (int i = 0; i < 4; ++i)
        bytes[size_t(i)] = uint8_t(id >> (24 - 8 * i));
    UTCDateTime date;
    if (file.Exists())
        date = file.GetModificationDate();
    // The date's three fields low byte first, as the first hashes were made.
    const auto put = [&](size_t at, uint64_t value, int count) {
        for (int i = 0; i < count; ++i)
            bytes[at + size_t(i)] = uint8_t(value >> (8 * i));
    };
    // The widths 2, 4 and 2 fill bytes 4 to 11 without gap or overlap.
    put(4, date.highSeconds, 2);
    put(6, date.lowSeconds, 4);
    put(10, date.fraction, 2);
    return CRC16(bytes.data(), int32_t(bytes.size()), 0);
}

TCFString GetEncodedVideoName(const TFSSpec& source, const TMediaSettingsVideo& s, int32_t encoding,
                              int64_t start, int64_t end)
{
    const char* standard = StandardText(s.mStandard);
    const int32_t megabits = s.mBitRateMax / kBitRateUnit;
    const std::string parameters = ParameterText(s);
    const std::string range = VideoRangeText(s.mFrameRate, start, end);
    const unsigned hash = HashFileID(source);
    const char* extension = s.mFormat == kMediaSettingsVideoFormatMPEG2 ? "m2v" : "m1v";
    // An asset's MPEG-2 stream might end in ".NTSC.720x480.80Mb.16x9.M2.H1.T1.P0.30-60.1A2B.m2v",
    // where 1A2B is the hash. Stills carry "+Sub" after the hash, which keeps them apart from the
    // video of the same source; the mixed kind has a word in place of the size.
    switch (encoding) {
    case kEncodingAssetVideo:
        return Generated(source, Printf(".%s.%dx%d.%dMb.%s.%s%04X.%s", standard, s.mWidth, s.mHeight,
                                        megabits, parameters.c_str(), range.c_str(), hash, extension));
    case kEncodingMixedStills:
        return Generated(source, Printf(".%s.mixed.%dMb.%s.%s%04X+Sub.%s", standard, megabits,
                                        parameters.c_str(), range.c_str(), hash, extension));
    case kEncodingSizedStills:
        return Generated(source, Printf(".%s.%dx%d.%dMb.%s.%s%04X+Sub.%s", standard, s.mWidth, s.mHeight,
                                        megabits, parameters.c_str(), range.c_str(), hash, extension));
    default: return {};
    }
}

TCFString GetEncodedAudioName(const TFSSpec& source, const TMediaSettingsAudio& s, int32_t streamIndex,
                              int64_t start, int64_t end)
{
    // Audio has no frame rate of its own, so its range is counted in fixed units of 3003 ticks:
    // 90090 becomes 30.
    start /= kAudioRangeUnit;
    end /= kAudioRangeUnit;
    std::string range = end > start ? Printf("%lld-%lld.", (long long)start, (long long)end) : std::string();
    // Stream 0 adds nothing to the name; stream 2 adds "2.", so further streams of one source get
    // their own files.
    if (streamIndex > 0)
        range += Printf("%d.", streamIndex);
    const unsigned hash = HashFileID(source);
    // Both divisions round down, so 44100 is written as "44kHz".
    const int32_t kilobits = s.mBitRate / 1000;
    const int32_t kilohertz = s.mSampleRate / 1000;
    switch (s.mFormat) {
    // Uncompressed sound is named without a bit rate; mLargeLPCM decides the extension.
    case kMediaSettingsAudioFormatLPCM:
        return Generated(source, Printf(".%dkHz.%s%04X.%s", kilohertz, range.c_str(), hash,
                                        s.mLargeLPCM ? "sd2" : "aiff"));
    case kMediaSettingsAudioFormatMPEG:
        return Generated(source, Printf(".%dkBit.%dkHz.P%d.%s%04X.%s", kilobits, kilohertz,
                                        s.mErrorProtection ? 1 : 0, range.c_str(), hash, "m1a"));
    case kMediaSettingsAudioFormatAC3:
        return Generated(source, Printf(".%dkBit.%dkHz%s%s.%s%04X.%s", kilobits, kilohertz,
                                        s.mAC3DynamicRange ? ".DRC" : "", s.mAC3DualMono ? ".DM" : "",
                                        range.c_str(), hash, "ac3"));
    // An unlisted format still gets a name, unlike an unlisted video encoding, which gives an
    // empty one.
    default:
        return Generated(
            source, Printf(".%dkBit.%dkHz.%s%04X.%s", kilobits, kilohertz, range.c_str(), hash, "Unknown"));
    }
}

TCFString GetEncodedExportName(const TFSSpec& source, const TMediaSettingsSystem& settings,
                               const CVeskoExporter* exporter, int64_t start, int64_t end)
{
    if (settings.mSystemType != kMediaSettingsSystemOther || !exporter)
        return {};
    const TMediaSettingsVideo& video = settings.mVideo;
    const std::string range = VideoRangeText(video.mFrameRate, start, end);
    // Kept in a local string so that the pointer from c_str() stays valid while the suffix is
    // formatted.
    const std::string extension = exporter->GetCacheExtension().UTF8();
    return Generated(source, Printf(".%dx%d.%dMb.%s%04X.%s", video.mWidth, video.mHeight,
                                    video.mBitRateMax / kBitRateUnit, range.c_str(), HashFileID(source),
                                    extension.c_str()));
}

}  // namespace UVeskoMediaAsset
