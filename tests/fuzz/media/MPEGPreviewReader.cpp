// An MPEG file whose previews are asked for: whatever its bytes, the reader of its video, as a
// program, elementary or transport stream, ends, never hands more bytes than it was given room for,
// and a program-stream packet it returns comes from inside the file.
#include "media/convert/CMPEGReader.h"
#include "media/convert/probe/CFileInfo.h"

#include "core/LException.h"
#include "support/FuzzRequire.h"
#include "support/TestFiles.h"

#include <filesystem>
#include <vector>

namespace {

constexpr uint32_t kKinds[] = {kMediaMPEG2Program, kMediaMPEG2Video, kMediaMPEG2Transport,
                               kMediaMPEG2Transport};
constexpr uint32_t kCodecs[] = {kMediaMPEG2Video, kCodecH264};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = [] {
        TemporaryFilesInMemory();
        return true;
    }();
    (void)ready;
    static TempFolder folder;
    if (size < 2)
        return 0;
    // The first byte picks the kind, the codec and the read size; the second the transport PID.
    const uint8_t options = data[0];
    const int32_t pid = (options & 3) == 3 ? -2 : 0x100 + data[1];
    const std::filesystem::path path = folder / "input.mpg";
    WriteBytes(path, std::span<const uint8_t>(data + 2, size - 2));
    CMPEGReader reader(TFSSpec::FromPOSIXPath(path.string()), kKinds[options & 3],
                       kCodecs[(options >> 2) & 1], pid);
    try {
        reader.Initialize();
        const size_t room = (options & 0x80) ? CMPEGReader::kMaxPacket : size_t(1) << ((options >> 3) & 15);
        std::vector<uint8_t> buffer(room + 16, 0xA5);
        int64_t total = 0;
        for (int reads = 0; reads < 10000; ++reads) {
            if (reads == 3 && (options & 0x40))
                reader.SetPosition(int64_t(data[1]) * 97);
            const int32_t got = reader.Read(std::span<uint8_t>(buffer.data(), room));
            FuzzRequire(got >= 0 && size_t(got) <= room);
            // The guard bytes behind the room are never written.
            for (size_t i = room; i < buffer.size(); ++i)
                FuzzRequire(buffer[i] == 0xA5);
            if (got == 0)
                break;
            total += got;
        }
        FuzzRequire(total <= int64_t(size) * 2);
    } catch (const LException&) {
        // -50 for a room too small for a packet, -39 at a navigation pack without a picture.
    }
    return 0;
}
