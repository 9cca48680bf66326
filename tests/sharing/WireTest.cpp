/*
 * Checks the wire layer on its own, with a MemoryChannel in place of a connection: input is a
 * prepared string, output is compared byte by byte. Writing is tested first, for command lines and
 * then for packs, with the largest size taken and the first size refused. Reading follows, from
 * single items up to ReadCommand, which passes over stray items until a wanted prefix arrives or
 * its attempts run out. Each test builds its own channels, so none depends on another's order.
 */
#include "support/sharing/MemoryChannel.h"

#include "core/LException.h"
#include "platform/Errors.h"
#include "sharing/CTindrelwaveIO.h"
#include "support/ErrorOf.h"

#include <gmock/gmock.h>

namespace {

using tindrelwave::CTindrelwaveWire;

// Remembers the errors the peer reported instead of showing them.
class RecordingWire : public CTindrelwaveWire {
public:
    using CTindrelwaveWire::CTindrelwaveWire;
    // One entry per reported error, in order of arrival; it stays empty when an error ends in an
    // exception without being shown.
    std::vector<std::pair<int32_t, std::string>> fShown;

protected:
    void ShowPeerError(int32_t code, const TCFString& message) override
    {
        fShown.emplace_back(code, message.UTF8());
    }
};

TEST(SharingWire, CommandLinesAreCutAtTheLimitAndCarryNoControlBytes)
{
    MemoryChannel channel;
    CTindrelwaveWire wire(channel);
    // 65530 bytes plus the closing LF make 65531 written; one byte more of text is refused.
    wire.WriteCommand(TCFString(std::string(65530, 'x')));
    EXPECT_EQ(channel.Written().size(), 65531u);
    EXPECT_EQ(channel.Written().back(), 0x0A);
    EXPECT_EQ(ErrorOf([&] { wire.WriteCommand(TCFString(std::string(65531, 'x'))); }), kErrParam);
    // A character of two UTF-8 bytes counts twice.
    EXPECT_EQ(ErrorOf([&] { wire.WriteCommand(TCFString(std::string(65529, 'x') + "é")); }), kErrParam);
    // The count is unchanged, so a refused command leaves nothing on the channel, not even a cut
    // line.
    EXPECT_EQ(channel.Written().size(), 65531u);

    MemoryChannel small;
    CTindrelwaveWire other(small);
    // CR, tab and LF inside a command each become an underscore, so one command cannot turn into
    // two lines. The empty command after it writes nothing, not even an LF.
    other.WriteCommand(TCFString("a\rb\tc\nd"));
    other.WriteCommand(TCFString());
    EXPECT_EQ(small.WrittenText(), "a_b_c_d\n");
}

TEST(SharingWire, PacksCarryTheirLengthLessOneAndRefuseBadSizes)
{
    MemoryChannel channel;
    CTindrelwaveWire wire(channel);
    const std::vector<uint8_t> one{0x42};
    const std::vector<uint8_t> full(65536, 0x17);
    wire.WritePack(7, one);
    wire.WritePack(0, full);
    const auto& out = channel.Written();
    ASSERT_EQ(out.size(), 5u + 4u + 65536u);
    // The header is 0xFF, the channel, then the length less one, high byte first: one byte gives
    // 0, 0 and 65536 bytes give 0xFF, 0xFF. An empty pack therefore has no encoding.
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 5),
              (std::vector<uint8_t>{0xFF, 7, 0, 0, 0x42}));
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + 5, out.begin() + 9),
              (std::vector<uint8_t>{0xFF, 0, 0xFF, 0xFF}));
    EXPECT_EQ(ErrorOf([&] { wire.WritePack(256, one); }), kErrParam);
    EXPECT_EQ(ErrorOf([&] { wire.WritePack(0, {}); }), kErrParam);
    const std::vector<uint8_t> over(65537);
    EXPECT_EQ(ErrorOf([&] { wire.WritePack(0, over); }), kErrParam);
    EXPECT_EQ(out.size(), 5u + 4u + 65536u);
}

TEST(SharingWire, ALineLongerThanTheProtocolAllowsEndsTheSession)
{
    std::vector<uint8_t> payload(65536);
    {
        // 65535 bytes before the LF are still read as one line, more than WriteCommand will send.
        MemoryChannel channel(std::string(65535, 'y') + "\n");
        CTindrelwaveWire wire(channel);
        EXPECT_EQ(wire.ReadCommandOrPack(payload).text.Length(), 65535);
    }
    MemoryChannel channel(std::string(70000, 'y') + "\n");
    CTindrelwaveWire wire(channel);
    EXPECT_EQ(ErrorOf([&] { wire.ReadCommandOrPack(payload); }), kErrSharingUnexpectedReply);
}

