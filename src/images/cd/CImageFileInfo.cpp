/*
 * Keeps the description of a multi-track CD image in memory and answers queries about it, from
 * track layout and texts to Sound Designer II resources built on request. InitWithFile hands the
 * file to the cue reader and then, if needed, the Nero reader, which fill a description passed by
 * reference. Texts stay as zero-terminated bytes in one shared encoding, fTextEncoding, and are
 * decoded when a getter asks for them. Raw CD-Text must be set, and the tracks added, before
 * SetCDTextInfo can spread its texts over them. InsertTrack and AppendTrack keep the data and
 * audio counts in step with the track vector, which NumTracks and the list builders depend on.
 */
#include "images/cd/CImageFileInfo.h"

#include "audio/sources/CDTextGroup.h"
#include "core/LException.h"
#include "images/cd/UCueUtils.h"
#include "images/cd/UNeroUtils.h"
#include "platform/ByteStream.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

constexpr uint8_t kPackTitle = 0x80;
constexpr uint8_t kPackPerformer = 0x81;
constexpr uint8_t kPackSongwriter = 0x82;
constexpr uint8_t kPackComposer = 0x83;
constexpr uint8_t kPackCodes = 0x8E;  // UPC/EAN of the disc, ISRC of a track

constexpr size_t kMCNLength = 13;
constexpr size_t kISRCLength = 12;

constexpr uint32_t kTypeString = uint32_t(platform::FourCharCode("STR "));
constexpr uint32_t kTypeAlbumTitle = uint32_t(platform::FourCharCode("TAat"));
constexpr uint32_t kTypeAlbumID = uint32_t(platform::FourCharCode("TAid"));
constexpr uint32_t kTypeTrackItem = uint32_t(platform::FourCharCode("TAit"));
constexpr uint32_t kTypeRegionList = uint32_t(platform::FourCharCode("ddRL"));
constexpr uint32_t kTypeMarkerList = uint32_t(platform::FourCharCode("sdML"));
constexpr int16_t kSampleSizeID = 1000;
constexpr int16_t kSampleRateID = 1001;
constexpr int16_t kChannelsID = 1002;
// Equal to kSampleSizeID without a clash, because GetResource looks at the type before the id.
constexpr int16_t kListID = 1000;

// Version (2), a zero field (4) and the marker count (2), as GetMarkerList writes them.
constexpr int32_t kMarkerListHeader = 8;
// Twenty bytes of numbers, 2+2+4+4+2+2+4, followed by the 11 characters of kTrackStartName. A
// change to that name must change this size too, or the buffer no longer fits its markers.
constexpr int32_t kMarkerSize = 31;
// One 2-byte and four 4-byte fields: 2 + 4 * 4 = 18.
constexpr int32_t kRegionListHeader = 18;
// 24 bytes of numbers and padding, then the 32-byte name field.
constexpr int32_t kRegionSize = 56;
constexpr int32_t kRegionNameSize = 32;
// Two channels of 2-byte samples; dividing a byte offset by this gives a position in sample
// frames.
constexpr int32_t kAudioFrameBytes = 4;
constexpr uint32_t kAudioSectorSize = 2352;
constexpr const char kTrackStartName[] = "Track Start";

// Bounded by N, so a field filled to its last byte without a zero is still measured within the
// array.
template <size_t N>
size_t TextLength(const std::array<char, N>& text)
{
    return strnlen(text.data(), N);
}

// Copies at most `limit` bytes and a terminating zero.
template <size_t N>
void StoreText(std::array<char, N>& field, std::string_view bytes, size_t limit = N - 1)
{
    // Clearing first wipes the tail of a longer earlier text and supplies the terminating zero,
    // since the count below leaves at least one byte free.
    field.fill(0);
    const size_t count = std::min({bytes.size(), limit, N - 1});
    std::memcpy(field.data(), bytes.data(), count);
}

