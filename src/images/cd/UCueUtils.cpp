/*
 * Reads cue sheets into a CImageFileInfo, writes them from one, and finds the data file that
 * belongs to a sheet or the sheet that belongs to a data file. InitWithFile settles the pair, then
 * the sheet's text goes line by line through NextLine to CueReader, whose HandleLine fills one
 * track record with the public line parsers. A record is closed when the next TRACK line or the
 * end of the text comes, since its place in the data file depends on the track before it; track
 * lengths are worked out last. MakeCueSheet goes the other way and reads its own text back before
 * it accepts it.
 */
#include "images/cd/UCueUtils.h"

#include "core/Failure.h"
#include "core/LException.h"
#include "core/Log.h"
#include "platform/Files.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace {

// The order is the order of the search beside a sheet. The entries must be lower-case, as
// HasExtension lowers only the name it compares.
constexpr std::array kBinExtensions = {".bin", ".img", ".wav"};
constexpr const char* kCueExtension = ".cue";
constexpr const char* kCDTextExtension = ".cdt";
// Two seconds at 75 sectors each.
constexpr int32_t kStandardPregap = 150;
constexpr int32_t kSectorsPerMinute = 4500;
constexpr int32_t kSectorsPerSecond = 75;

// `sectorSize` is the number of bytes that one sector of the track takes up in the data file.
struct ModeWord {
    const char* word;
    uint8_t mode;
    uint32_t sectorSize;
};
constexpr std::array kModeWords = {
    ModeWord{"MODE1/2048", 1, 2048}, ModeWord{"MODE1/2352", 1, 2352}, ModeWord{"MODE2/2336", 2, 2336},
    ModeWord{"MODE2/2352", 2, 2352}, ModeWord{"CDI/2336", 2, 2336},   ModeWord{"CDI/2352", 2, 2352},
    ModeWord{"CDG", 2, 2448},        ModeWord{"AUDIO", 0, 2352},
};
// The place of a word is its type code, so the order must agree with the kFile constants of
// UCueUtils.
constexpr std::array kFileTypes = {"BINARY", "MOTOROLA", "WAVE", "MP3", "AIFF"};

// A word of a cue sheet and what it stands for.
template <class Value>
struct Named {
    const char* word;
    Value value;
};
// FLAGS lines add these bits together; words not listed here are passed over.
constexpr std::array<Named<uint8_t>, 5> kFlagWords = {{
    {"PRE", ImageFileTrackInfo::kFlagPreEmphasis},
    {"DCP", ImageFileTrackInfo::kFlagCopyPermitted},
    {"DATA", ImageFileTrackInfo::kFlagData},
    {"4CH", ImageFileTrackInfo::kFlagFourChannel},
    {"SCMS", ImageFileTrackInfo::kFlagSerialCopy},
}};

// kUnknown has no entry in the keyword table, so its length is 0. The space in each entry keeps a
// longer word such as FILENAME from passing for FILE.
enum class Keyword {
    kTrack,
    kFile,
    kIndex,
    kPregap,
    kPostgap,
    kFlags,
    kTitle,
    kPerformer,
    kSongwriter,
    kCatalog,
    kISRC,
    kRem,
    kCDTextFile,
    kUnknown
};
// Each keyword with the one space that follows it.
constexpr std::array<Named<Keyword>, 13> kKeywords = {{
    {"TRACK ", Keyword::kTrack},
    {"FILE ", Keyword::kFile},
    {"INDEX ", Keyword::kIndex},
    {"PREGAP ", Keyword::kPregap},
    {"POSTGAP ", Keyword::kPostgap},
    {"FLAGS ", Keyword::kFlags},
    {"TITLE ", Keyword::kTitle},
    {"PERFORMER ", Keyword::kPerformer},
    {"SONGWRITER ", Keyword::kSongwriter},
    {"CATALOG ", Keyword::kCatalog},
    {"ISRC ", Keyword::kISRC},
    {"REM ", Keyword::kRem},
    {"CDTEXTFILE ", Keyword::kCDTextFile},
}};

