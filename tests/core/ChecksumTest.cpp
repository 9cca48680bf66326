/*
 * Checks digests, CRCs and small sums against Python's hashlib and zlib, published vectors and
 * worked values. Most tests go through RecordOf, which starts a record, feeds it in uneven pieces
 * and finishes it, so a result that depended on how the input is cut would show. A record goes
 * through Init, its updates and Finalize in that order, with the same client passed throughout.
 * CRC, MD5 and first-SHA records also run with a null client, while a SHA-256 record refuses to
 * start without one.
 */
#include "core/CChecksum.h"
#include "core/CDigestState.h"
#include "core/CRC16.h"
#include "core/UHDIChecksum.h"
#include "platform/Errors.h"

#include "support/ErrorOf.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

#include <map>
#include <sstream>

namespace {

// Two lowercase digits for each byte, high half first, so 0x0B gives "0b". That is the form
// hexdigest and %08x print, which lets the tests compare plain strings.
std::string Hex(std::span<const uint8_t> bytes)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (const uint8_t byte : bytes) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 15];
    }
    return text;
}

// The span only borrows the characters, so the text must outlive it, as the string literals passed
// here do.
std::span<const uint8_t> Bytes(std::string_view text)
{
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Feeds `data` in pieces of growing, uneven sizes.
template <class Feed>
void FeedInPieces(std::span<const uint8_t> data, Feed feed)
{
    // The pieces are 1, 4, 13, 40, 121 bytes and so on, the last cut to what is left, so cuts fall
    // inside hash blocks as well as across them. Empty data never calls `feed`, which makes size 0
    // a record finished without an update.
    size_t piece = 1;
    while (!data.empty()) {
        const size_t now = std::min(piece, data.size());
        feed(data.first(now));
        data = data.subspan(now);
        piece = piece * 3 + 1;
    }
}

HDIChecksumStructBE RecordOf(uint32_t type, std::span<const uint8_t> data, CHDIChecksumClient* client)
{
    HDIChecksumStructBE record;
    UHDIChecksum::Init(record, client, type);
    FeedInPieces(data, [&](std::span<const uint8_t> piece) { UHDIChecksum::Update(record, client, piece); });
    UHDIChecksum::Finalize(record, client);
    return record;
}

struct Reference {
    const char* name;  // in Python's hashlib
    DigestAlgorithm algorithm;
    uint32_t recordType;  // 0 when the record has no such type
};

// The rows stand in the order in which the Python script prints its digests, because the answers
// are read back word by word without names. A row added or moved here needs the same change in the
// script.
constexpr Reference kReferences[] = {
    {"md5", DigestAlgorithm::kMD5, kHDIChecksumMD5},
    {"sha1", DigestAlgorithm::kSHA1, kHDIChecksumSHA1},
    {"sha224", DigestAlgorithm::kSHA224, 0},
    {"sha256", DigestAlgorithm::kSHA256, kHDIChecksumSHA256},
    {"sha384", DigestAlgorithm::kSHA384, kHDIChecksumSHA384},
    {"sha512", DigestAlgorithm::kSHA512, kHDIChecksumSHA512},
};

// Around the block boundaries of 64 and 128 bytes, and long enough to take many blocks.
constexpr size_t kSizes[] = {0, 1, 3, 55, 56, 63, 64, 111, 112, 128, 1000, 300000};

}  // namespace