// UTF-8 of at most `limit` bytes that does not end inside a character.
std::string UTF8Prefix(const TCFString& text, size_t limit)
{
    std::string bytes = text.UTF8();
    if (bytes.size() <= limit)
        return bytes;
    size_t cut = limit;
    // UTF-8 continuation bytes have the form 10xxxxxx. With a limit of 255 and a three-byte
    // character at 254 to 256, byte 255 is a continuation, so the cut steps back to 254 and the
    // character is dropped whole.
    while (cut > 0 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80)
        --cut;
    bytes.resize(cut);
    return bytes;
}

// Builds a length byte followed by the characters, without a terminating zero. The limit must not
// exceed 255, or the length would not fit its byte.
std::vector<uint8_t> CountedString(const std::string& bytes, size_t limit)
{
    const size_t count = std::min(bytes.size(), limit);
    std::vector<uint8_t> out(count + 1);
    out[0] = uint8_t(count);
    std::memcpy(out.data() + 1, bytes.data(), count);
    return out;
}

// Writes the value in the byte order of the machine, unlike the big-endian marker list. memcpy
// allows offsets that are not aligned, such as 2 or 6; the caller must keep offset + sizeof(T)
// within the vector.
template <class T>
void StoreHost(std::vector<uint8_t>& bytes, size_t offset, T value)
{
    std::memcpy(bytes.data() + offset, &value, sizeof(T));
}

}  // namespace

namespace ImageText {

TCFString Decode(std::string_view bytes, CFStringEncoding encoding)
{
    if (encoding == kCFStringEncodingShiftJIS || encoding == kCFStringEncodingWindowsLatin1) {
        // Stateless: a character cut off at the end is an error, not something kept for more input.
        QStringDecoder decoder(encoding == kCFStringEncodingShiftJIS ? "Shift_JIS" : "windows-1252",
                               QStringConverter::Flag::Stateless);
        // A Qt build without a converter of this name gives the same empty result as undecodable
        // bytes.
        if (!decoder.isValid())
            return TCFString();
        QString text = decoder.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
        if (decoder.hasError() || text.contains(QChar::ReplacementCharacter))
            return TCFString();
        return TCFString(std::move(text));
    }
    return TCFString(std::string(bytes), encoding);
}

// Proves that the text survives by decoding the result and comparing. When that comparison fails,
// the output still holds the lossy bytes, so callers must replace or ignore it after a false.
bool Encode(const TCFString& text, CFStringEncoding encoding, std::string& bytes)
{
    bytes.clear();
    if (encoding == kCFStringEncodingShiftJIS || encoding == kCFStringEncodingWindowsLatin1) {
        QStringEncoder encoder(encoding == kCFStringEncodingShiftJIS ? "Shift_JIS" : "windows-1252");
        if (!encoder.isValid())
            return false;
        const QByteArray encoded = encoder.encode(text.Ref());
        if (encoder.hasError())
            return false;
        bytes.assign(encoded.constData(), size_t(encoded.size()));
        // The converters put a substitute in place of what they cannot map: refuse the round trip then.
        return Decode(bytes, encoding) == text;
    }
    bytes = text.Bytes(encoding);
    return TCFString(bytes, encoding) == text;
}

}  // namespace ImageText

CImageFileInfo::CImageFileInfo()
{
    // Inside a constructor the virtual call runs this class's Reset, even when a derived object is
    // being built.
    Reset();
}

CImageFileInfo::CImageFileInfo(const CImageFileInfo& other) = default;
CImageFileInfo& CImageFileInfo::operator=(const CImageFileInfo& other) = default;
CImageFileInfo::~CImageFileInfo() = default;

void CImageFileInfo::Reset()
{
    fImageFile = TFSSpec();
    fDescription = TCFString();
    fBinName = TCFString();
    fCDTextFileName = TCFString();
    fNumDataTracks = fNumAudioTracks = 0;
    fNumSectors = 0;
    fTextEncoding = kCFStringEncodingMacRoman;
    // Emptied together with the two counts above; leaving either behind would make NumTracks
    // disagree with the vector.
    fTracks.clear();
    fMCN.fill(0);
    fDiscTitle.fill(0);
    fDiscPerformer.fill(0);
    fDiscSongwriter.fill(0);
    fCDText.clear();
}

