// Compressed sound files from outside (the input is the files, tests/support/InputFiles.h): Ogg Vorbis,
// FLAC, MP3, MPEG audio of Layers I and II, and AC-3, opened as the program opens any sound file, by what
// they hold, so that a file of another kind or none reaches the reader that takes it or the movie reader.
// Whatever they hold, a file is refused or reads as SoundFileReads.h asks.
#include "SoundFileReads.h"

#include "core/LException.h"
#include "support/InputFiles.h"
#include "support/TestFiles.h"

#include <memory>

namespace {

constexpr const char* kNames[] = {"sound.ogg", "sound.flac", "sound.mp3", "sound.ac3", "sound.mp2"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const InputFolder folder;
    const auto where = folder / "in";
    const InputFiles files = WriteInput(where, {data, size}, kNames);
    for (const char* name : kNames) {
        if (!files.count(name))
            continue;
        std::unique_ptr<CSoundFile> reader;
        try {
            reader = CSoundFile::OpenSoundFile(TFSSpec::FromPOSIXPath((where / name).string()), kSoundModeCD);
        } catch (const LException&) {
            continue;
        }
        soundfilereads::CheckSoundFileReads(reader);
    }
    return 0;
}
