/*
 * Checks the eight bytes that the UDVDCmd encoders write for navigation commands. Each row of a
 * table pairs an encoder call with the expected bytes as text; the loop runs the call on a record,
 * prints the record with Hex and compares the two. A second test adds a condition to a command
 * that is already encoded.
 */
#include "authoring/nav/UDVDCmd.h"

#include <gmock/gmock.h>

#include <functional>
#include <string>

namespace {

std::string Hex(const _NV_CMD& cmd)
{
    std::string text;
    // Two digits, a space and the terminator fill this exactly.
    char byte[4];
    for (uint8_t b : cmd.bytes) {
        std::snprintf(byte, sizeof byte, "%02X ", b);
        text += byte;
    }
    // Drops the space after the last byte; the text is never empty here, as a command has eight
    // bytes.
    text.pop_back();
    return text;
}

struct Case {
    const char* what;
    std::function<void(_NV_CMD&)> encode;
    const char* bytes;
};

// Each encoder fills a record that holds the bytes of another command, so that one that forgets to clear
// it shows.
TEST(UDVDCmd, EncodersGiveTheCommandsBytes)
{
    // A register set merges the operation's high byte with 0x60, so 0x1100 gives 71 and 0x0800
    // gives 68. A button number takes the upper six bits of its byte: 66 keeps 2, written as 2 <<
    // 2 = 08.
    const Case cases[] = {
        {"go to line 5", [](_NV_CMD& c) { UDVDCmd::GoTo(c, 5); }, "00 01 00 00 00 00 00 05"},
        {"jump to title 3", [](_NV_CMD& c) { UDVDCmd::JumpTT(c, 3); }, "30 02 00 00 00 03 00 00"},
        {"GPRM3 = 7", [](_NV_CMD& c) { UDVDCmd::Set(c, 0x1100, 3, 7); }, "71 00 00 03 00 07 00 00"},
        {"if GPRM3 == 2 go to 4", [](_NV_CMD& c) { UDVDCmd::CompareGoTo(c, 0xA0, 3, 2, 4); },
         "00 A1 00 03 00 02 00 04"},
        {"if GPRM1 <= 2 link cell 2", [](_NV_CMD& c) { UDVDCmd::CompareLink(c, 0xE0, 1, 2, 7, 2, 0); },
         "20 E7 00 01 00 02 00 02"},
        {"link chain 9", [](_NV_CMD& c) { UDVDCmd::Link(c, 4, 9, 0); }, "20 04 00 00 00 00 00 09"},
        {"GPRM3 = 0 and link chain 1", [](_NV_CMD& c) { UDVDCmd::SetLink(c, 0x1100, 3, 0, 4, 1, 0); },
         "71 04 00 03 00 00 00 01"},
        {"highlight button 1", [](_NV_CMD& c) { UDVDCmd::SetSystem(c, 0x1600, 1, 0, 0); },
         "56 00 00 00 04 00 00 00"},
        {"call manager chain 12", [](_NV_CMD& c) { UDVDCmd::CallSS(c, 0xC0, 1, 12); },
         "30 08 00 0C 01 C0 00 00"},
        {"jump to manager chain 1", [](_NV_CMD& c) { UDVDCmd::JumpSS(c, 0xC0, 0, 1); },
         "30 06 00 01 00 C0 00 00"},
        {"if GPRM0 > 4 then GPRM0 = 1", [](_NV_CMD& c) { UDVDCmd::CompareSet(c, 0xD0, 0, 4, 0x1100, 0, 1); },
         "71 D0 00 00 00 01 00 04"},
        {"GPRM4 = random(GPRM7)", [](_NV_CMD& c) { UDVDCmd::Set(c, 0x0800, 4, 7); },
         "68 00 00 04 00 07 00 00"},
        {"the destination register keeps 4 bits", [](_NV_CMD& c) { UDVDCmd::Set(c, 0x1100, 0x13, 1); },
         "71 00 00 03 00 01 00 00"},
        {"button 64 does not fit 6 bits", [](_NV_CMD& c) { UDVDCmd::Link(c, 1, 1, 64 + 2); },
         "20 01 00 00 00 00 08 01"},
        {"streams", [](_NV_CMD& c) { UDVDCmd::SetSystem(c, 0x1100, 0x81, 0x82, 0x83); },
         "51 00 00 81 82 83 00 00"},
        {"nop", [](_NV_CMD& c) { UDVDCmd::Nop(c); }, "00 00 00 00 00 00 00 00"},
    };
    for (const Case& each : cases) {
        _NV_CMD cmd;
        cmd.bytes.fill(0xEE);
        each.encode(cmd);
        EXPECT_EQ(Hex(cmd), each.bytes) << each.what;
    }
}

TEST(UDVDCmd, InsertCompareMakesAJumpConditional)
{
    _NV_CMD cmd = UDVDCmd::Make(&UDVDCmd::JumpTT, 4);
    // The jump alone is 30 02 00 00 00 04 00 00. The comparison adds 0x20 to the second byte and
    // puts its operands in the last two, which this jump leaves at zero.
    UDVDCmd::InsertCompare(cmd, UDVDCmd::kEqualRegister, 1, 2);
    EXPECT_EQ(Hex(cmd), "30 22 00 00 00 04 01 02");
}

}  // namespace
