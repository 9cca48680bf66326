/*
 * Builds the short texts that describe a media file's video and audio format. Two routes fill
 * mVideoDescription and mAudioDescription: BuildStandardTexts works from mMediaInfo alone, while
 * CreateVideoDescription and CreateAudioDescription take the first suitable track of a list and
 * still consult mMediaInfo for MPEG streams, so mMediaInfo has to be filled before either.
 * GetVideoFormatDescription, and GetAudioFormatDescription without a stream, read the stored texts
 * and so come after. UpdateAudioFormatDescription then rebuilds the audio text with its language
 * when the audio count is two or more.
 */
#include "media/convert/probe/CFileInfo.h"
#include "media/convert/probe/UQTUtilsNames.h"

#include <cctype>

namespace {

constexpr int16_t kSoundTexts = 8123;
constexpr int16_t kSampleRateText = 4;
constexpr int16_t kSampleSizeText = 5;
constexpr int16_t kFloatingPointText = 6;
const TCFString kCommaBlank(", ");

// The array of five is four characters and the closing zero, so a literal of another length does
// not compile.
constexpr uint32_t Code(const char (&text)[5])
{
    return uint32_t(platform::FourCharCode(text));
}

// Swaps the four bytes end for end: 0x11223344 becomes 0x44332211.
uint32_t ByteReversed(uint32_t code)
{
    return (code & 0xFF) << 24 | (code & 0xFF00) << 8 | (code >> 8 & 0xFF00) | code >> 24;
}

// Accepts the code in either byte order, so "in24" also matches when it was stored as "42ni".
bool IsCode(uint32_t code, const char (&text)[5])
{
    return code == Code(text) || ByteReversed(code) == Code(text);
}

TCFString SampleRateText(int32_t rate)
{
    return TCFString(kSoundTexts, kSampleRateText).PlugParams(TCFString::Int(rate));
}

TCFString SampleSizeText(const char* bits, bool floatingPoint)
{
    TCFString text = TCFString(kSoundTexts, kSampleSizeText).PlugParams(TCFString(bits));
    if (floatingPoint)
        text += TCFString(" ") + TCFString(kSoundTexts, kFloatingPointText);
    return text;
}

// ", " and the channel count and rate texts that follow a codec's name.
TCFString ChannelsAndRate(int16_t channels, int32_t rate)
{
    return kCommaBlank + UQTUtilsNames::GetNumChannelsDescription(channels) + kCommaBlank +
           SampleRateText(rate);
}

// The sample-size text of a PCM code, or empty for other codes.
TCFString PCMSampleSizeText(uint32_t code)
{
    if (IsCode(code, "fl32"))
        return SampleSizeText("32", true);
    if (IsCode(code, "fl64"))
        return SampleSizeText("64", true);
    if (IsCode(code, "in32"))
        return SampleSizeText("32", false);
    if (IsCode(code, "in24"))
        return SampleSizeText("24", false);
    if (IsCode(code, "raw "))
        return SampleSizeText("8", false);
    if (IsCode(code, "twos") || IsCode(code, "sowt"))
        return SampleSizeText("16", false);
    return TCFString();
}

// The four characters of a code in upper case, without a trailing space.
TCFString UpperCodeText(uint32_t code)
{
    std::string text = UQTUtilsNames::FourCharText(code).UTF8();
    // Short codes are padded with blanks: "raw " ends up as "RAW", and a code of four blanks as an
    // empty text.
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    // The cast matters because toupper is undefined for negative values, which a plain char above
    // 0x7F can have.
    for (char& c : text)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return TCFString(text.c_str());
}

bool IsVisual(const FileInfoDescription& entry)
{
    return (entry.flags & (kTrackPicture | kTrackVisual)) != 0;
}

}  // namespace