TEST(Checksum, DigestsAndCRCEqualPythons)
{
    const TempFolder folder;
    std::string files;
    // Both the file name and the seed come from the size, so the second loop can make the same
    // bytes again instead of reading the files back.
    for (const size_t size : kSizes) {
        WriteBytes(folder / std::to_string(size), RandomBytes(size, unsigned(size) + 7));
        files += " " + Quoted(folder / std::to_string(size));
    }
    // The script stands in single quotes for the shell, so inside it only double quotes are used.
    // It prints seven words for each file, six digests and the CRC, in the order of kSizes.
    std::istringstream answers(ShellOutput(
        "python3 -c 'import sys, hashlib, zlib\n"
        "for name in sys.argv[1:]:\n"
        "    data = open(name, \"rb\").read()\n"
        "    print(*[hashlib.new(h, data).hexdigest() for h in (\"md5\", \"sha1\", \"sha224\", \"sha256\","
        " \"sha384\", \"sha512\")], \"%08x\" % zlib.crc32(data))\n'" +
        files));

    CHDIChecksumClient client;
    for (const size_t size : kSizes) {
        SCOPED_TRACE(size);
        const std::vector<uint8_t> data = RandomBytes(size, unsigned(size) + 7);
        for (const Reference& reference : kReferences) {
            SCOPED_TRACE(reference.name);
            std::string expected;
            answers >> expected;
            EXPECT_EQ(Hex(CDigestState::Of(reference.algorithm, data)), expected);
            // SHA-224 has no record type, but its word has already been read above, so skipping
            // the record does not shift the answers that follow.
            if (reference.recordType) {
                const HDIChecksumStructBE record = RecordOf(reference.recordType, data, &client);
                EXPECT_EQ(Hex(record.Value()), expected);
                // The record's size counts bits, four for each hex digit: the 32 digits of an MD5
                // make 128.
                EXPECT_EQ(record.size, expected.size() * 4);
            }
        }
        std::string crc;
        answers >> crc;
        EXPECT_EQ(Hex(RecordOf(kHDIChecksumCRC32, data, nullptr).Value()), crc);
        // The object has no finishing step: GetChecksum gives the final CRC after whatever pieces
        // went in.
        CCRC32Checksum whole;
        FeedInPieces(data, [&](std::span<const uint8_t> piece) { whole.ChecksumBytes(piece); });
        EXPECT_EQ(whole.GetChecksum(), std::stoul(crc, nullptr, 16));
    }
}

TEST(Checksum, FirstSHAMatchesThePublishedVectors)
{
    EXPECT_EQ(Hex(RecordOf(kHDIChecksumSHA, Bytes("abc"), nullptr).Value()),
              "0164b8a914cd2a5e74c4f7ff082c4d97f1edf880");
    // This text is 56 bytes long, which leaves no room in a 64-byte block for the padding byte and
    // the 8-byte length, so a second block is hashed.
    EXPECT_EQ(Hex(CDigestState::Of(DigestAlgorithm::kSHA0,
                                   Bytes("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"))),
              "d2516ee1acfa5baf33dfc1c471e438449ef134c8");
}

TEST(Checksum, StoredRecordIsBigEndianAndReadsBack)
{
    const HDIChecksumStructBE record = RecordOf(kHDIChecksumCRC32, Bytes("123456789"), nullptr);
    std::vector<uint8_t> stored;
    platform::BigEndianWriter out(stored);
    record.Write(out);
    ASSERT_EQ(stored.size(), kHDIChecksumRecordSize);
    // Type 2, then a size of 0x20 = 32 bits, then the CRC, each a four-byte word with the high
    // byte first. cbf43926 is the usual check value of CRC-32 for these nine digits.
    EXPECT_EQ(Hex(std::span(stored).first(12)), "0000000200000020cbf43926");
    EXPECT_TRUE(std::all_of(stored.begin() + 12, stored.end(), [](uint8_t b) { return b == 0; }));

    platform::BigEndianReader in(stored);
    EXPECT_TRUE(SameChecksum(HDIChecksumStructBE::Read(in), record));

    // An unfinished record would store a value that no reader could check.
    HDIChecksumStructBE running;
    UHDIChecksum::Init(running, nullptr, kHDIChecksumCRC32);
    EXPECT_EQ(ErrorOf([&] { running.Write(out); }), kErrParam);
}

TEST(Checksum, SmallChecksumsAndTypes)
{
    uint32_t dc42 = 0;
    // Each big-endian word is added and the sum rotated right by one bit: 0 + 1 becomes
    // 0x80000000, and adding 2 gives 0x80000002, which becomes 0x40000001. The odd last byte,
    // 0xFF, takes no part.
    CDC42Checksum::UpdateDC42(dc42, std::vector<uint8_t>{0x00, 0x01, 0x00, 0x02, 0xFF});
    EXPECT_EQ(dc42, 0x40000001u);

    CCRC32Checksum crc;
    EXPECT_EQ(crc.GetChecksum(), 0u);
    crc.ChecksumBytes(Bytes("123456789"));
    HDIChecksumStructBE fromObject;
    crc.GetHDIChecksum(fromObject);
    EXPECT_TRUE(SameChecksum(fromObject, RecordOf(kHDIChecksumCRC32, Bytes("123456789"), nullptr)));

    // The CRC-28 records run the reflected procedure over the table of the unreflected polynomial.
    EXPECT_EQ(RecordOf(kHDIChecksumCRC28, std::vector<uint8_t>{0x01}, nullptr).FirstWord(), 0x03BC323Fu);

    // A type that is not known raises no error: the record turns into kHDIChecksumNone with size
    // 0, and the update and Finalize pass without effect.
    const HDIChecksumStructBE unknown = RecordOf(12, Bytes("data"), nullptr);
    EXPECT_EQ(unknown.type, kHDIChecksumNone);
    EXPECT_EQ(unknown.size, 0u);
}

