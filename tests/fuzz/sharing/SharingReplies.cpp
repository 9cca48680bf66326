// A peer's answers come from another computer: every reply the session waits for is read from the input.
#include "support/sharing/MemoryChannel.h"

#include "core/LException.h"
#include "sharing/CTindrelwaveClient.h"
#include "sharing/UTindrelwavePasswords.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The replies of one whole session, in its order. The first byte picks where the session stands;
    // the rest is what the peer sends from there on, until a reply fails the session.
    static const std::pair<const char*, int> kReplies[] = {
        {"TINDRELWAVE ", 1},
        {"CHALLENGE ", 1},
        {"", 5},
        {"ACK SELECTRECORDER 3", 1},
        {"ACK REQUESTMEDIA 1 ", 1},
        {"ACK SETHINTS ", 1},
        {"ACK EASYBURN ", 1},
        {"CLOSE", 3},
    };
    constexpr size_t kCount = sizeof kReplies / sizeof kReplies[0];
    MemoryChannel channel(std::vector<uint8_t>(data + 1, data + size));
    tindrelwave::CTindrelwaveWire wire(channel);
    try {
        for (size_t step = data[0] % kCount; step < kCount; ++step) {
            const auto& [prefix, attempts] = kReplies[step];
            const TCFString rest = wire.ReadCommand(TCFString(prefix), attempts);
            if (step == 4)
                CTindrelwaveClient::ParseMediaReply(rest);
            std::vector<uint8_t> bytes;
            UTindrelwavePasswords::DecodeBase64(bytes, rest.UTF8());
        }
    } catch (const LException&) {
    }
    return 0;
}