// The layout holds one number per byte: the two channel figures in the top bytes, then a flag for
// the LFE channel; the lowest byte is not read. 0x03020100 gives "Dolby Digital, 3/2/LFE", and
// 0x01010000 gives "Dolby Digital, 1+1", the one pair written with a plus.
TCFString AC3Description(uint32_t layout)
{
    const char separator = (layout >> 16) == 0x0101 ? '+' : '/';
    return TCFString::CFPrintf("Dolby Digital, %d%c%d%s", int(layout >> 24), separator,
                               int(layout >> 16 & 0xFF), (layout >> 8 & 0xFF) != 0 ? "/LFE" : "");
}

// Picks the name in order of preference: a PCM sample size wins over everything, then the name
// found for the media type, then the code itself in upper case. Sound entries also get channels
// and rate.
TCFString GetCodecNameFromFileInfoDescription(const FileInfoDescription& entry)
{
    uint32_t format = entry.dataFormat;
    TCFString name;
    uint32_t sizeCode = format;
    if (entry.mediaType == kMediaTypeVideo) {
        name = entry.compressorName;
        if (name.IsEmpty())
            name = UQTUtilsNames::GetVideoCodecName(format);
    } else if (entry.mediaType == kMediaTypeSound) {
        // Sound without a real format code is taken as PCM, and its sample size chooses the code.
        // A size of 24 gives "in24"; a size that is not 8, 24 or 32, zero included, counts as 16
        // bits through "sowt".
        if (format == 0 || format == Code("NONE"))
            sizeCode = entry.sampleSize == 8    ? Code("raw ")
                       : entry.sampleSize == 24 ? Code("in24")
                       : entry.sampleSize == 32 ? Code("in32")
                                                : Code("sowt");
        // A format without a known name leaves the text empty on purpose, so that the upper-case
        // code can take its place below.
        name =
            UQTUtilsNames::HasAudioCodecName(format) ? UQTUtilsNames::GetAudioCodecName(format) : TCFString();
    } else if ((entry.flags & (kTrackPicture | kTrackVisual | kTrackMPEG)) != 0) {
        name = UQTUtilsNames::GetVideoCodecName(format);
    }
    const TCFString sampleSize = PCMSampleSizeText(sizeCode);
    if (!sampleSize.IsEmpty())
        name = sampleSize;
    else if (name.IsEmpty())
        name = UpperCodeText(sizeCode);
    if (entry.mediaType == kMediaTypeSound)
        name += ChannelsAndRate(entry.channels, int32_t(entry.sampleRate));
    return name;
}

// Format 0 means there is no audio and gives an empty text. AC-3 leaves out the channel count text
// because its layout already states the channels.
TCFString CFileInfo::StandardAudioText(const FileAudioInfo& stream) const
{
    if (stream.mFormat == 0)
        return TCFString();
    if (stream.mFormat == kMediaAC3)
        return AC3Description(stream.mChannelLayout) + kCommaBlank + SampleRateText(stream.mSampleRate);
    const TCFString codec = stream.mFormat == kMediaMPEG1Audio ? TCFString("MPEG-1")
                            : stream.mFormat == kMediaMPEG2Audio
                                ? TCFString("MPEG-2")
                                : UQTUtilsNames::GetAudioCodecName(stream.mFormat);
    return codec + ChannelsAndRate(stream.mChannels, stream.mSampleRate);
}

void CFileInfo::BuildStandardTexts()
{
    mVideoDescription = mMediaInfo.mVideo.mCodec != 0
                            ? UQTUtilsNames::GetVideoCodecName(mMediaInfo.mVideo.mCodec)
                            : TCFString();
    mAudioDescription = StandardAudioText(mMediaInfo.mAudio);
}

// A null stream returns the stored text as it is. For a given stream the text is built afresh,
// with the language in brackets when it has a known name.
TCFString CFileInfo::GetAudioFormatDescription(const FileAudioInfo* stream) const
{
    if (stream == nullptr)
        return mAudioDescription;
    TCFString text = StandardAudioText(*stream);
    const TCFString language = UQTUtilsNames::GetEnglishLanguageName(stream->mLanguage);
    if (!language.IsEmpty())
        text += TCFString(" (") + language + TCFString(")");
    return text;
}

