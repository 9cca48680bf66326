/*
 * Decides whether a file counts as MP3, by its name alone if that has the suffix, otherwise by a
 * known file type confirmed by its first bytes.
 */
#include "audio/files/UMP3.h"

#include "audio/files/SoundMode.h"
#include "core/types/CBigFile.h"
#include "core/types/UFSSpec.h"
#include "platform/Errors.h"

#include <cstring>

bool UMP3::IsMP3FileType(uint32_t type)
{
    for (const char* code :
         {"MP3 ", "Mp3 ", "mp3 ", "mp3!", "MP3U", "MPG2", "MPG3", "MPEG", "Mpeg", "mpeg", "PLAY"}) {
        if (TypeCode(code) == type)
            return true;
    }
    return false;
}

bool UMP3::HasMP3Suffix(const TCFString& name)
{
    return name.HasSuffix(TCFString(".mp3"));
}

bool UMP3::IsMP3File(const TFSSpec& file, uint32_t type)
{
    if (HasMP3Suffix(file.GetName()))
        return true;
    // This value stands for a type the caller does not know.
    if (type == 0xFFFFFFFF)
        type = file.GetFileType();
    // The minimum length also ensures that the 128 bytes read below exist.
    if (!IsMP3FileType(type) || UFSSpec::GetLength(file) < 4096)
        return false;
    uint8_t head[128];
    {
        CBigFile probe(file, true);
        probe.Open(kFileReadPermission);
        probe.Read(head, sizeof head, 0);
    }
    if (std::memcmp(head, "ID3", 3) == 0)
        return true;
    const uint32_t header =
        uint32_t(head[0]) << 24 | uint32_t(head[1]) << 16 | uint32_t(head[2]) << 8 | head[3];
    const uint32_t version = (header >> 19) & 3;
    const uint32_t layer = (header >> 17) & 3;
    const uint32_t bitRate = (header >> 12) & 15;
    const uint32_t sampleRate = (header >> 10) & 3;
    // FF FB 90 00 passes: all eleven sync bits, version 3, layer bits 1 for Layer III, bit rate
    // index 9 and sample rate index 0.
    return (header & 0xFFE00000) == 0xFFE00000 && version != 1 && layer == 1 && bitRate != 0 &&
           bitRate != 15 && sampleRate != 3;
}
