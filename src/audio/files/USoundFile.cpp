/*
 * Tells sound files apart by type code first, then by name, and opens a file only when those leave
 * the question open. One function derives a type code for files that carry none; the other answers
 * a file dialog, where the first test that matches settles the answer, so the order of the tests
 * matters.
 */
#include "audio/files/USoundFile.h"

#include "audio/files/CAIFFFile.h"
#include "audio/files/SoundMode.h"
#include "audio/files/UMP3.h"
#include "core/Log.h"
#include "core/types/UFSSpec.h"
#include "core/types/UHFS.h"
#include "platform/Errors.h"

namespace {

constexpr uint32_t Code(const char (&c)[5])
{
    return uint32_t(platform::FourCharCode(c));
}

}  // namespace

uint32_t USoundFile::GetFileType(const TFSSpec& file)
{
    if (const uint32_t type = file.GetFileType())
        return type;
    // The suffix test spares other untyped files the volume lookup and the AIFF check below.
    if (!file.GetName().HasAnySuffix({".cdda", ".aif", ".aiff"}))
        return 0;
    if (UHFS::GetFSID(file.GetVolume()) == kFSIDAudioCD)
        return Code("trak");
    tSoundInfo info;
    int64_t size = 0;
    uint32_t compression = 0;
    return CAIFFFile::IsValidAIFFFile(file, info, size, compression) ? Code("AIFF") : 0;
}

bool CAudioFileFilter::FileAccepted(const TFSSpec& file, const FInfo& finderInfo)
{
    const uint32_t type = finderInfo.fdType;
    for (const char* code :
         {"AIFF", "AIFC", "Sd2f", "WAVE", ".WAV", "ULAW", "sfil", "trak", "fLaC", "OggS", "AC-3",
          "AC/3", "AC3 ", "ac-3", "ac/3", "ac3 ", "MooV", "M4A ", "M4B ", "M4P ", "mpg4", "dvc!"})
        if (type == TypeCode(code))
            return true;
    // Applications are refused before the suffixes are looked at, so one named "player.mp3" stays
    // out.
    for (const char* code : {"APPL", "APPA", "APPC", "APPE"})
        if (type == TypeCode(code))
            return false;
    const TCFString name = file.GetName();
    if (name.HasAnySuffix({".cdda", ".aif", ".aiff", ".aifc", ".sd2", ".sd2f", ".wav", ".mp3", ".mp4", ".m4p",
                           ".m4a",  ".m4b", ".ac3",  ".ac-3", ".ogg", ".mov",  ".dv",  ".l",   ".r",   ".1",
                           ".2",    " l",   " r",    "(l)",   "(r)",  ".mid",  ".kar", ".flac"}))
        return true;
    if (name.HasSuffix(TCFString(".txt")))
        return false;
    // The MP3 test comes after the cheap ones because it may have to read the file.
    try {
        if (UMP3::IsMP3File(file, type))
            return true;
    } catch (...) {
        LogCaught();
        // A file that cannot be read is not offered.
        return false;
    }
    if (type == Code("MPEG") || type == Code("MPG "))
        return true;
    return name.HasAnySuffix({".mpg", ".mpeg", ".mp2", ".m1a", ".m2a", ".mpa"});
}