TEST(Checksum, ConstantRunsEqualTheBytesThemselves)
{
    CHDIChecksumClient client;
    for (uint32_t type = kHDIChecksumCRC28; type <= kHDIChecksumSHA512; ++type) {
        for (const auto& [value, count] : std::map<uint8_t, uint64_t>{{0x00, 100000}, {0xA5, 9001}}) {
            SCOPED_TRACE(testing::Message() << "type " << type << " value " << int(value));
            HDIChecksumStructBE record;
            UHDIChecksum::Init(record, &client, type);
            UHDIChecksum::Update(record, &client, Bytes("head"));
            // The four bytes before it make the run start inside a block, and it ends inside one
            // too: 4 + 9001 = 140 * 64 + 45.
            UHDIChecksum::UpdateWithConstant(record, &client, value, count);
            UHDIChecksum::Finalize(record, &client);

            std::vector<uint8_t> bytes{'h', 'e', 'a', 'd'};
            bytes.resize(4 + count, value);
            EXPECT_TRUE(SameChecksum(record, RecordOf(type, bytes, &client)));
        }
    }
}

TEST(Checksum, CopyOfARunningRecordContinuesOnItsOwn)
{
    HDIChecksumStructBE first;
    UHDIChecksum::Init(first, nullptr, kHDIChecksumMD5);
    UHDIChecksum::Update(first, nullptr, Bytes("ab"));
    // The running MD5 state is copied with the record, so the two go on from "ab" separately. The
    // SHA-384 copy in the next test behaves differently.
    HDIChecksumStructBE second = first;
    UHDIChecksum::Update(first, nullptr, Bytes("c"));
    UHDIChecksum::Update(second, nullptr, Bytes("x"));
    UHDIChecksum::Finalize(first, nullptr);
    UHDIChecksum::Finalize(second, nullptr);
    EXPECT_EQ(Hex(first.Value()), Hex(CDigestState::Of(DigestAlgorithm::kMD5, Bytes("abc"))));
    EXPECT_EQ(Hex(second.Value()), Hex(CDigestState::Of(DigestAlgorithm::kMD5, Bytes("abx"))));
}

// Where a digest cannot be computed the caller learns so, instead of storing a digest of zeros.
TEST(Checksum, UnavailableDigestIsAnError)
{
    HDIChecksumStructBE record;
    EXPECT_EQ(ErrorOf([&] { UHDIChecksum::Init(record, nullptr, kHDIChecksumSHA256); }), kErrParam);

    CHDIChecksumClient owner, stranger;
    UHDIChecksum::Init(record, &owner, kHDIChecksumSHA384);
    // The running state belongs to the client given to Init, so another client or none is refused.
    // The refusals leave that state alone: the owner then still finishes it to the digest of no
    // data.
    EXPECT_EQ(ErrorOf([&] { UHDIChecksum::Update(record, &stranger, Bytes("x")); }), kErrParam);
    EXPECT_EQ(ErrorOf([&] { UHDIChecksum::Finalize(record, nullptr); }), kErrParam);
    // This copy refers to the same state in `owner` and gets none of its own.
    HDIChecksumStructBE copy = record;
    UHDIChecksum::Finalize(record, &owner);
    EXPECT_EQ(Hex(record.Value()), Hex(CDigestState::Of(DigestAlgorithm::kSHA384, {})));
    // The state went with the first record that finished it.
    EXPECT_EQ(ErrorOf([&] { UHDIChecksum::Finalize(copy, &owner); }), kErrParam);
    // A finished digest takes no more data.
    EXPECT_EQ(ErrorOf([&] { UHDIChecksum::Update(record, &owner, Bytes("x")); }), kErrParam);
}

TEST(CRC16, MatchesTheXmodemCheckValueAndContinuesFromAStart)
{
    const std::string text = "123456789";
    EXPECT_EQ(CRC16(text.data(), 9, 0), 0x31C3);
    // The CRC of the first four bytes is the start for the other five, which works because no
    // final step alters the value. With no bytes the start comes back unchanged.
    EXPECT_EQ(CRC16(text.data() + 4, 5, CRC16(text.data(), 4, 0)), 0x31C3);
    EXPECT_EQ(CRC16(text.data(), 0, 0x1234), 0x1234);
}
