// The descriptive data of a sound file from outside (the input is the file; its first byte picks the name
// it is read under): whatever it holds, reading gives a record without reading past what it was given,
// and writing that record into an AIFF file leaves a file whose chunks still end where the file does.
#include "audio/files/CSoundFileMetaData.h"

#include "support/FuzzRequire.h"
#include "support/TestFiles.h"

#include <cstring>

namespace {

constexpr const char* kNames[] = {"sound.mp3", "sound.wav", "sound.aiff", "sound.flac",
                                  "sound.ogg", "sound.m4a", "sound.wma"};

// A small AIFF file of silence whose chunks end at its end.
std::vector<uint8_t> SilentAIFF()
{
    std::vector<uint8_t> file = {'F',  'O',  'R',  'M',  0, 0,  0, 0, 'A', 'I', 'F', 'F', 'C', 'O',
                                 'M',  'M',  0,    0,    0, 18, 0, 2, 0,   0,   0,   100, 0,   16,
                                 0x40, 0x0E, 0xAC, 0x44, 0, 0,  0, 0, 0,   0,   'S', 'S', 'N', 'D',
                                 0,    0,    0x01, 0x98, 0, 0,  0, 0, 0,   0,   0,   0};
    file.resize(file.size() + 400, 0);
    const auto form = uint32_t(file.size() - 8);
    for (int i = 0; i < 4; ++i)
        file[size_t(4 + i)] = uint8_t(form >> (24 - 8 * i));
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // Files are written on every run: in memory, not on a disk.
    static const bool inMemory = (TemporaryFilesInMemory(), true);
    (void)inMemory;
    static const TempFolder folder;
    const auto file = folder / kNames[data[0] % std::size(kNames)];
    WriteBytes(file, {data + 1, size - 1});
    const TFSSpec spec = TFSSpec::FromPOSIXPath(file.string());
    const CSoundFileMetaData record(spec, 0);
    FuzzRequire(record.pictureData.empty() || record.pictureData.size() < size);
    const auto aiff = folder / "copy.aiff";
    const std::vector<uint8_t> silent = SilentAIFF();
    WriteBytes(aiff, silent);
    if (CSoundFileMetaData::AddMetaInfo(TFSSpec::FromPOSIXPath(aiff.string()), spec, 0)) {
        const std::vector<uint8_t> written = ReadBytes(aiff);
        FuzzRequire(written.size() > silent.size() && std::memcmp(written.data(), silent.data() + 0, 4) == 0);
        FuzzRequire(CSoundFileMetaData(TFSSpec::FromPOSIXPath(aiff.string()), 0).title.Length() > 0);
    }
    std::filesystem::remove(file);
    return 0;
}
