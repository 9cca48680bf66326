// Sound files of stored samples from outside (the input is the files, tests/support/InputFiles.h): AIFF
// and AIFF-C, raw CD audio, Sound Designer II with its resource side file, and WAVE, each opened by its own
// reader. Whatever they hold, a file is refused or reads as SoundFileReads.h asks.
#include "audio/files/CAIFFFile.h"
#include "audio/files/CSD2File.h"
#include "audio/files/CWaveSoundFile.h"

#include "SoundFileReads.h"

#include "core/LException.h"
#include "support/InputFiles.h"
#include "support/TestFiles.h"

#include <cstring>
#include <memory>

namespace {

constexpr const char* kNames[] = {"sound.aiff", "sound.wav", "sound.cdda", "sound.sd2", "._sound.sd2"};

std::unique_ptr<CSoundFile> ReaderFor(const char* name)
{
    if (std::strcmp(name, "sound.wav") == 0)
        return std::make_unique<CWaveSoundFile>(kSoundModeCD);
    if (std::strcmp(name, "sound.sd2") == 0)
        return std::make_unique<CSD2File>(kSoundModeCD);
    return std::make_unique<CAIFFFile>(kSoundModeCD);  // AIFF, and raw CD audio by its name
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const InputFolder folder;
    const auto where = folder / "in";
    const InputFiles files = WriteInput(where, {data, size}, kNames);
    for (const char* name : kNames) {
        if (!files.count(name) || name[0] == '.')
            continue;
        std::unique_ptr<CSoundFile> reader = ReaderFor(name);
        try {
            reader->Initialize(TFSSpec::FromPOSIXPath((where / name).string()));
        } catch (const LException&) {
            continue;
        }
        soundfilereads::CheckSoundFileReads(reader);
    }
    return 0;
}