// Turns a track number from 1 up into an element, or null for 0, negative and too large numbers.
// The pointer is good until the track vector next changes.
const ImageFileTrackInfo* CImageFileInfo::Track(int16_t t) const
{
    return t >= 1 && t <= int16_t(fTracks.size()) ? &fTracks[size_t(t - 1)] : nullptr;
}

// Throws for a bad number instead of returning null, since a reference has no way to say "no
// track".
ImageFileTrackInfo& CImageFileInfo::TrackAt(int16_t t)
{
    if (t < 1 || t > int16_t(fTracks.size()))
        LException::Throw(kErrParam);
    return fTracks[size_t(t - 1)];
}

int16_t CImageFileInfo::DataTrackIndexToTrackIndex(int16_t n) const
{
    if (n < 1 || n > fNumDataTracks)
        return 0;
    // The countdown moves just on tracks that are not audio, because && skips --n for the others.
    // Unknown mode 255 counts as data here, matching how the tracks were counted when added.
    for (size_t i = 0; i < fTracks.size(); ++i)
        if (fTracks[i].mode != ImageFileTrackInfo::kModeAudio && --n == 0)
            return int16_t(i + 1);
    return 0;
}

int16_t CImageFileInfo::AudioTrackIndexToTrackIndex(int16_t n) const
{
    if (n < 1 || n > fNumAudioTracks)
        return 0;
    // With tracks data, audio, audio and n = 2, the second track lowers n to 1 and the third to 0,
    // so the answer is 3.
    for (size_t i = 0; i < fTracks.size(); ++i)
        if (fTracks[i].mode == ImageFileTrackInfo::kModeAudio && --n == 0)
            return int16_t(i + 1);
    return 0;
}

void CImageFileInfo::SetCDTextInfo()
{
    if (fCDText.empty())
        return;
    const CDTextGroup group(fCDText.data(), int32_t(fCDText.size()));
    // The CD-Text may name more tracks than the image has, or fewer; the smaller number keeps the
    // index into fTracks valid.
    const int16_t last = std::min<int16_t>(int16_t(NumTracks()), group.fNumTracks);
    for (int16_t t = 0; t <= last; ++t) {
        // The lambda below stores UTF-8, so the encoding that DecodeText later uses has to say the
        // same.
        fTextEncoding = kCFStringEncodingUTF8;
        // Step 0 stands for the disc, which has no track record; a null pointer sends its texts to
        // the disc fields.
        ImageFileTrackInfo* track = t == 0 ? nullptr : &fTracks[size_t(t - 1)];
        const auto store = [&](uint8_t pack, std::array<char, kTextSize>& disc,
                               std::array<char, kTextSize> ImageFileTrackInfo::*field) {
            const TCFString text = group.GetPackString(t, pack);
            // A missing text leaves the stored one alone, and the false result lets the caller try
            // another pack type.
            if (text.IsEmpty())
                return false;
            StoreText(track ? track->*field : disc, UTF8Prefix(text, kTextSize - 1));
            return true;
        };
        store(kPackTitle, fDiscTitle, &ImageFileTrackInfo::title);
        store(kPackPerformer, fDiscPerformer, &ImageFileTrackInfo::performer);
        // Songwriter and composer share one field, so the composer is a fallback for when no
        // songwriter is given.
        if (!store(kPackSongwriter, fDiscSongwriter, &ImageFileTrackInfo::songwriter))
            store(kPackComposer, fDiscSongwriter, &ImageFileTrackInfo::songwriter);
        const std::string code = group.GetPackString(t, kPackCodes).UTF8();
        if (code.empty())
            continue;
        if (track)
            StoreText(track->isrc, code, kISRCLength);
        else
            StoreText(fMCN, code, kMCNLength);
    }
}

std::vector<uint8_t> CImageFileInfo::GetCDTextBuffer(uint32_t& length) const
{
    length = uint32_t(fCDText.size());
    return fCDText;
}

// Replaces the raw bytes and nothing else: the decoded texts, MCN and ISRCs stay as they were
// until SetCDTextInfo runs.
void CImageFileInfo::SetCDTextBuffer(const uint8_t* bytes, int32_t length)
{
    fCDText.clear();
    if (bytes && length > 0)
        fCDText.assign(bytes, bytes + length);
}