TEST(SharingWire, ItemsAreToldApartByTheirFirstByte)
{
    std::string input = "\nrest\n";               // a lone LF starts a line of its own
    // The explicit 4 keeps the zero byte, at which a plain literal would end. The length field 2
    // means three bytes, so "abc" is the pack and "NUL" begins the next line.
    input += std::string("\xFF\x03\x00\x02", 4);  // a pack of 3 bytes on channel 3
    input += "abcNUL";
    // A zero byte ends a line just as LF does.
    input += std::string("\0", 1);
    std::vector<uint8_t> payload(65536);
    MemoryChannel channel(input);
    CTindrelwaveWire wire(channel);
    EXPECT_EQ(wire.ReadCommandOrPack(payload).text, TCFString("\nrest"));
    const tindrelwave::WireItem pack = wire.ReadCommandOrPack(payload);
    EXPECT_TRUE(pack.isPack);
    EXPECT_EQ(pack.channel, 3);
    EXPECT_EQ(pack.length, 3);
    EXPECT_EQ(std::string(payload.begin(), payload.begin() + 3), "abc");
    EXPECT_EQ(wire.ReadCommandOrPack(payload).text, TCFString("NUL"));
    // With the input used up, a further read is an I/O error rather than an empty item.
    EXPECT_EQ(ErrorOf([&] { wire.ReadCommandOrPack(payload); }), kErrSocketIO);
}

TEST(SharingWire, AnExpectedReplyWaitsOutStrayItemsAndErrorLines)
{
    struct Case {
        std::string input;
        // How many items may be read, stray ones included, before the call gives up.
        int attempts;
        int32_t error;          // 0: the reply comes
        std::string answered;   // what this side sent meanwhile
        int32_t shownCode = 0;  // a peer error shown to the user
    };
    // Stray packs and commands are answered with an ERROR line, but a peer's ERROR line gets no
    // answer. It counts only on the last attempt: 808 with one attempt is shown and ends silently,
    // while with three the input runs out first and nothing is shown.
    const std::vector<Case> cases{
        {"ACK X 12\n", 1, 0, ""},
        {std::string("\xFF\x00\x00\x00", 4) + "zACK X 12\n", 2, 0,
         "ERROR 991 A data pack was not expected here.\n"},
        {"HELLO\nACK X 12\n", 2, 0, "ERROR 993 That command was not expected here.\n"},
        {"ERROR 808 busy\nACK X 12\n", 2, 0, ""},
        {"ERROR 808 busy\n", 1, tindrelwave::kErrSilent, "", 808},
        {"ERROR 802 x\n", 1, kErrSharingPeerError, ""},
        {"HELLO\n", 1, kErrSharingUnexpectedReply, "ERROR 993 That command was not expected here.\n"},
        {"ERROR 808 busy\n", 3, kErrSocketIO, ""},
    };
    for (const Case& c : cases) {
        MemoryChannel channel(c.input);
        RecordingWire wire(channel);
        TCFString rest;
        const int32_t error = ErrorOf([&] { rest = wire.ReadCommand(TCFString("ACK X "), c.attempts); });
        EXPECT_EQ(error, c.error) << c.input;
        if (c.error == 0) {
            // Only what follows the prefix is returned: "ACK X 12" gives "12".
            EXPECT_EQ(rest, TCFString("12"));
        }
        EXPECT_EQ(channel.WrittenText(), c.answered) << c.input;
        if (c.shownCode != 0)
            EXPECT_THAT(wire.fShown,
                        testing::ElementsAre(testing::Pair(c.shownCode, testing::HasSubstr("busy with"))));
        else
            EXPECT_TRUE(wire.fShown.empty());
    }
}

TEST(SharingWire, AnUnknownPeerErrorCarriesThePeersWords)
{
    MemoryChannel channel(std::string("ERROR 802 x\n"));
    CTindrelwaveWire wire(channel);
    try {
        wire.ReadCommand(TCFString("ACK "), 1);
        FAIL();
    } catch (const LException& failure) {
        EXPECT_EQ(failure.GetErrorCode(), kErrSharingPeerError);
        EXPECT_THAT(failure.GetErrorString().UTF8(), testing::HasSubstr("802 x"));
    }
}

}  // namespace
