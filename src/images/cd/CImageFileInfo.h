#pragma once

#include "core/types/TCFString.h"
#include "core/types/TFSSpec.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Text encodings of the texts kept in image descriptions.
constexpr CFStringEncoding kCFStringEncodingWindowsLatin1 = 0x0500;
constexpr CFStringEncoding kCFStringEncodingShiftJIS = 0x0A01;

// One track of a multi-track CD image. A plain record: zero-filled before use and copied member by member.
struct ImageFileTrackInfo {
    static constexpr uint8_t kModeAudio = 0;
    static constexpr uint8_t kModeUnknown = 255;
    // Control bits of a track.
    static constexpr uint8_t kFlagPreEmphasis = 0x01;
    static constexpr uint8_t kFlagCopyPermitted = 0x02;
    static constexpr uint8_t kFlagData = 0x04;
    static constexpr uint8_t kFlagFourChannel = 0x08;
    static constexpr uint8_t kFlagSerialCopy = 0x80;
    static constexpr uint8_t kFlagsUnknown = 6;
    // Byte order of the audio samples in the data file.
    static constexpr uint8_t kLittleEndian = 0;
    static constexpr uint8_t kBigEndian = 1;

    uint8_t mode = 0;  // 0 audio, 1 Mode 1, 2 Mode 2, 255 not yet known
    uint8_t flags = 0;
    uint8_t encoding = 0;
    bool hasPregapData = false;  // the pregap's sectors are stored in front of the track
    uint32_t sectorSize = 0;     // 2048, 2336, 2352 or 2448
    int64_t offset = 0;          // byte offset of the sector at index 1 in the data file
    uint32_t numSectors = 0;     // from index 1 to the end of the track
    int32_t pregapSize = 0;
    int32_t postgapSize = 0;
    std::array<char, 16> isrc{};  // 12 characters and a zero
    std::array<char, 256> title{};
    std::array<char, 256> performer{};
    std::array<char, 256> songwriter{};
};

// The description of a multi-track CD image (a cue sheet with its data file, or a Nero image): its tracks
// in disc order, the media catalog number, the raw CD-Text and the texts taken from it. Track number t is
// element t - 1; there are never more than 99 tracks.
class CImageFileInfo {
public:
    static constexpr int16_t kMaxTracks = 99;
    static constexpr int32_t kTextSize = 256;

    CImageFileInfo();
    CImageFileInfo(const CImageFileInfo& other);
    CImageFileInfo& operator=(const CImageFileInfo& other);
    virtual ~CImageFileInfo();

    virtual void Reset();
    virtual TFSSpec GetFSSpec() const { return fImageFile; }
    void SetFSSpec(const TFSSpec& file) { fImageFile = file; }

    // The track number of the n-th data or audio track, counting from 1 in disc order; 0 when there is none.
    virtual int16_t DataTrackIndexToTrackIndex(int16_t n) const;
    virtual int16_t AudioTrackIndexToTrackIndex(int16_t n) const;

    // Fills the texts, MCN and ISRCs from the CD-Text buffer.
    virtual void SetCDTextInfo();
    // A copy of the raw CD-Text that the caller owns (empty when there is none); `length` its size.
    virtual std::vector<uint8_t> GetCDTextBuffer(uint32_t& length) const;
    // Replaces the raw CD-Text; no bytes or a length of 0 leaves the description without CD-Text.
    virtual void SetCDTextBuffer(const uint8_t* bytes, int32_t length);
    bool HasCDText() const { return !fCDText.empty(); }

    virtual TCFString GetDescription() const { return fDescription; }
    void SetDescription(const TCFString& description) { fDescription = description; }
    virtual uint16_t NumTracks() const { return uint16_t(fNumDataTracks + fNumAudioTracks); }
    virtual uint16_t NumDataTracks() const { return fNumDataTracks; }
    virtual uint16_t NumAudioTracks() const { return fNumAudioTracks; }
    virtual uint32_t NumSectors() const { return fNumSectors; }
    void SetNumSectors(uint32_t sectors) { fNumSectors = sectors; }

    // Counted strings: a length byte and that many characters; at most 13 characters.
    virtual void GetMCN(unsigned char* out) const;
    virtual void SetMCN(const unsigned char* pstring);
    // The MCN as stored: at most 13 characters.
    void SetMCNText(const char* text, size_t length);
    const char* MCN() const { return fMCN.data(); }