// The terminating zero counts as a blank too, so a word at the very end of a line needs no test of
// its own. The cast matters where char is signed: without it the bytes from 0x80 up, as in
// Shift-JIS names, would be negative and pass for blanks.
bool IsBlank(char c)
{
    return static_cast<unsigned char>(c) <= 32;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// ASCII letters only, so the result does not depend on the locale and other bytes stay as they
// are.
char Upper(char c)
{
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

bool StartsWithNoCase(const char* text, const char* prefix)
{
    // A text shorter than the prefix fails at its terminating zero, so nothing behind it is read.
    for (; *prefix; ++text, ++prefix)
        if (Upper(*text) != Upper(*prefix))
            return false;
    return true;
}

// The length includes the space after the keyword.
size_t KeywordLength(Keyword keyword)
{
    for (const Named<Keyword>& name : kKeywords)
        if (name.value == keyword)
            return std::strlen(name.word);
    return 0;
}

Keyword KeywordOf(const char* line)
{
    for (const Named<Keyword>& name : kKeywords)
        if (StartsWithNoCase(line, name.word))
            return name.value;
    return Keyword::kUnknown;
}

const char* SkipBlanks(const char* p)
{
    while (*p && IsBlank(*p))
        ++p;
    return p;
}

// The value after the keyword: quoted up to a quote followed by a blank or the end, else one word. `end`
// points past it (past the closing quote).
int32_t ValueAfterKeyword(const char* line, Keyword keyword, std::string& value, const char** end = nullptr)
{
    // Skips the keyword without looking at it, so the caller must have matched it with KeywordOf
    // before.
    const char* p = SkipBlanks(line + KeywordLength(keyword));
    const char* start = p;
    const char* stop = nullptr;
    const char* after = nullptr;
    if (*p == '"') {
        start = ++p;
        // A quote inside the text does not end it unless a blank follows: "12"Mix" gives 12"Mix.
        // At the end of the line the terminating zero serves as that blank.
        for (; *p; ++p)
            if (*p == '"' && IsBlank(p[1])) {
                stop = p;
                after = p + 1;
                break;
            }
        if (!stop)
            return kErrParam;  // no closing quote
    } else {
        while (*p && !IsBlank(*p))
            ++p;
        stop = after = p;
    }
    // An empty value is refused, quoted or not.
    if (stop == start)
        return kErrParam;
    value.assign(start, stop);
    if (end)
        *end = after;
    return kNoErr;
}

// A name from the sheet stays a plain name in the sheet's folder: only its last component counts, and
// names that lead out of the folder are refused.
int32_t LastComponent(std::string& name)
{
    // Both separators count, so a Windows path such as C:\rips\disc.bin gives disc.bin. A name
    // that ends in a separator leaves nothing and is refused below.
    const size_t slash = name.find_last_of("\\/");
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    if (name.empty() || name == "." || name == "..")
        return kErrParam;
    return kNoErr;
}

// `out` must have room for maxLength + 1 bytes. Longer values are cut without an error, and a
// negative maxLength counts as 0.
void CopyOut(const std::string& value, char* out, int32_t maxLength)
{
    const size_t count = std::min(value.size(), size_t(std::max(maxLength, 0)));
    std::memcpy(out, value.data(), count);
    out[count] = 0;
}

// One or two digits followed by a blank; `p` moves past them.
int32_t SmallNumber(const char*& p, int16_t& number)
{
    p = SkipBlanks(p);
    if (!IsDigit(p[0]))
        return kErrParam;
    int32_t value = p[0] - '0';
    int32_t digits = 1;
    if (IsDigit(p[1])) {
        value = value * 10 + (p[1] - '0');
        digits = 2;
    }
    // A third digit is refused here, as it is no blank. `p` moves past the digits only on success.
    if (!IsBlank(p[digits]))
        return kErrParam;
    number = int16_t(value);
    p += digits;
    return kNoErr;
}

TCFString NameWithExtension(const TCFString& name, const char* extension)
{
    return name.RemoveSuffix() + TCFString(extension, kCFStringEncodingUTF8);
}

// The extension must be given in lower case; the name may have any.
bool HasExtension(const TCFString& name, const char* extension)
{
    const TCFString suffix(extension, kCFStringEncodingUTF8);
    return name.Length() >= suffix.Length() &&
           name.Substring(name.Length() - suffix.Length(), suffix.Length()).Lowercase() == suffix;
}

TFSSpec Sibling(const TFSSpec& spec, const TCFString& name)
{
    TFSSpec sibling = spec;
    sibling.SetName(name);
    return sibling;
}

// An empty file also gives 0, so only `error` tells it from a failure. A folder gives
// kErrNotAFile.
int64_t FileLength(const TFSSpec& spec, int32_t& error)
{
    platform::ItemInfo item;
    error = platform::GetItemInfo(spec.GetPOSIXPath(), item);
    if (error == kNoErr && item.kind != platform::ItemKind::kFile)
        error = kErrNotAFile;
    return error == kNoErr ? item.size : 0;
}

bool IsExistingFile(const TFSSpec& spec)
{
    int32_t error = kNoErr;
    FileLength(spec, error);
    return error == kNoErr;
}

// The reader's state over one sheet.
class CueReader {
public:
    // `info` is borrowed and must outlive the reader. It must hold no tracks yet, because
    // CloseTrack finds the previous track by the number of tracks this reader has closed.
    CueReader(CImageFileInfo& info, int64_t dataLength) : fInfo(info), fDataLength(dataLength)
    {
        NewRecord(0);
    }

    int32_t Parse(std::string_view text);

private:
    void NewRecord(uint8_t encoding);
    int32_t HandleLine(const char* line);
    int32_t CloseTrack();
    int32_t Finish();

    CImageFileInfo& fInfo;
    int64_t fDataLength = 0;
    // The track being read. Lines in front of the first TRACK also write here, but NewRecord then
    // replaces the record, so a TITLE for the whole disc is checked for its form and dropped.
    ImageFileTrackInfo fRecord;
    // -1 means that the current track has had no such INDEX line; 0 is a real position.
    int32_t fIndex0 = -1;
    int32_t fIndex1 = -1;
    bool fTrackOpen = false;
    // Unlike fTrackOpen this stays set once a track has begun, which is how a later FILE line is
    // recognised.
    bool fTrackSeen = false;
    // The byte order of the FILE line, handed to each new track as its encoding.
    uint8_t fFileType = UCueUtils::kFileBinary;
    // The index positions of the closed tracks.
    std::vector<std::pair<int32_t, int32_t>> fIndexes;
};

void CueReader::NewRecord(uint8_t encoding)
{
    fRecord = ImageFileTrackInfo();
    fRecord.mode = ImageFileTrackInfo::kModeUnknown;
    fRecord.flags = ImageFileTrackInfo::kFlagsUnknown;
    fRecord.encoding = encoding;
    fIndex0 = fIndex1 = -1;
}

// Stops at the first line that fails, with the tracks closed so far left in fInfo. The size of the
// text must fit an int32_t.
int32_t CueReader::Parse(std::string_view text)
{
    std::array<char, UCueUtils::kLineSize> line{};
    int32_t position = 0;
    while (true) {
        const int32_t length = UCueUtils::NextLine(text.data(), position, int32_t(text.size()), line.data());
        if (length < 0)
            return length;
        if (length == 0)
            break;
        if (const int32_t error = HandleLine(line.data()))
            return error;
    }
    // No TRACK line follows the last track, so it is closed here, before Finish works out the
    // lengths.
    if (fTrackOpen)
        if (const int32_t error = CloseTrack())
            return error;
    return Finish();
}

int32_t CueReader::HandleLine(const char* line)
{
    std::string value;
    switch (KeywordOf(line)) {
    case Keyword::kTrack: {
        // The track before is closed first, while its record and index positions are still there;
        // NewRecord wipes them.
        if (fTrackOpen)
            if (const int32_t error = CloseTrack())
                return error;
        // fIndexes has one entry for each closed track, so this stops the sheet before it goes
        // beyond the track limit.
        if (fIndexes.size() >= size_t(CImageFileInfo::kMaxTracks))
            return kErrParam;
        NewRecord(fFileType);
        int16_t number = 0;
        if (const int32_t error =
                UCueUtils::TrackInfoFromLine(line, number, fRecord.mode, fRecord.sectorSize))
            return error;
        // Set by the mode at once and again in CloseTrack, since a FLAGS line in between can add
        // the data bit to an audio track.
        if (fRecord.mode != ImageFileTrackInfo::kModeAudio)
            fRecord.flags |= ImageFileTrackInfo::kFlagData;
        else
            fRecord.flags &= uint8_t(~ImageFileTrackInfo::kFlagData);
        fTrackOpen = fTrackSeen = true;
        return kNoErr;
    }
    case Keyword::kFile: {
        // One data file holds every track, so a FILE line after the first track would start a
        // second one and is refused.
        if (fTrackSeen)
            return kErrParam;
        std::array<char, 256> name{};
        uint8_t type = 0;
        if (const int32_t error = UCueUtils::FileInfoFromLine(line, name.data(), 255, type))
            return error;
        // WAVE, MP3 and AIFF come after MOTOROLA in the type table; only the two raw types are
        // read.
        if (type > UCueUtils::kFileMotorola)
            return kErrParam;
        fFileType = type;
        return kNoErr;
    }
    case Keyword::kIndex: {
        int16_t number = 0;
        int32_t sector = 0;
        if (const int32_t error = UCueUtils::IndexInfoFromLine(line, number, sector))
            return error;
        // Indexes from 2 up are checked for their form and otherwise ignored. A repeated INDEX 00
        // or 01 replaces the earlier one.
        if (number == 0)
            fIndex0 = sector;
        else if (number == 1)
            fIndex1 = sector;
        return kNoErr;
    }
    case Keyword::kPregap: return UCueUtils::MSFInfoFromLine(line, fRecord.pregapSize);
    case Keyword::kPostgap: return UCueUtils::MSFInfoFromLine(line, fRecord.postgapSize);
    case Keyword::kFlags: return UCueUtils::FlagsInfoFromLine(line, fRecord.flags);
    case Keyword::kTitle: return UCueUtils::TextInfoFromLine(line, fRecord.title.data(), 255);
    case Keyword::kPerformer: return UCueUtils::TextInfoFromLine(line, fRecord.performer.data(), 255);
    case Keyword::kSongwriter: return UCueUtils::TextInfoFromLine(line, fRecord.songwriter.data(), 255);
    case Keyword::kISRC: return UCueUtils::TextInfoFromLine(line, fRecord.isrc.data(), 12);
    case Keyword::kCatalog: {
        // Room for the 13 characters and the closing zero; a longer number is cut.
        std::array<char, 16> mcn{};
        if (const int32_t error = UCueUtils::TextInfoFromLine(line, mcn.data(), 13))
            return error;
        fInfo.SetMCNText(mcn.data(), 13);
        return kNoErr;
    }
    case Keyword::kRem: return kNoErr;
    case Keyword::kCDTextFile: {
        std::array<char, 256> name{};
        if (const int32_t error = UCueUtils::CDTextFileInfoFromLine(line, name.data(), 255))
            return error;
        // An empty result is taken as a failed decoding. EncodeName tries the encodings in the
        // same order when it writes.
        TCFString decoded = ImageText::Decode(name.data(), kCFStringEncodingShiftJIS);
        if (decoded.IsEmpty())
            decoded = ImageText::Decode(name.data(), kCFStringEncodingWindowsLatin1);
        if (decoded.IsEmpty())
            decoded = TCFString(name.data(), kCFStringEncodingUTF8);
        fInfo.SetCDTextFileName(decoded);
        return kNoErr;
    }
    case Keyword::kUnknown: break;
    }
    return kErrParam;
}

// Settles where the open track begins in the data file and which sectors before it are its pregap.
// The record gets its offset here; its length must wait for the next track's beginning and is
// filled in by Finish.
int32_t CueReader::CloseTrack()
{
    fTrackOpen = false;
    const bool first = fIndexes.empty();
    // Used only before AppendTrack below, so it does not matter whether appending moves the
    // records.
    ImageFileTrackInfo* previous = first ? nullptr : &fInfo.TrackAt(int16_t(fIndexes.size()));
    const int32_t previousIndex1 = first ? 0 : fIndexes.back().second;
    // Without an INDEX 00 the track has no gap in the data file and i0 equals i1.
    int32_t i0 = fIndex0 < 0 ? fIndex1 : fIndex0;
    const int32_t i1 = fIndex1;
    // INDEX 01 is required, and positions may not run backwards, neither within the track nor
    // against the INDEX 01 of the track before.
    if (i1 < 0 || i1 < i0 || i0 < previousIndex1)
        return kErrParam;
    const bool isAudio = fRecord.mode == ImageFileTrackInfo::kModeAudio;
    // A gap told by the indexes lies in the data file and replaces the value of a PREGAP line:
    // 1000 and 1150 give a pregap of 150 sectors.
    if (i0 < i1) {
        fRecord.pregapSize = i1 - i0;
        fRecord.hasPregapData = true;
    }
    // With i0 moved up to i1, sectors between the two indexes are left to the track before, and
    // the pregap of 150 sectors is one that the data file does not hold.
    const auto standardGap = [&] {
        i0 = i1;
        fRecord.pregapSize = kStandardPregap;
        fRecord.hasPregapData = false;
    };
    // The first track gets the standard gap whatever its indexes say. With INDEX 01 at sector 150
    // its data begins 150 sectors into the file, and those sectors belong to no track.
    if (first) {
        standardGap();
    } else if (previous->mode == fRecord.mode) {
        // Between two audio tracks the gap stays as the sheet gives it. Between two data tracks of
        // one mode the last 150 sectors before INDEX 01 become the pregap, even when the sheet
        // names no INDEX 00.
        if (!isAudio) {
            i0 = i1 - kStandardPregap;
            fRecord.pregapSize = kStandardPregap;
            fRecord.hasPregapData = true;
            // The previous track would end before it began.
            if (i0 < previousIndex1)
                return kErrParam;
        }
    } else {
        // A data track in front of an audio track gets a postgap of at least 150 sectors; a longer
        // one from the sheet is kept.
        if (previous->mode != ImageFileTrackInfo::kModeAudio && isAudio &&
            previous->postgapSize < kStandardPregap)
            previous->postgapSize = kStandardPregap;
        // At a change of mode only a pregap of exactly 150 sectors is kept, whether from the
        // indexes or from a PREGAP line.
        if (fRecord.pregapSize != kStandardPregap)
            standardGap();
    }
    if (!isAudio)
        fRecord.flags |= ImageFileTrackInfo::kFlagData;
    else
        fRecord.flags &= uint8_t(~ImageFileTrackInfo::kFlagData);
    // The previous track's part is measured in its own sector size and the gap in this track's
    // size, as the two may differ. A MODE1/2048 track at 0, followed by audio with indexes 1000
    // and 1150, puts the audio at 2048 * 1000 + 2352 * 150 = 2400800.
    if (first)
        fRecord.offset = int64_t(i1) * fRecord.sectorSize;
    else
        fRecord.offset = previous->offset + int64_t(previous->sectorSize) * (i0 - previousIndex1) +
                         int64_t(fRecord.hasPregapData ? i1 - i0 : 0) * fRecord.sectorSize;
    // An offset equal to the length is accepted: the track is then empty.
    if (fRecord.offset > fDataLength)
        return kErrParam;
    fInfo.AppendTrack(fRecord);
    // Must go along with AppendTrack, so that entry n - 1 always belongs to track n.
    fIndexes.emplace_back(i0, i1);
    fInfo.SetNumSectors(uint32_t(i1));
    return kNoErr;
}

// Runs once, after the last track is closed, as each length needs the beginning of the track
// behind it. A sheet without tracks is refused.
int32_t CueReader::Finish()
{
    const int16_t count = int16_t(fIndexes.size());
    if (count == 0)
        return kErrParam;
    for (int16_t t = 1; t <= count; ++t) {
        ImageFileTrackInfo& track = fInfo.TrackAt(t);
        // A track ends where the next one's gap begins: with its INDEX 01 at 0 and the next INDEX
        // 00 at 1000 it has 1000 sectors. The last track takes the rest of the file, and a partial
        // sector at the end is not counted.
        const int64_t sectors = t < count
                                    ? int64_t(fIndexes[size_t(t)].first) - fIndexes[size_t(t - 1)].second
                                    : (fDataLength - track.offset) / track.sectorSize;
        // The second test keeps the sum of a track's position and length within 32 bits, which the
        // total below relies on.
        if (sectors < 0 || sectors > int64_t(UINT32_MAX) - fIndexes[size_t(t - 1)].second)
            return kErrParam;
        track.numSectors = uint32_t(sectors);
        // Cleared only now because CloseTrack needed the flag to work out the offset.
        if (track.mode != ImageFileTrackInfo::kModeAudio)
            track.hasPregapData = false;
    }
    // The last track's position and length together: 1150 and 500 give 1650 sectors.
    fInfo.SetNumSectors(uint32_t(fIndexes.back().second) + fInfo.GetNumSectors(count));
    return kNoErr;
}

int32_t WriteBytes(const std::string& path, std::span<const uint8_t> bytes)
{
    return platform::WriteFileAtomically(path, bytes);
}

// Each name gets the first encoding that can express it within 255 bytes, the longest name the
// line parsers hand out whole.
std::string EncodeName(const TCFString& name)
{
    std::string bytes;
    for (const CFStringEncoding encoding :
         {kCFStringEncodingShiftJIS, kCFStringEncodingWindowsLatin1, kCFStringEncodingUTF8})
        if (ImageText::Encode(name, encoding, bytes) && bytes.size() <= 255)
            return bytes;
    LException::Throw(kErrBadName, TCFString("The name ") + QuotedName(name) +
                                       TCFString(" cannot be written into a cue sheet: it needs more than "
                                                 "255 bytes in each encoding a cue sheet takes."));
}

// Null when no word tells this pair of mode and sector size; MakeCueSheet then refuses the track.
const char* ModeWordFor(uint8_t mode, uint32_t sectorSize)
{
    // The CD-i forms are read but never written: the MODE2 words say the same.
    for (const ModeWord& word : kModeWords)
        if (word.mode == mode && word.sectorSize == sectorSize && std::strncmp(word.word, "CDI", 3) != 0)
            return word.word;
    return nullptr;
}

// Throws for a position that the three two-digit fields cannot tell, so no such time gets into a
// sheet.
std::string Time(int32_t sector)
{
    char text[16] = {};
    if (UCueUtils::LBAToMSFString(sector, text) != kNoErr)
        LException::Throw(kErrParam);
    return text;
}

}  // namespace

bool UCueUtils::IsValidCueName(const TCFString& name)
{
    return HasExtension(name, kCueExtension);
}

bool UCueUtils::IsValidBinName(const TCFString& name)
{
    return std::any_of(kBinExtensions.begin(), kBinExtensions.end(),
                       [&](const char* extension) { return HasExtension(name, extension); });
}

namespace {

// The data file that the sheet's FILE line names, when that is a file beside the sheet: a sheet of
// 2048-byte sectors usually names an image of its own name ("disc.iso"), which no data-file extension
// finds. A name that would reach another folder finds nothing.
bool NamedDataFile(const TFSSpec& cue, TFSSpec& bin)
{
    int32_t error = kNoErr;
    const int64_t length = FileLength(cue, error);
    std::vector<uint8_t> text;
    // The size is tested before the read, to keep a huge file out of memory, and again after it,
    // as the file may have changed in between.
    if (error || length > UCueUtils::kMaxCueFileSize || platform::ReadFile(cue.GetPOSIXPath(), text) ||
        int64_t(text.size()) > UCueUtils::kMaxCueFileSize)
        return false;
    const char* begin = reinterpret_cast<const char*>(text.data());
    std::array<char, UCueUtils::kLineSize> line{};
    int32_t position = 0;
    // The first FILE line decides: whatever comes of it, the lines after it are not tried.
    while (UCueUtils::NextLine(begin, position, int32_t(text.size()), line.data()) > 0) {
        std::array<char, 256> name{};
        uint8_t type = 0;
        if (KeywordOf(line.data()) != Keyword::kFile)
            continue;
        std::string value;
        if (ValueAfterKeyword(line.data(), Keyword::kFile, value) != kNoErr)
            return false;
        std::string plain = value;
        // A name with a folder in it is turned down instead of being reduced to its last part, so
        // the caller goes on to the search by extension.
        if (LastComponent(plain) != kNoErr || plain != value ||
            UCueUtils::FileInfoFromLine(line.data(), name.data(), 255, type) != kNoErr)
            return false;
        const TFSSpec candidate = Sibling(cue, TCFString(plain.c_str(), kCFStringEncodingUTF8));
        // A sheet that names itself would have its own text taken for disc data.
        if (candidate.GetName().IsEmpty() || candidate.GetName() == cue.GetName() ||
            !IsExistingFile(candidate))
            return false;
        bin = candidate;
        return true;
    }
    return false;
}

}  // namespace

// The FILE line is asked first, then the sheet's own name with each data extension. `bin` is left
// alone on failure.
int32_t UCueUtils::CueSpecToBinSpec(const TFSSpec& cue, TFSSpec& bin, bool mustExist)
{
    if (!IsValidCueName(cue.GetName()))
        return kErrFileNotFound;
    if (NamedDataFile(cue, bin))
        return kNoErr;
    for (const char* extension : kBinExtensions) {
        const TFSSpec candidate = Sibling(cue, NameWithExtension(cue.GetName(), extension));
        // When the file need not exist the first extension always wins: "disc.cue" gives
        // "disc.bin".
        if (!mustExist || IsExistingFile(candidate)) {
            bin = candidate;
            return kNoErr;
        }
    }
    return kErrFileNotFound;
}

// Goes by the name alone and does not look into the sheet, so a data file with another extension,
// such as "disc.iso", is not matched from this side; its sheet must be given instead.
int32_t UCueUtils::BinSpecToCueSpec(const TFSSpec& bin, TFSSpec& cue, bool mustExist)
{
    if (!IsValidBinName(bin.GetName()))
        return kErrFileNotFound;
    const TFSSpec candidate = Sibling(bin, NameWithExtension(bin.GetName(), kCueExtension));
    if (mustExist && !IsExistingFile(candidate))
        return kErrFileNotFound;
    cue = candidate;
    return kNoErr;
}

namespace {

// Whether `spec` is an existing sheet whose data file lies beside it, as IsValidCueSpec tells, with that
// file found once: the search asks the file system about each name it tries.
bool CueWithData(const TFSSpec& spec, TFSSpec& bin)
{
    return IsExistingFile(spec) && UCueUtils::IsValidCueName(spec.GetName()) &&
           UCueUtils::CueSpecToBinSpec(spec, bin, true) == kNoErr;
}

// Whether `spec` is an existing data file whose sheet lies beside it, as IsValidBinSpec tells, with the
// sheet found once.
bool DataWithCue(const TFSSpec& spec, TFSSpec& cue)
{
    return IsExistingFile(spec) && UCueUtils::IsValidBinName(spec.GetName()) &&
           UCueUtils::BinSpecToCueSpec(spec, cue, true) == kNoErr;
}

}  // namespace

bool UCueUtils::IsValidCueSpec(const TFSSpec& spec, bool checkBin)
{
    TFSSpec bin;
    return IsExistingFile(spec) && IsValidCueName(spec.GetName()) &&
           (!checkBin || CueSpecToBinSpec(spec, bin, true) == kNoErr);
}

bool UCueUtils::IsValidBinSpec(const TFSSpec& spec, bool checkCue)
{
    TFSSpec cue;
    return IsExistingFile(spec) && IsValidBinName(spec.GetName()) &&
           (!checkCue || BinSpecToCueSpec(spec, cue, true) == kNoErr);
}

// Either output may be null, and both are left alone when the result is false. No name can pass
// both tests, since ".cue" is not among the data extensions.
bool UCueUtils::IsValidBinOrCueSpec(const TFSSpec& spec, TFSSpec* bin, TFSSpec* cue)
{
    TFSSpec partner;
    if (CueWithData(spec, partner)) {
        if (bin)
            *bin = partner;
        if (cue)
            *cue = spec;
        return true;
    }
    if (DataWithCue(spec, partner)) {
        if (bin)
            *bin = spec;
        if (cue)
            *cue = partner;
        return true;
    }
    return false;
}

int32_t UCueUtils::InitWithFile(const TFSSpec& file, CImageFileInfo& info, TFSSpec* bin, TFSSpec* cue)
{
    // Outputs are emptied before anything is looked up, so a failure leaves no old pair behind.
    // For that reason `file` must not be the same object as *bin or *cue.
    info.Reset();
    if (bin)
        *bin = TFSSpec();
    if (cue)
        *cue = TFSSpec();
    TFSSpec binSpec;
    TFSSpec cueSpec;
    if (CueWithData(file, binSpec))
        cueSpec = file;
    else if (DataWithCue(file, cueSpec))
        binSpec = file;
    else
        return kErrParam;
    const int32_t result = InitWithCueAndBinFile(cueSpec, binSpec, info);
    // A sheet that fails halfway has already added tracks, so `info` is emptied again.
    if (result != kNoErr) {
        info.Reset();
        return result;
    }
    if (bin)
        *bin = binSpec;
    if (cue)
        *cue = cueSpec;
    return kNoErr;
}

// Failures come back as codes, and exceptions are logged and turned into codes as well. `info` may
// be half filled after an error; InitWithFile clears it.
int32_t UCueUtils::InitWithCueAndBinFile(const TFSSpec& cue, const TFSSpec& bin, CImageFileInfo& info)
{
    try {
        info.Reset();
        info.SetFSSpec(bin);
        info.SetTextEncoding(kCFStringEncodingShiftJIS);
        info.SetDescription(cue.GetName() + TCFString("/") + bin.GetName());
        info.SetBinName(bin.GetName());
        int32_t error = kNoErr;
        const int64_t dataLength = FileLength(bin, error);
        if (error)
            return error;
        const int64_t cueLength = FileLength(cue, error);
        if (error)
            return error;
        // A data file of exactly kMinDataFileSize is still too small, while a sheet of exactly
        // kMinCueFileSize passes.
        if (dataLength <= kMinDataFileSize || cueLength < kMinCueFileSize || cueLength > kMaxCueFileSize)
            return kErrParam;
        std::vector<uint8_t> text;
        if ((error = platform::ReadFile(cue.GetPOSIXPath(), text)))
            return error;
        if (int64_t(text.size()) < kMinCueFileSize || int64_t(text.size()) > kMaxCueFileSize)
            return kErrParam;  // changed while we looked
        if ((error =
                 ParseCueSheet({reinterpret_cast<const char*>(text.data()), text.size()}, dataLength, info)))
            return error;
        // Comes after the parsing because the sheet tells the name. A side file that is absent or
        // of the wrong size is no error: the image is then read without CD-Text.
        if (!info.GetCDTextFileName().IsEmpty()) {
            ReadCDTextFile(cue, info);
            if (info.HasCDText())
                info.SetCDTextInfo();
        }
        return kNoErr;
    } catch (...) {
        LogCaught();
        return CurrentExceptionCode();
    }
}

// Adds tracks without clearing `info`, so the caller must pass one that has none. `dataLength` is
// the size of the data file and decides the length of the last track.
int32_t UCueUtils::ParseCueSheet(std::string_view text, int64_t dataLength, CImageFileInfo& info)
{
    try {
        info.SetTextEncoding(kCFStringEncodingShiftJIS);
        return CueReader(info, dataLength).Parse(text);
    } catch (...) {
        LogCaught();
        return CurrentExceptionCode();
    }
}

void UCueUtils::ReadCDTextFile(const TFSSpec& cue, CImageFileInfo& info)
{
    const TCFString name = info.GetCDTextFileName();
    if (name.IsEmpty())
        return;
    // The side file always lies beside the sheet: a name that would reach elsewhere finds nothing there.
    std::string plain = name.UTF8();
    const bool plainName = LastComponent(plain) == kNoErr && plain == name.UTF8();
    TFSSpec candidate = Sibling(cue, name);
    // The sheet's own name with ".cdt" is the second choice, and its name is kept in `info` when
    // that file exists. When it does not, FileLength below reports the error and nothing is
    // loaded.
    if (!plainName || !IsExistingFile(candidate)) {
        candidate = Sibling(cue, NameWithExtension(cue.GetName(), kCDTextExtension));
        if (IsExistingFile(candidate))
            info.SetCDTextFileName(candidate.GetName());
    }
    int32_t error = kNoErr;
    const int64_t length = FileLength(candidate, error);
    if (error || length < kMinCDTextFileSize || length > kMaxCDTextFileSize)
        return;
    std::vector<uint8_t> bytes;
    if (platform::ReadFile(candidate.GetPOSIXPath(), bytes) != kNoErr ||
        int64_t(bytes.size()) < kMinCDTextFileSize || int64_t(bytes.size()) > kMaxCDTextFileSize)
        return;
    info.SetCDTextBuffer(bytes.data(), int32_t(bytes.size()));
}

// Writes the FILE line, the tracks with their indexes and gaps, and the CDTEXTFILE line when
// asked. Titles, flags, ISRCs and the catalog number do not go into the text. What the sheet
// cannot express throws.
int32_t UCueUtils::MakeCueSheet(const CImageFileInfo& info, bool withCDTextFile, std::string& text)
{
    text.clear();
    // One FILE line covers every track, so it must tell the byte order that all the audio has.
    uint8_t type = kFileBinary;
    bool typeSet = false;
    for (int16_t t = 1; t <= int16_t(info.NumTracks()); ++t) {
        // Byte order matters for audio samples only, so data tracks have no say; a disc without
        // audio is written as BINARY.
        if (info.GetTrackMode(t) != ImageFileTrackInfo::kModeAudio)
            continue;
        const uint8_t encoding =
            info.GetTrackEncoding(t) == ImageFileTrackInfo::kBigEndian ? kFileMotorola : kFileBinary;
        if (typeSet && encoding != type)
            LException::Throw(kErrParam);
        type = encoding;
        typeSet = true;
    }
    // A sheet without its data file's name could not be read back.
    if (info.GetBinName().IsEmpty())
        LException::Throw(kErrParam);
    text += "FILE \"" + EncodeName(info.GetBinName()) + "\" " + kFileTypes[type] + "\r\n";
    if (withCDTextFile && !info.GetCDTextFileName().IsEmpty() && info.HasCDText())
        text += "CDTEXTFILE \"" + EncodeName(info.GetCDTextFileName()) + "\"\r\n";
    // Positions follow the data file: the sectors in front of a track's first index are those that lie
    // between the end of the track before it and the track's own offset.
    int64_t position = 0;
    int64_t fileEnd = 0;
    for (int16_t t = 1; t <= int16_t(info.NumTracks()); ++t) {
        ImageFileTrackInfo track;
        if (const int32_t error = info.GetTrackInfo(t, track))
            return error;
        const char* word = ModeWordFor(track.mode, track.sectorSize);
        if (!word)
            LException::Throw(kErrParam);
        // A negative gap means that the tracks overlap or are out of order. A gap that is no whole
        // number of sectors has no position in a sheet.
        const int64_t gapBytes = track.offset - fileEnd;
        if (gapBytes < 0 || gapBytes % track.sectorSize != 0)
            LException::Throw(kErrParam);
        // The example of CloseTrack backwards: data ends at 2048000 and the audio's offset is
        // 2400800, so 352800 bytes of 2352 each make 150 sectors. The indexes become 1000 and
        // 1150.
        const int64_t gap = gapBytes / track.sectorSize;
        if (position + gap + track.numSectors > INT32_MAX)
            LException::Throw(kErrParam);
        char line[64] = {};
        std::snprintf(line, sizeof line, "  TRACK %02d %s\r\n", t, word);
        text += line;
        // Sectors present in the data file are told by INDEX 00; a pregap that the file does not
        // hold needs a PREGAP line, as it takes up no positions.
        if (gap > 0)
            text += "    INDEX 00 " + Time(int32_t(position)) + "\r\n";
        else if (track.pregapSize > 0)
            text += "    PREGAP " + Time(track.pregapSize) + "\r\n";
        text += "    INDEX 01 " + Time(int32_t(position + gap)) + "\r\n";
        if (track.postgapSize > 0)
            text += "    POSTGAP " + Time(track.postgapSize) + "\r\n";
        // `position` counts sectors and `fileEnd` bytes; the two cannot be worked out from each
        // other once tracks differ in sector size.
        position += gap + track.numSectors;
        fileEnd = track.offset + int64_t(track.sectorSize) * track.numSectors;
    }

    // A layout that a sheet cannot tell (two data tracks of one mode with no pregap between them, say)
    // would read back with its tracks elsewhere: such a sheet is not written.
    CImageFileInfo again;
    // `fileEnd` stands in for the data file's length, so that the last track reads back with the
    // number of sectors it was written for.
    if (ParseCueSheet(text, fileEnd, again) != kNoErr || again.NumTracks() != info.NumTracks())
        LException::Throw(kErrParam);
    for (int16_t t = 1; t <= int16_t(info.NumTracks()); ++t)
        if (again.GetTrackOffset(t) != info.GetTrackOffset(t) ||
            again.GetNumSectors(t) != info.GetNumSectors(t) ||
            again.GetTrackMode(t) != info.GetTrackMode(t) || again.GetSectorSize(t) != info.GetSectorSize(t))
            LException::Throw(kErrParam);
    return kNoErr;
}

int32_t UCueUtils::SaveCueFile(const TFSSpec& cue, const CImageFileInfo& info, const TFSSpec* cdt)
{
    // The sheet names a CD-Text file only when one is going to be written beside it.
    const bool withCDText = cdt && info.HasCDText();
    std::string text;
    const int32_t result = MakeCueSheet(info, withCDText, text);
    if (const int32_t error =
            WriteBytes(cue.GetPOSIXPath(), {reinterpret_cast<const uint8_t*>(text.data()), text.size()}))
        LException::Throw(error);
    if (withCDText) {
        uint32_t length = 0;
        // Three packs of 18 bytes make 54, so one zero byte is added and the file has 55.
        std::vector<uint8_t> packs = info.GetCDTextBuffer(length);
        // A reader that takes the file for a READ TOC answer finds no 4-byte header in a multiple of 18.
        if (packs.size() % 18 == 0)
            packs.push_back(0);
        if (const int32_t error = WriteBytes(cdt->GetPOSIXPath(), packs))
            LException::Throw(error);
    }
    return result;
}

// Gives the length of the next line, 0 at the end of the text, or a negative error. `position`
// moves behind the line, so the same variable must be passed in again. `line` needs kLineSize
// bytes; `text` needs no closing zero.
int32_t UCueUtils::NextLine(const char* text, int32_t& position, int32_t length, char* line)
{
    line[0] = 0;
    while (position < length) {
        while (position < length && (text[position] == '\r' || text[position] == '\n'))
            ++position;
        while (position < length && (text[position] == ' ' || text[position] == '\t'))
            ++position;
        const int32_t start = position;
        while (position < length && text[position] != '\r' && text[position] != '\n')
            ++position;
        int32_t end = position;
        while (position < length && (text[position] == '\r' || text[position] == '\n'))
            ++position;
        while (end > start && (text[end - 1] == ' ' || text[end - 1] == '\t'))
            --end;
        // Blank lines are skipped here, so a result of 0 can only mean the end of the text.
        if (end == start)
            continue;
        // A line that does not fit the buffer is not a cue-sheet line.
        if (end - start >= kLineSize)
            return kErrParam;
        std::memcpy(line, text + start, size_t(end - start));
        line[end - start] = 0;
        // A zero byte inside a line would hide the rest of it.
        if (std::memchr(line, 0, size_t(end - start)))
            return kErrParam;
        return end - start;
    }
    return 0;
}

int32_t UCueUtils::TrackInfoFromLine(const char* line, int16_t& number, uint8_t& mode, uint32_t& sectorSize)
{
    if (KeywordOf(line) != Keyword::kTrack)
        return kErrParam;
    const char* p = line + KeywordLength(Keyword::kTrack);
    // The number is checked for its range, but the reader does not use it: tracks are numbered by
    // their order in the sheet.
    if (SmallNumber(p, number) || number < 1 || number > 99)
        return kErrParam;
    p = SkipBlanks(p);
    // Compares only as many characters as the word has, so text behind the mode is ignored.
    for (const ModeWord& word : kModeWords)
        if (StartsWithNoCase(p, word.word)) {
            mode = word.mode;
            sectorSize = word.sectorSize;
            return kNoErr;
        }
    return kErrParam;
}

// FILE "C:\rips\disc.bin" MOTOROLA gives the name disc.bin and type 1.
int32_t UCueUtils::FileInfoFromLine(const char* line, char* name, int32_t maxLength, uint8_t& type)
{
    if (KeywordOf(line) != Keyword::kFile)
        return kErrParam;
    std::string value;
    const char* after = nullptr;
    if (ValueAfterKeyword(line, Keyword::kFile, value, &after) || LastComponent(value))
        return kErrParam;
    CopyOut(value, name, maxLength);
    // A line without a known type word counts as BINARY.
    type = 0;
    const char* word = SkipBlanks(after);
    for (size_t i = 0; i < kFileTypes.size(); ++i)
        if (StartsWithNoCase(word, kFileTypes[i])) {
            type = uint8_t(i);
            break;
        }
    return kNoErr;
}

// Takes the value of any known keyword, so TITLE, ISRC and CATALOG share it and differ only in
// `maxLength`.
int32_t UCueUtils::TextInfoFromLine(const char* line, char* text, int32_t maxLength)
{
    const Keyword keyword = KeywordOf(line);
    if (keyword == Keyword::kUnknown)
        return kErrParam;
    std::string value;
    if (ValueAfterKeyword(line, keyword, value))
        return kErrParam;
    CopyOut(value, text, maxLength);
    return kNoErr;
}

int32_t UCueUtils::CDTextFileInfoFromLine(const char* line, char* name, int32_t maxLength)
{
    if (KeywordOf(line) != Keyword::kCDTextFile)
        return kErrParam;
    std::string value;
    if (ValueAfterKeyword(line, Keyword::kCDTextFile, value) || LastComponent(value))
        return kErrParam;
    CopyOut(value, name, maxLength);
    return kNoErr;
}

// "INDEX 01 00:02:00" gives number 1 and sector 150.
int32_t UCueUtils::IndexInfoFromLine(const char* line, int16_t& number, int32_t& sector)
{
    if (KeywordOf(line) != Keyword::kIndex)
        return kErrParam;
    const char* p = line + KeywordLength(Keyword::kIndex);
    if (SmallNumber(p, number) || number > 99)
        return kErrParam;
    return MSFStringToLBA(SkipBlanks(p), sector);
}

int32_t UCueUtils::MSFInfoFromLine(const char* line, int32_t& sector)
{
    // Finds the time by its first colon and steps back over the two minute digits, so the keyword
    // need not be known. The test of the distance keeps that step inside the line.
    const char* colon = std::strchr(line, ':');
    if (!colon || colon - line < 2)
        return kErrParam;
    return MSFStringToLBA(colon - 2, sector);
}

int32_t UCueUtils::MSFStringToLBA(const char* msf, int32_t& sector)
{
    // Checked in order, so that nothing past the end of a short text is read.
    for (int at = 0; at < 8; ++at)
        if (at == 2 || at == 5 ? msf[at] != ':' : !IsDigit(msf[at]))
            return kErrParam;
    // The terminating zero counts as a blank, so a time at the end of a line is accepted; a ninth
    // character stuck to it is not.
    if (!IsBlank(msf[8]))
        return kErrParam;
    const int32_t minutes = (msf[0] - '0') * 10 + (msf[1] - '0');
    const int32_t seconds = (msf[3] - '0') * 10 + (msf[4] - '0');
    const int32_t frames = (msf[6] - '0') * 10 + (msf[7] - '0');
    if (seconds > 59 || frames >= kSectorsPerSecond)
        return kErrParam;
    // 03:25:40 is 3 * 4500 + 25 * 75 + 40 = 15415. The largest time, 99:59:74, is 449999.
    sector = minutes * kSectorsPerMinute + seconds * kSectorsPerSecond + frames;
    return kNoErr;
}

// Bits are added to `flags`, and those already there stay.
int32_t UCueUtils::FlagsInfoFromLine(const char* line, uint8_t& flags)
{
    if (KeywordOf(line) != Keyword::kFlags)
        return kErrParam;
    const char* p = line + KeywordLength(Keyword::kFlags);
    while (*(p = SkipBlanks(p))) {
        const char* end = p;
        while (*end && !IsBlank(*end))
            ++end;
        // The lengths must agree as well, or a longer word that begins with PRE would set the
        // flag.
        for (const Named<uint8_t>& word : kFlagWords)
            if (size_t(end - p) == std::strlen(word.word) && StartsWithNoCase(p, word.word))
                flags |= word.value;
        p = end;
    }
    return kNoErr;
}

// The reverse of MSFStringToLBA: 15415 gives 3 minutes, 205 - 180 = 25 seconds and 40 frames.
// `text` must have room for 16 bytes and is written even when the result is an error.
int32_t UCueUtils::LBAToMSFString(int32_t sector, char* text)
{
    const int32_t minutes = sector / kSectorsPerMinute;
    const int32_t seconds = sector / kSectorsPerSecond - minutes * 60;
    const int32_t frames = sector % kSectorsPerSecond;
    // Wide enough for three numbers of any int32_t value, so an odd sector is formatted whole
    // before 15 characters of it are copied.
    char formatted[40] = {};
    std::snprintf(formatted, sizeof formatted, "%02d:%02d:%02d", minutes, seconds, frames);
    std::memcpy(text, formatted, 15);
    text[15] = 0;
    return minutes >= kMaxMinutes || sector < 0 ? kErrParam : kNoErr;
}