// The caller's buffer needs room for 14 bytes: the length and up to 13 characters, with no
// terminating zero.
void CImageFileInfo::GetMCN(unsigned char* out) const
{
    const size_t count = std::min(TextLength(fMCN), kMCNLength);
    out[0] = uint8_t(count);
    std::memcpy(out + 1, fMCN.data(), count);
}

void CImageFileInfo::SetMCN(const unsigned char* pstring)
{
    SetMCNText(reinterpret_cast<const char*>(pstring + 1), pstring[0]);
}

void CImageFileInfo::SetMCNText(const char* text, size_t length)
{
    // Stops at a zero byte or at the given length, whichever comes first, so the source needs no
    // terminator.
    StoreText(fMCN, std::string_view(text, strnlen(text, length)), kMCNLength);
}

// On a bad number the record is left zeroed, and a zero mode reads as audio. Callers must
// therefore test the result before they look at the mode, as the list builders below do.
int32_t CImageFileInfo::GetTrackInfo(int16_t t, ImageFileTrackInfo& out) const
{
    out = ImageFileTrackInfo();
    const ImageFileTrackInfo* track = Track(t);
    if (!track)
        return kErrParam;
    out = *track;
    return kNoErr;
}

// Shared lookup of the single-value getters: reads the given member of track t, or returns the
// caller's default when there is no such track.
template <class Value>
Value CImageFileInfo::Field(int16_t t, Value ImageFileTrackInfo::*member, Value unknown) const
{
    const ImageFileTrackInfo* track = Track(t);
    return track ? track->*member : unknown;
}

uint8_t CImageFileInfo::GetTrackMode(int16_t t) const
{
    return Field(t, &ImageFileTrackInfo::mode, ImageFileTrackInfo::kModeUnknown);
}

uint8_t CImageFileInfo::GetTrackFlags(int16_t t) const
{
    return Field(t, &ImageFileTrackInfo::flags, ImageFileTrackInfo::kFlagsUnknown);
}

bool CImageFileInfo::GetCopyProhibited(int16_t t) const
{
    // The control bit grants permission, so the answer is inverted: flags 0x02 give false, flags 0
    // give true. A number without a track gives false.
    return Track(t) && !(GetTrackFlags(t) & ImageFileTrackInfo::kFlagCopyPermitted);
}

bool CImageFileInfo::GetPreEmphasis(int16_t t) const
{
    return Track(t) && (GetTrackFlags(t) & ImageFileTrackInfo::kFlagPreEmphasis);
}

uint8_t CImageFileInfo::GetTrackEncoding(int16_t t) const
{
    // The type is spelled out because the literal 0 is an int and would conflict with the member's
    // type in template deduction.
    return Field<uint8_t>(t, &ImageFileTrackInfo::encoding, 0);
}

int64_t CImageFileInfo::GetTrackOffset(int16_t t) const
{
    return Field<int64_t>(t, &ImageFileTrackInfo::offset, 0);
}

uint32_t CImageFileInfo::GetNumSectors(int16_t t) const
{
    return Field<uint32_t>(t, &ImageFileTrackInfo::numSectors, 0);
}

uint32_t CImageFileInfo::GetSectorSize(int16_t t) const
{
    return Field<uint32_t>(t, &ImageFileTrackInfo::sectorSize, 0);
}

bool CImageFileInfo::HasPregapData(int16_t t) const
{
    return Field(t, &ImageFileTrackInfo::hasPregapData, false);
}

int32_t CImageFileInfo::GetPregapSize(int16_t t) const
{
    return Field<int32_t>(t, &ImageFileTrackInfo::pregapSize, 0);
}

int32_t CImageFileInfo::GetPostgapSize(int16_t t) const
{
    return Field<int32_t>(t, &ImageFileTrackInfo::postgapSize, 0);
}

void CImageFileInfo::GetISRC(int16_t t, unsigned char* out) const
{
    // Set before the lookup so that an unknown track yields an empty counted string. The buffer
    // needs 13 bytes.
    out[0] = 0;
    if (const ImageFileTrackInfo* track = Track(t)) {
        const size_t count = std::min(TextLength(track->isrc), kISRCLength);
        out[0] = uint8_t(count);
        std::memcpy(out + 1, track->isrc.data(), count);
    }
}

