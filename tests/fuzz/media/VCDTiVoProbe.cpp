// Video CD track files and TiVo recordings from outside: the input is wrapped as the Form 2 sectors of a
// RIFF CDXA file (its first byte cuts the data chunk short or not) and, when it begins as one, read as a
// recording's header.
// Whatever it holds, the probes answer without reading outside the file.
#include "media/convert/probe/CFileInfo.h"

#include "support/FuzzRequire.h"
#include "support/TestFiles.h"

#include <cstring>

namespace {

void PutLE32(std::vector<uint8_t>& bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(uint8_t(value >> (8 * i)));
}

std::vector<uint8_t> CDXA(const uint8_t* data, size_t size)
{
    const size_t sectors = size / 2324 + 1;
    std::vector<uint8_t> file = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'C', 'D', 'X', 'A', 'f', 'm', 't', ' '};
    PutLE32(file, 16);
    file.resize(file.size() + 16, 0);
    file.insert(file.end(), {'d', 'a', 't', 'a'});
    // A chunk that claims more than the file holds, now and then.
    PutLE32(file, uint32_t(sectors * 2352 * (size > 0 && data[0] % 3 == 0 ? 4 : 1)));
    for (size_t s = 0; s < sectors; ++s) {
        std::vector<uint8_t> sector(2352, 0);
        const size_t n = std::min<size_t>(2324, size - std::min(size, s * 2324));
        if (n > 0)
            std::memcpy(sector.data() + 24, data + s * 2324, n);
        file.insert(file.end(), sector.begin(), sector.end());
    }
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool inMemory = (TemporaryFilesInMemory(), true);
    (void)inMemory;
    static const TempFolder folder;
    const auto track = folder / "AVSEQ01.DAT";
    std::filesystem::remove(track);
    CFileInfo info(TFSSpec::FromPOSIXPath(track.string()));
    WriteBytes(track, CDXA(data, size));
    if (info.GetInfoFromVCDFile()) {
        FuzzRequire(info.GetMediaFormat() == kMediaMPEG1System ||
                    info.GetMediaFormat() == kMediaMPEG2Program);
        (void)info.GetVideoFormatDescription();
    }
    // A recording's header is read only when the input could be one.
    if (size < 4 || std::memcmp(data, "TiVo", 4) != 0)
        return 0;
    const auto recording = folder / "show.TiVo";
    WriteBytes(recording, {data, size});
    const bool tivo = CFileInfo::IsTivoFile(TFSSpec::FromPOSIXPath(recording.string()));
    FuzzRequire(!tivo || size > 4096);
    return 0;
}
