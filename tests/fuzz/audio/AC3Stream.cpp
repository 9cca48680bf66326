// An AC-3 stream from a file or from another program: whatever the bytes hold, the decoder socket
// refuses them or reads them as sound of its layout, by its index, its frame size or front to back, and
// a read at any position stays inside the buffer it is given. Each input is read in one of three ways,
// picked by its length: opening the codec is most of the work of a run, and every socket opens its own.
#include "audio/pipeline/CAC3DecoderSocket.h"

#include "core/LException.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

namespace {

class Bytes : public CDataPullSocket {
public:
    Bytes(const uint8_t* data, size_t size, bool open)
        : CDataPullSocket(1), fBytes(data, data + size), fOpen(open)
    {
    }
    int32_t Read(void* buffer, int32_t frames, int64_t position) override
    {
        if (position != kCurrentPosition)
            fPosition = position;
        const auto n = int32_t(std::clamp<int64_t>(int64_t(fBytes.size()) - fPosition, 0, frames));
        if (n > 0)
            std::memcpy(buffer, fBytes.data() + fPosition, size_t(n));
        fPosition += n;
        return n;
    }
    int64_t GetFrameCount() const override { return fOpen ? kOpenLength : int64_t(fBytes.size()); }

private:
    std::vector<uint8_t> fBytes;
    bool fOpen = false;
    int64_t fPosition = 0;
};

struct Case {
    bool open;
    int mode;
};
// A file mixed down to stereo, a program's stream mixed down to mono, a file in 5.1.
constexpr Case kCases[] = {{false, 2}, {true, 1}, {false, 7}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto [open, mode] = kCases[size % std::size(kCases)];
    try {
        TRackPtr<CAC3DecoderSocket> socket(
            new CAC3DecoderSocket(TRackPtr<Bytes>(new Bytes(data, size, open)), mode, mode == 7, 1, 1, 1));
        const int channels = socket->GetChannels();
        if (channels != CAC3DecoderSocket::ModeToChanCount(mode == 7, mode))
            std::abort();
        // Front to back until the stream ends: a file's length is known, and past it is only silence.
        const int64_t length = socket->GetFrameCount();
        std::vector<double> buffer(size_t(channels) * 2000);
        for (int64_t at = 0; at < 16 * 2000 && (open || at < length); at += 2000) {
            const int32_t got = socket->Read(buffer.data(), 2000, CDataSocket::kCurrentPosition);
            if (got < 0 || got > 2000)
                std::abort();
            if (got < 2000)
                break;
        }
        if (!open && socket->Read(buffer.data(), 1000, int64_t(size) % 100000) != 1000)
            std::abort();
    } catch (const LException&) {
    }
    return 0;
}