// Tries the description's encoding, then one fallback. Empty bytes leave the output untouched, so
// callers clear it beforehand.
void CImageFileInfo::DecodeText(const std::array<char, kTextSize>& bytes, TCFString& out) const
{
    const std::string_view text(bytes.data(), TextLength(bytes));
    if (text.empty())
        return;
    out = ImageText::Decode(text, fTextEncoding);
    // An empty result means the bytes do not fit the encoding. The fallback is Windows Latin-1, or
    // Shift-JIS when Latin-1 was what just failed; if that fails too, the text stays empty.
    if (out.IsEmpty())
        out = ImageText::Decode(text, fTextEncoding == kCFStringEncodingWindowsLatin1
                                          ? kCFStringEncodingShiftJIS
                                          : kCFStringEncodingWindowsLatin1);
}

void CImageFileInfo::GetTrackName(int16_t t, TCFString& out) const
{
    out = TCFString();
    if (t == 0) {
        DecodeText(fDiscTitle, out);
        // A disc without a usable title takes the image's file name, minus its suffix.
        if (out.IsEmpty())
            out = fImageFile.GetName().RemoveSuffix();
    } else if (const ImageFileTrackInfo* track = Track(t)) {
        DecodeText(track->title, out);
        // An untitled third track becomes "3 Audio Track" or "3 Data Track". Numbers without a
        // track leave the name empty.
        if (out.IsEmpty())
            out = TCFString::CFPrintf("%d %s Track", t,
                                      track->mode != ImageFileTrackInfo::kModeAudio ? "Data" : "Audio");
    }
}

void CImageFileInfo::DecodeText(int16_t t, const std::array<char, kTextSize>& disc,
                                std::array<char, kTextSize> ImageFileTrackInfo::*member, TCFString& out) const
{
    // Needed because the decoding overload returns early on empty bytes, which would let an old
    // value of the caller's show through.
    out = TCFString();
    if (t == 0)
        DecodeText(disc, out);
    else if (const ImageFileTrackInfo* track = Track(t))
        DecodeText(track->*member, out);
}

void CImageFileInfo::GetArtist(int16_t t, TCFString& out) const
{
    DecodeText(t, fDiscPerformer, &ImageFileTrackInfo::performer, out);
}

void CImageFileInfo::GetComposer(int16_t t, TCFString& out) const
{
    DecodeText(t, fDiscSongwriter, &ImageFileTrackInfo::songwriter, out);
}

void CImageFileInfo::InsertTrack(int16_t t, const ImageFileTrackInfo& info)
{
    if (fTracks.size() >= size_t(kMaxTracks))
        return;
    // Position 0 to size: t = 1 goes to the front, and both t = 0 and t = size + 1 append.
    const int32_t p = t == 0 ? int32_t(fTracks.size()) : t - 1;
    if (p < 0 || p > int32_t(fTracks.size()))
        return;
    ImageFileTrackInfo track = info;
    // A pregap takes up space in the data file just when its sectors are stored there.
    const int64_t pregapSectors = track.hasPregapData ? track.pregapSize : 0;
    const int64_t pregapBytes = int64_t(track.sectorSize) * pregapSectors;
    if (p == 0) {
        // The offset points at index 1, behind the stored pregap: 150 sectors of 2352 bytes put
        // the first track at 352800.
        track.offset = pregapBytes;
    } else {
        const ImageFileTrackInfo& previous = fTracks[size_t(p - 1)];
        // The end of the previous track plus the new track's own pregap. The reference ends with
        // this block, before the insertion below may move the vector's elements.
        track.offset = previous.offset + int64_t(previous.sectorSize) * previous.numSectors + pregapBytes;
    }
    // Later tracks move by the whole space the new one occupies. With 1000 sectors, a stored
    // pregap of 150 and 2352 bytes a sector, that is 1150 * 2352 = 2704800 bytes.
    const int64_t shift = (int64_t(track.numSectors) + pregapSectors) * track.sectorSize;
    fTracks.insert(fTracks.begin() + p, track);
    if (track.mode != ImageFileTrackInfo::kModeAudio)
        ++fNumDataTracks;
    else
        ++fNumAudioTracks;
    fNumSectors += uint32_t(int64_t(track.numSectors) + pregapSectors);
    for (size_t i = size_t(p) + 1; i < fTracks.size(); ++i)
        fTracks[i].offset += shift;
}

