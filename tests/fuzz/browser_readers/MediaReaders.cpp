// Media files from outside, read through the media readers behind the factory: VOB sets unit by unit and
// plainly, Video CD tracks kept as RIFF/CDXA files, and TiVo recordings with their XML description. Whatever
// they hold, a reader gives no more bytes than its length and fails only with a file error, or with
// the parser's for a description that does not parse.
#include "browser/readers/MediaReaders.h"
#include "browser/readers/CMediaReaderRegularFile.h"
#include "browser/readers/CMediaReaderSectorized.h"
#include "browser/readers/XmlTree.h"
#include "core/LException.h"
#include "platform/Errors.h"
#include "support/InputFiles.h"
#include "support/TestFiles.h"

#include <cstdlib>
#include <vector>

namespace {

constexpr const char* kNames[] = {"title.vob", "track.dat", "show.tivo"};

void ReadThrough(const TFSSpec& file, bool sequential, const std::vector<OffsetSizePair>& ranges)
{
    try {
        std::unique_ptr<CMediaReader> reader = CMediaReader::CreateMediaReader(file, sequential, ranges);
        reader->Open();
        const int64_t length = reader->GetLength();
        std::vector<uint8_t> buffer(3001);
        int64_t total = 0;
        for (int round = 0; round < 4096; ++round) {
            const int32_t got = reader->ReadSome(buffer.data(), int32_t(buffer.size()));
            if (got < 0 || got > int32_t(buffer.size()))
                std::abort();
            if (got == 0)
                break;
            total += got;
        }
        if (total > length || reader->GetMark() > length)
            std::abort();
        CMediaReaderContentDescription description;
        reader->GetMediaReaderContentDescription(description);
        reader->Close();
    } catch (const LException& error) {
        const int32_t code = error.GetErrorCode();
        if (code != kErrIO && code != kErrEndOfFile && code != kErrParam && code != kErrFileNotFound &&
            code != XmlTree::kErrMalformed)
            std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const InputFolder folder;
    static const bool installed = (MediaReaders::Install(), true);
    (void)installed;
    const auto where = folder / "in";
    const InputFiles files = WriteInput(where, {data, size}, kNames);
    for (const auto& [name, bytes] : files) {
        const TFSSpec file = TFSSpec::FromPOSIXPath((where / name).string());
        ReadThrough(file, true, {});
        ReadThrough(file, false, {});
        ReadThrough(file, true, {{0, int64_t(bytes.size()) / 2}, {int64_t(bytes.size()) / 3, 5000}});
    }
    return 0;
}
