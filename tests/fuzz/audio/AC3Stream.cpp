// An AC-3 stream from a file or from another program: whatever the bytes hold, the decoder socket
// refuses them or reads them as sound of its layout, by its index, its frame size or front to back, and
// a read at any position stays inside the buffer it is given.
#include "audio/pipeline/CAC3DecoderSocket.h"

#include "core/LException.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

class Bytes : public CDataPullSocket {
public:
    Bytes(const uint8_t* data, size_t size, bool open) : CDataPullSocket(1), fBytes(data, data + size), fOpen(open) {}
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    struct Case {
        bool open;
        int mode;
    };
    for (const Case c : {Case{false, 2}, Case{true, 1}, Case{false, 7}}) {
        {
            const bool open = c.open;
            const int mode = c.mode;
            try {
                TRackPtr<CAC3DecoderSocket> socket(
                    new CAC3DecoderSocket(TRackPtr<Bytes>(new Bytes(data, size, open)), mode, mode == 7, 1, 1, 1));
                const int channels = socket->GetChannels();
                if (channels != CAC3DecoderSocket::ModeToChanCount(mode == 7, mode))
                    std::abort();
                std::vector<double> buffer(size_t(channels) * 2000);
                for (int i = 0; i < 16; ++i) {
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
        }
    }
    return 0;
}