// Leaves the disc's sector total and the other offsets alone, so the caller sets the total through
// SetNumSectors. A full list throws here, whereas InsertTrack ignores the track.
void CImageFileInfo::AppendTrack(const ImageFileTrackInfo& info)
{
    if (fTracks.size() >= size_t(kMaxTracks))
        LException::Throw(kErrParam);
    fTracks.push_back(info);
    if (info.mode != ImageFileTrackInfo::kModeAudio)
        ++fNumDataTracks;
    else
        ++fNumAudioTracks;
}

// Builds the requested resource afresh from the current description, so later changes to tracks or
// texts show up in the next call. An unlisted type or id gives an empty vector.
std::vector<uint8_t> CImageFileInfo::GetResource(uint32_t type, int16_t id) const
{
    if (type == kTypeString) {
        const char* number = id == kSampleSizeID   ? "2"
                             : id == kSampleRateID ? "44100"
                             : id == kChannelsID   ? "2"
                                                   : nullptr;
        // Numbers are served as text: "44100" becomes a byte of 5 and its five digits.
        return number ? CountedString(number, 255) : std::vector<uint8_t>();
    }
    if (type == kTypeAlbumTitle && id == 0) {
        TCFString name;
        GetTrackName(0, name);
        std::string bytes;
        // A name that Mac Roman cannot hold is written as UTF-8 instead, replacing whatever Encode
        // left in the buffer.
        if (!ImageText::Encode(name, kCFStringEncodingMacRoman, bytes))
            bytes = name.UTF8();
        return CountedString(bytes, 255);
    }
    if (type == kTypeAlbumID && id == 0)
        return std::vector<uint8_t>(14, 0);
    if (type == kTypeTrackItem && id >= 1 && id <= int16_t(NumTracks())) {
        std::vector<uint8_t> item(16, 0);
        item[1] = 1;
        return item;
    }
    if (type == kTypeRegionList && id == kListID)
        return GetRegionList();
    if (type == kTypeMarkerList && id == kListID)
        return GetMarkerList();
    return {};
}

// Must stay in step with the cases in GetResource: an id listed here but not handled there would
// yield an empty resource.
std::vector<std::pair<uint32_t, int16_t>> CImageFileInfo::GetResourceIDs() const
{
    std::vector<std::pair<uint32_t, int16_t>> ids = {{kTypeString, kSampleSizeID},
                                                     {kTypeString, kSampleRateID},
                                                     {kTypeString, kChannelsID},
                                                     {kTypeAlbumTitle, 0},
                                                     {kTypeAlbumID, 0}};
    for (int16_t t = 1; t <= int16_t(NumTracks()); ++t)
        ids.emplace_back(kTypeTrackItem, t);
    ids.emplace_back(kTypeRegionList, kListID);
    ids.emplace_back(kTypeMarkerList, kListID);
    return ids;
}

std::vector<uint8_t> CImageFileInfo::GetMarkerList() const
{
    // Sized for the full audio count. Tracks skipped below leave zero bytes at the end, and the
    // count in the header tells how many markers are real.
    std::vector<uint8_t> list(size_t(kMarkerListHeader + kMarkerSize * fNumAudioTracks), 0);
    platform::BigEndianWriter out{std::span<uint8_t>(list)};
    out.U16(1);
    out.U32(0);
    out.U16(0);  // the count, filled in below
    uint16_t written = 0;
    // The second condition stops the writing once the buffer's room for markers is used up.
    for (int16_t t = 1; t <= int16_t(NumTracks()) && written < fNumAudioTracks; ++t) {
        ImageFileTrackInfo track;
        if (GetTrackInfo(t, track) != kNoErr || track.mode != ImageFileTrackInfo::kModeAudio ||
            track.sectorSize < kAudioSectorSize)
            continue;
        ++written;
        out.U16(1);
        out.U16(1);
        // Position of index 1 in sample frames: a byte offset of 352800 gives 352800 / 4 = 88200.
        out.U32(uint32_t(track.offset / kAudioFrameBytes));
        out.U32(0);
        out.U16(0x5F6E);
        out.U16(written);
        out.U32(uint32_t(std::strlen(kTrackStartName)));
        for (const char c : std::string_view(kTrackStartName))
            out.U8(uint8_t(c));
    }
    // Patches the count, high byte first, behind the 2-byte and 4-byte header fields, now that the
    // skipped tracks are known.
    list[6] = uint8_t(written >> 8);
    list[7] = uint8_t(written);
    return list;
}

