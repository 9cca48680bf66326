#pragma once

#include "core/prefs/PrefRecord.h"
#include "core/types/TCFString.h"
#include "platform/Resources.h"

#include <array>
#include <cstdint>
#include <span>

// The builder's settings as 'PREF' 130 (and a project's builder configuration) stores them: 512 bytes,
// big-endian in the file.
//    0 u32 signature 'ISOc'       4 u16 version (1)
//    6 u8 naming  7 u8 disc type  8 u8 language  9 u8 append versions  10 u8 Apple extensions
//   11 u8 POSIX extensions  12 u8 resolve-alias option  13 u8 ignore sessions  14 u8 file-system type
//   15 u8 reserved  16 u32 reserved flags
//   20 system id (32)  52 volume set id (128)  180 publisher id (128)  308 preparer id (128)
//  436 u16 session-name length  438 session name (36 UTF-16 units)  510 u16 reserved
constexpr uint32_t kISOConfigurationSignature = 0x49534F63;  // 'ISOc'
constexpr uint16_t kISOConfigurationVersion = 1;
constexpr int32_t kISOSessionNameLength = 36;

struct tISOSettings {
    uint8_t naming = 3;
    uint8_t discType = 0;
    uint8_t language = 0;
    bool appendVersionNumbers = true;
    bool appleExtensions = false;
    bool posixExtensions = false;
    uint8_t resolveAliasOption = 2;
    bool ignoreExistingSessions = true;
    uint8_t fileSystemType = 0;
    uint32_t reservedFlags = 0;
    std::array<char, 32> systemIdentifier{};
    std::array<char, 128> volumeSetIdentifier{};
    std::array<char, 128> publisherIdentifier{};
    std::array<char, 128> dataPreparerIdentifier{};
    TCFString sessionName;

    bool operator==(const tISOSettings&) const = default;
};

enum class tConfigurationOrder { kFile, kHost };

// kErrParam when the bytes are not a builder configuration (signature, version or a length out of range).
int32_t DecodeISOConfiguration(std::span<const uint8_t> bytes, tConfigurationOrder order, tISOSettings& out);
void EncodeISOConfiguration(const tISOSettings& settings, tConfigurationOrder order,
                            tISOBuilderConfiguration& out);
// The byte-order converter of the record, in place.
int32_t FlipISOConfiguration(int16_t id, std::span<uint8_t> bytes, platform::FlipDirection direction);
// Hands the converter to the preferences; once is enough.
void InstallISOConfigurationFlipper();