// The language only helps to tell several streams apart, so a single stream keeps its plain text.
// The new text comes from mMediaInfo rather than from the old one, so calling this twice does not
// add the language twice.
void CFileInfo::UpdateAudioFormatDescription()
{
    if (mAudioCount >= 2)
        mAudioDescription = GetAudioFormatDescription(&mMediaInfo.mAudio);
}

TCFString CFileInfo::GetVideoFormatDescription() const
{
    const FileVideoInfo& video = mMediaInfo.mVideo;
    const TCFString size = TCFString::CFPrintf("%d x %d", int(video.mWidth), int(video.mHeight));
    // The frame rate is 16.16 fixed point. 0x00190000 has no fraction and gives "25 fps";
    // 0x00178000 gives "23.50 fps".
    const TCFString rate = (video.mFrameRate & 0xFFFF) != 0
                               ? TCFString::CFPrintf("%.2f fps", double(video.mFrameRate) / kFixedOne)
                               : TCFString::CFPrintf("%d fps", int(video.mFrameRate >> 16));
    return mVideoDescription + kCommaBlank + size + kCommaBlank + rate;
}

// Only the first visual track counts; without one the text stays empty.
void CFileInfo::CreateVideoDescription(std::span<const FileInfoDescription> tracks)
{
    mVideoDescription = TCFString();
    for (const auto& entry : tracks) {
        if (!IsVisual(entry))
            continue;
        const uint32_t type = entry.mediaType;
        if (type == kMediaMPEG || type == kMediaMPEG1System || type == kMediaMPEG1Video ||
            type == kMediaMPEG2Program || type == kMediaMPEG2Video) {
            // For MPEG the track's media type may name just the container, so the codec found in
            // the stream decides. When that is neither MPEG-1 nor MPEG-2 video, the media type's
            // four characters are used.
            const uint32_t codec = mMediaInfo.mVideo.mCodec;
            mVideoDescription = codec == kMediaMPEG1Video   ? TCFString("MPEG-1")
                                : codec == kMediaMPEG2Video ? TCFString("MPEG-2")
                                                            : UQTUtilsNames::FourCharText(type);
        } else {
            mVideoDescription = GetCodecNameFromFileInfoDescription(entry);
        }
        return;
    }
}

// Only the first audible track counts, and the text stays empty without one. MPEG, AC-3 and music
// tracks take channels and rate from mMediaInfo; other tracks use the values of their own entry.
void CFileInfo::CreateAudioDescription(std::span<const FileInfoDescription> tracks)
{
    mAudioDescription = TCFString();
    const FileAudioInfo& audio = mMediaInfo.mAudio;
    for (const auto& entry : tracks) {
        if ((entry.flags & kTrackAudible) == 0)
            continue;
        const uint32_t type = entry.mediaType;
        if (type == kMediaMPEG || type == kMediaMPEG1Audio || type == kMediaMPEG1System ||
            type == kMediaMPEG2Audio || type == kMediaMPEG2Program) {
            // An MPEG stream can carry AC-3, so the stream's format is tested before an MPEG name
            // is chosen.
            if (audio.mFormat == kMediaAC3) {
                mAudioDescription =
                    AC3Description(audio.mChannelLayout) + kCommaBlank + SampleRateText(audio.mSampleRate);
            } else {
                const TCFString codec = audio.mFormat == kMediaMPEG1Audio   ? TCFString("MPEG-1")
                                        : audio.mFormat == kMediaMPEG2Audio ? TCFString("MPEG-2")
                                        : audio.mFormat == kAudioLPCM       ? TCFString("PCM")
                                                                      : UQTUtilsNames::FourCharText(type);
                mAudioDescription = codec + ChannelsAndRate(audio.mChannels, audio.mSampleRate);
            }
        } else if (type == kMediaAC3) {
            mAudioDescription =
                AC3Description(audio.mChannelLayout) + kCommaBlank + SampleRateText(audio.mSampleRate);
        } else if (type == kAudioMusic) {
            mAudioDescription = TCFString("MIDI") + ChannelsAndRate(audio.mChannels, audio.mSampleRate);
        } else {
            mAudioDescription = GetCodecNameFromFileInfoDescription(entry);
        }
        return;
    }
}