std::vector<uint8_t> CImageFileInfo::GetRegionList() const
{
    std::vector<uint8_t> list(size_t(kRegionListHeader + kRegionSize * fNumAudioTracks), 0);
    StoreHost<uint16_t>(list, 0, 1);
    StoreHost<uint32_t>(list, 2, 12);
    StoreHost<uint32_t>(list, 6, kRegionSize);
    StoreHost<uint32_t>(list, 10, 0);
    StoreHost<uint32_t>(list, 14, uint32_t(NumTracks()) + 1);
    size_t at = kRegionListHeader;
    // Advancing "at" just for written regions leaves no gaps between them, and the size test keeps
    // a region from starting beyond the buffer.
    for (int16_t t = 1; t <= int16_t(NumTracks()) && at < list.size(); ++t) {
        ImageFileTrackInfo track;
        if (GetTrackInfo(t, track) != kNoErr || track.mode != ImageFileTrackInfo::kModeAudio ||
            track.sectorSize < kAudioSectorSize)
            continue;
        const int64_t pregap = track.hasPregapData ? int64_t(track.pregapSize) * kAudioSectorSize : 0;
        // A region begins at the stored pregap, not at index 1. For a track at offset 352800 with
        // 150 pregap sectors the start is 0; with 1000 sectors its end below is (352800 + 2352000)
        // / 4 = 676200.
        const uint32_t start = uint32_t((track.offset - pregap) / kAudioFrameBytes);
        StoreHost<uint32_t>(list, at, uint32_t(t));
        StoreHost<uint32_t>(list, at + 4, start);
        StoreHost<uint32_t>(
            list, at + 8,
            uint32_t((track.offset + int64_t(track.numSectors) * kAudioSectorSize) / kAudioFrameBytes));
        StoreHost<uint32_t>(list, at + 12, start);
        TCFString name;
        GetTrackName(t, name);
        std::string bytes;
        if (!ImageText::Encode(name, kCFStringEncodingMacRoman, bytes))
            bytes = name.UTF8();
        // At most 31 characters, so that with the length byte the name fits its 32 bytes and does
        // not run into the next region.
        const std::vector<uint8_t> counted = CountedString(bytes, kRegionNameSize - 1);
        std::memcpy(list.data() + at + 24, counted.data(), counted.size());
        at += kRegionSize;
    }
    return list;
}

int32_t CImageFileInfo::InitWithFile(const TFSSpec& file, CImageFileInfo& info)
{
    // The reading finds the sheet or data file's partner itself, and answers kErrParam for a file that is
    // neither: a check before it would look for the partner twice.
    int32_t result = UCueUtils::InitWithFile(file, info, nullptr, nullptr);
    if (result == kNoErr)
        return kNoErr;
    if (UNeroUtils::IsValidNeroSpec(file)) {
        // From here on the Nero reader's error replaces the cue reader's; a file that is not a
        // Nero image keeps the cue reader's error.
        result = UNeroUtils::InitWithFile(file, info);
        if (result == kNoErr)
            return kNoErr;
    }
    // Drops anything a failed reader may have put in, so that the caller gets an empty description
    // with the error.
    info.Reset();
    return result;
}

// Performs the full reading rather than a quick test: the description passed in is overwritten,
// filled on success and emptied on failure.
bool CImageFileInfo::IsValidMultitrackFile(const TFSSpec& file, CImageFileInfo& info)
{
    return InitWithFile(file, info) == kNoErr;
}
