#pragma once

#include "images/cd/CImageFileInfo.h"

#include <cstdint>
#include <string_view>

// Cue/bin images: a text cue sheet describing the tracks, one data file holding their sectors in a row,
// and an optional side file with the raw CD-Text packs. The data file is always the cue sheet's partner
// in the same folder: the one its FILE line names when that lies there, else the one of its own name with
// a data-file extension.
class UCueUtils {
public:
    static constexpr int32_t kLineSize = 1024;
    static constexpr int64_t kMinDataFileSize = 307200;  // a data file must be larger than this
    static constexpr int64_t kMinCueFileSize = 16;
    static constexpr int64_t kMaxCueFileSize = 65536;
    static constexpr int64_t kMinCDTextFileSize = 72;
    static constexpr int64_t kMaxCDTextFileSize = 0xFFFFF;
    static constexpr int32_t kMaxMinutes = 100;

    // File types of a FILE line.
    static constexpr uint8_t kFileBinary = 0;
    static constexpr uint8_t kFileMotorola = 1;
    static constexpr uint8_t kFileWave = 2;
    static constexpr uint8_t kFileMP3 = 3;
    static constexpr uint8_t kFileAIFF = 4;

    // Names and pairing.
    static bool IsValidCueName(const TCFString& name);
    static bool IsValidBinName(const TCFString& name);
    // 0, or -43 when the name is not of the kind or (with mustExist) no partner exists.
    static int32_t CueSpecToBinSpec(const TFSSpec& cue, TFSSpec& bin, bool mustExist);
    static int32_t BinSpecToCueSpec(const TFSSpec& bin, TFSSpec& cue, bool mustExist);
    static bool IsValidCueSpec(const TFSSpec& spec, bool checkBin);
    static bool IsValidBinSpec(const TFSSpec& spec, bool checkCue);
    static bool IsValidBinOrCueSpec(const TFSSpec& spec, TFSSpec* bin, TFSSpec* cue);

    // Reading; these return 0 or an error code and never throw.
    static int32_t InitWithFile(const TFSSpec& file, CImageFileInfo& info, TFSSpec* bin, TFSSpec* cue);
    static int32_t InitWithCueAndBinFile(const TFSSpec& cue, const TFSSpec& bin, CImageFileInfo& info);
    // The reader proper over the sheet's text, for a data file of `dataLength` bytes. Leaves the CD-Text
    // side file to the caller.
    static int32_t ParseCueSheet(std::string_view text, int64_t dataLength, CImageFileInfo& info);
    // Loads the CD-Text side file named in the description, which must lie in the cue sheet's folder.
    static void ReadCDTextFile(const TFSSpec& cue, CImageFileInfo& info);

    // Writes the cue sheet and, when `cdt` is given and the description has CD-Text, the side file.
    // Each file is replaced only by a finished one. Returns 0 or the error of a track query; throws for
    // names no encoding holds, unsupported modes, times of 100 minutes or more and file-system errors.
    static int32_t SaveCueFile(const TFSSpec& cue, const CImageFileInfo& info, const TFSSpec* cdt);
    // The sheet's text as SaveCueFile writes it; `withCDTextFile` adds the CDTEXTFILE line.
    static int32_t MakeCueSheet(const CImageFileInfo& info, bool withCDTextFile, std::string& text);

    // Line helpers: each parses one trimmed line whose first word is its keyword; 0 or -50.
    static int32_t NextLine(const char* text, int32_t& position, int32_t length, char* line);
    static int32_t TrackInfoFromLine(const char* line, int16_t& number, uint8_t& mode, uint32_t& sectorSize);
    static int32_t FileInfoFromLine(const char* line, char* name, int32_t maxLength, uint8_t& type);
    static int32_t TextInfoFromLine(const char* line, char* text, int32_t maxLength);
    static int32_t CDTextFileInfoFromLine(const char* line, char* name, int32_t maxLength);
    static int32_t IndexInfoFromLine(const char* line, int16_t& number, int32_t& sector);
    static int32_t MSFInfoFromLine(const char* line, int32_t& sector);
    static int32_t MSFStringToLBA(const char* msf, int32_t& sector);
    static int32_t FlagsInfoFromLine(const char* line, uint8_t& flags);
    // "mm:ss:ff"; -50 (with the text written all the same) for 100 minutes or more. `text` holds 16 bytes.
    static int32_t LBAToMSFString(int32_t sector, char* text);
};
