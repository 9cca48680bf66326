// Caption and teletext PES payloads from outside, standard units and the recorder's private ones, fed
// whole and in pieces: every decoded line stays inside its buffer and has the length of its format.
#include "media/streams/recordings/CVBIParser.h"

#include "support/FuzzRequire.h"

namespace {

class Client : public CVBIParserClient {
public:
    void VBIDataArrived(AVFrameVBI* frame, CVBIParserClientDataFormat format, int32_t parity, int32_t,
                        uint8_t, const void* data, int32_t length) override
    {
        FuzzRequire(frame && data && (parity == 0 || parity == 1));
        const int32_t expected[] = {0, 45, -1, 0, 2, 2};
        FuzzRequire(format >= 1 && format <= 5 && format != 3);
        FuzzRequire(format == kVBIVPS ? (length == 20 || length == 15) : length == expected[format]);
        const auto* bytes = static_cast<const uint8_t*>(data);
        sum += bytes[0] + bytes[length - 1];
        if (format == kVBIClosedCaptions)
            FuzzRequire((bytes[0] == 0xFF || bytes[0] < 0x80) && (bytes[1] == 0xFF || bytes[1] < 0x80));
    }
    unsigned sum = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Client client;
    CVBIParser parser(&client);
    const int32_t length = int32_t(size);
    parser.ParseData(kVBIParserETSI, data, length, 0, true, 900000, 900000);
    // The same bytes as one PES in three pieces that announces its length.
    const int32_t third = length / 3;
    parser.ParseData(kVBIParserETSI, data, third, length, true, 900000, 900000);
    parser.ParseData(kVBIParserETSI, data + third, third, 0, false, -1, 903003);
    parser.ParseData(kVBIParserETSI, data + 2 * third, length - 2 * third, 0, false, -1, 906006);
    return 0;
}