    virtual void SetBinName(const TCFString& name) { fBinName = name; }
    virtual void SetCDTextFileName(const TCFString& name) { fCDTextFileName = name; }
    virtual TCFString GetCDTextFileName() const { return fCDTextFileName; }
    virtual TCFString GetBinName() const { return fBinName; }
    CFStringEncoding GetTextEncoding() const { return fTextEncoding; }
    void SetTextEncoding(CFStringEncoding encoding) { fTextEncoding = encoding; }

    // Per-track queries for track numbers 1 to NumTracks(); outside that range the defaults of an unknown
    // track (mode 255, flags 6, otherwise 0 or empty).
    virtual int32_t GetTrackInfo(int16_t t, ImageFileTrackInfo& out) const;  // 0 or -50
    virtual uint8_t GetTrackMode(int16_t t) const;
    virtual uint8_t GetTrackFlags(int16_t t) const;
    virtual bool GetCopyProhibited(int16_t t) const;
    virtual bool GetPreEmphasis(int16_t t) const;
    virtual uint8_t GetTrackEncoding(int16_t t) const;
    virtual int64_t GetTrackOffset(int16_t t) const;
    virtual uint32_t GetNumSectors(int16_t t) const;
    virtual uint32_t GetSectorSize(int16_t t) const;
    virtual bool HasPregapData(int16_t t) const;
    virtual int32_t GetPregapSize(int16_t t) const;
    virtual int32_t GetPostgapSize(int16_t t) const;
    virtual void GetISRC(int16_t t, unsigned char* out) const;  // a counted string of at most 12

    // Texts of the disc (t = 0) or of track t, decoded from the description's text encoding.
    virtual void GetTrackName(int16_t t, TCFString& out) const;
    virtual void GetArtist(int16_t t, TCFString& out) const;
    virtual void GetComposer(int16_t t, TCFString& out) const;

    // Inserts in front of track t, or appends when t is 0; the offset is recomputed from the neighbours.
    // A 100th track or an impossible position is ignored.
    void InsertTrack(int16_t t, const ImageFileTrackInfo& info);
    // Appends a track whose offset the caller has already fixed (the image readers).
    void AppendTrack(const ImageFileTrackInfo& info);
    // The record of track t to change in place; the caller keeps its mode.
    ImageFileTrackInfo& TrackAt(int16_t t);

    // The resources a Sound Designer II file of the image would carry; empty for none.
    virtual std::vector<uint8_t> GetResource(uint32_t type, int16_t id) const;
    // The type and id of each resource GetResource serves, in the order such a file lists them.
    std::vector<std::pair<uint32_t, int16_t>> GetResourceIDs() const;
    virtual std::vector<uint8_t> GetRegionList() const;
    virtual std::vector<uint8_t> GetMarkerList() const;

    // Fills `info` from a cue sheet, its data file or a Nero image; 0 or an error code, and an empty
    // description on failure.
    static int32_t InitWithFile(const TFSSpec& file, CImageFileInfo& info);
    static bool IsValidMultitrackFile(const TFSSpec& file, CImageFileInfo& info);

    // The disc texts as stored.
    std::array<char, kTextSize> fDiscTitle{};
    std::array<char, kTextSize> fDiscPerformer{};
    std::array<char, kTextSize> fDiscSongwriter{};

private:
    void DecodeText(const std::array<char, kTextSize>& bytes, TCFString& out) const;
    void DecodeText(int16_t t, const std::array<char, kTextSize>& disc,
                    std::array<char, kTextSize> ImageFileTrackInfo::*member, TCFString& out) const;
    const ImageFileTrackInfo* Track(int16_t t) const;
    template <class Value>
    Value Field(int16_t t, Value ImageFileTrackInfo::*member, Value unknown) const;

    TFSSpec fImageFile;
    uint16_t fNumDataTracks = 0;
    uint16_t fNumAudioTracks = 0;
    uint32_t fNumSectors = 0;
    std::array<char, 16> fMCN{};
    CFStringEncoding fTextEncoding = 0;
    TCFString fDescription;
    std::vector<ImageFileTrackInfo> fTracks;
    std::vector<uint8_t> fCDText;
    TCFString fBinName;
    TCFString fCDTextFileName;
};

// Text in the encodings that image descriptions keep. Decoding gives the empty string when the bytes are
// not valid in the encoding; encoding gives false when the text cannot be represented.
namespace ImageText {
TCFString Decode(std::string_view bytes, CFStringEncoding encoding);
bool Encode(const TCFString& text, CFStringEncoding encoding, std::string& bytes);
}  // namespace ImageText
