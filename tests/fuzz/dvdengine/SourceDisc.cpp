// A source folder from outside, as the analysis, the title streams and the whole-disc copy meet it: the
// input is a VIDEO_TS folder's files (tests/support/InputFiles.h). Whatever it holds, the record lists
// what it counts, each stream query gives the same count twice, a title reads no more than its stream
// says it has, a written copy has equal information files and backups, and the source is never written.
#include "dvdengine/reader/DvdCheck.h"

#include "support/FuzzRequire.h"
#include "support/InputFiles.h"
#include "support/TestFiles.h"

#include <vector>

using namespace dvdengine;

namespace {

constexpr const char* kNames[] = {"VIDEO_TS.IFO", "VIDEO_TS.BUP", "VIDEO_TS.VOB", "VTS_01_0.IFO",
                                  "VTS_01_0.BUP", "VTS_01_0.VOB", "VTS_01_1.VOB", "VTS_01_2.VOB",
                                  "VTS_02_0.IFO", "VTS_02_0.BUP", "VTS_02_1.VOB", "VTS_01_1.vob"};

using StreamQuery = HRESULT (CDvdCheck::*)(DvdCheckDisc*, int32_t, DvdCheckStream*, int32_t*);

// Counting alone and filling give the same count.
void CheckStreams(CDvdCheck& check, DvdCheckDisc& disc, int32_t title, StreamQuery query)
{
    int32_t count = 0;
    if ((check.*query)(&disc, title, nullptr, &count) != S_OK)
        return;
    FuzzRequire(count >= 0 && count <= 1024);
    std::vector<DvdCheckStream> streams(static_cast<size_t>(count));
    int32_t filled = count;
    FuzzRequire((check.*query)(&disc, title, streams.data(), &filled) == S_OK && filled == count);
}

// A title's stream delivers whole sectors, no more than it says it holds.
void ReadTitle(CDvdCheck& check, DvdCheckDisc& disc, int32_t title)
{
    IStream* stream = nullptr;
    if (check.GetTitleStream(&disc, title, 0, 0, 0, &stream) != S_OK)
        return;
    tagSTATSTG record;
    const bool sized = stream->Stat(&record, STATFLAG_NONAME) == S_OK;
    static std::vector<uint8_t> buffer(16 * 2048);  // one for every title of every run
    uint64_t total = 0;
    ULONG read = 0;
    for (int pieces = 0; pieces < 64; ++pieces) {
        read = 0;
        if (stream->Read(buffer.data(), static_cast<ULONG>(buffer.size()), &read) != S_OK)
            break;
        FuzzRequire(read <= buffer.size());
        total += read;
    }
    FuzzRequire(!sized || title == 0 || total <= record.cbSize);
    stream->Release();
}

void Copy(CDvdCheck& check, DvdCheckDisc& disc, const std::filesystem::path& target)
{
    CDvdIfo* handle = nullptr;
    const HRESULT opened = check.DvdCopyOpen(&disc, disc.storage.Get(), &handle);
    if (opened == S_OK) {
        int32_t sets = 0;
        check.DvdCopyGetVtsN(handle, &sets);
        for (int32_t k = 1; k <= sets; ++k) {
            check.DvdCopyChangeVts(handle, k, nullptr, 0);
            check.DvdCopySetStreams(handle, k, 0x01, 0xFFFFFFFE);
        }
        WriteInputFiles(target, {});
        if (check.DvdCopyWrite(handle, _bstr_t((target.string() + "/").c_str())) == S_OK) {
            FuzzRequire(ReadBytes(target / "VIDEO_TS.IFO") == ReadBytes(target / "VIDEO_TS.BUP"));
            for (int32_t k = 1; k <= sets; ++k) {
                const std::string name = "VTS_" + std::string(k < 10 ? "0" : "") + std::to_string(k) + "_0.";
                FuzzRequire(ReadBytes(target / (name + "IFO")) == ReadBytes(target / (name + "BUP")));
            }
        }
    }
    check.DvdCopyClose(&handle);
    FuzzRequire(handle == nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const InputFolder folder;
    const auto source = folder / "disc" / "VIDEO_TS";
    const InputFiles files = WriteInput(source, {data, size}, kNames);

    CDvdCheck check;
    DvdCheckDisc disc;
    if (check.ReadDvdDisc(&disc, _bstr_t((folder / "disc").c_str())) == S_OK) {
        FuzzRequire(disc.titleCount >= 0 && static_cast<size_t>(disc.titleCount) == disc.titles.size());
        uint32_t sectors = 0;
        int32_t manyAudio = 0;
        check.GetTotalSize(&disc, &sectors, &manyAudio);
        for (int32_t title = -1; title <= disc.titleCount && title < 16; ++title) {
            CheckStreams(check, disc, title, &CDvdCheck::GetTitleAudioInfo2);
            CheckStreams(check, disc, title, &CDvdCheck::GetTitleSubPicInfo2);
            if (title < 0)
                continue;
            ReadTitle(check, disc, title);
            uint8_t* info = nullptr;
            int32_t infoSize = 0;
            if (check.GetTitleExtraInfo(&disc, title, &info, &infoSize) == S_OK) {
                FuzzRequire(info != nullptr && infoSize > 0);
                // Every byte handed out is the caller's to read.
                volatile uint8_t sum = 0;
                for (int32_t i = 0; i < infoSize; ++i)
                    sum = static_cast<uint8_t>(sum + info[i]);
                CoTaskMemFree(info);
            }
            BSTR name = nullptr;
            int32_t offset = -1;
            if (title > 0 && check.GetTitleFile(&disc, title, &name, &offset) == S_OK) {
                FuzzRequire(name != nullptr && offset >= 0);
                SysFreeString(name);
            }
        }
        Copy(check, disc, folder / "copy");
    }
    check.RemoveStruct(&disc);
    FuzzRequire(InputFilesUnchanged(source, files));
    return 0;
}
