// A peer's answers come from another computer: every reply the session waits for is read from the input.
#include "support/sharing/MemoryChannel.h"

#include "core/LException.h"
#include "sharing/CTindrelwaveClient.h"
#include "sharing/UTindrelwavePasswords.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MemoryChannel channel(std::vector<uint8_t>(data, data + size));
    tindrelwave::CTindrelwaveWire wire(channel);
    // The replies of one whole session, in its order; a failure goes on with the next, as a new session
    // would read the rest.
    const std::pair<const char*, int> replies[] = {
        {"TINDRELWAVE ", 1},
        {"CHALLENGE ", 1},
        {"", 5},
        {"ACK SELECTRECORDER 3", 1},
        {"ACK REQUESTMEDIA 1 ", 1},
        {"ACK SETHINTS ", 1},
        {"ACK EASYBURN ", 1},
        {"CLOSE", 3},
    };
    for (int round = 0; round < 4; ++round) {
        for (const auto& [prefix, attempts] : replies) {
            try {
                const TCFString rest = wire.ReadCommand(TCFString(prefix), attempts);
                if (std::string_view(prefix) == "ACK REQUESTMEDIA 1 ")
                    CTindrelwaveClient::ParseMediaReply(rest);
                std::vector<uint8_t> bytes;
                UTindrelwavePasswords::DecodeBase64(bytes, rest.UTF8());
            } catch (const LException&) {
            }
        }
    }
    return 0;
}
