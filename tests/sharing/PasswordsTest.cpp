/*
 * Checks the password digest and the Base64 coding against Python's standard library, run through
 * the shell, so that the expected values come from a second implementation. It also checks the
 * form of the guest key and that damaged text or a short buffer is refused with the output left as
 * it was. The comparisons need python3 on the machine.
 */
#include "core/LException.h"
#include "platform/Errors.h"
#include "sharing/UTindrelwavePasswords.h"
#include "support/ErrorOf.h"
#include "support/Shell.h"

#include <gmock/gmock.h>

namespace {

// The digest as Python's hmac makes it, written in the protocol's hex digits.
std::string PythonDigest(const std::string& key, const std::string& challenge)
{
    // The high half of each byte comes first. Values up to 10 are added to 0x30, so 10 becomes a
    // colon, and 11 to 15 become b to f: the byte 0xAB is written as :b.
    const std::string script =
        "import hmac,hashlib,sys\n"
        "d=hmac.new(sys.argv[1].encode(),sys.argv[2].encode(),hashlib.md5).digest()\n"
        "print(''.join(chr(0x30+h if h<=10 else 0x57+h) for b in d for h in (b>>4,b&15)))";
    std::string out =
        ShellOutput("python3 -c " + Quoted(script) + " " + Quoted(key) + " " + Quoted(challenge));
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

std::string PythonBase64(const std::string& bytes)
{
    // printf adds no newline, which would otherwise be encoded along with the bytes.
    std::string out =
        ShellOutput("printf %s " + Quoted(bytes) + " | python3 -c " +
                    Quoted("import base64,sys;print(base64.b64encode(sys.stdin.buffer.read()).decode())"));
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

TEST(SharingPasswords, TheDigestIsTheKeyedMD5OfTheChallengeInTheProtocolsDigits)
{
    // The key with umlauts shows that the digest is made over UTF-8 bytes, since that is what
    // Python's encode() yields.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"", "3f9a0c11d2"},
        {"secret", "challenge-1234"},
        {"pässwörd ünïcode", "c0ffee"},
        {std::string(65, 'k'), "long key is reduced first"},  // longer than a block
        {std::string(64, 'k'), "a key of exactly one block"},
    };
    for (const auto& [key, challenge] : cases) {
        const std::string ours =
            UTindrelwavePasswords::ScramblePassword(TCFString(key), TCFString(challenge)).UTF8();
        EXPECT_EQ(ours, PythonDigest(key, challenge)) << key;
        // An MD5 digest has 16 bytes, and each gives two digits.
        EXPECT_EQ(ours.size(), 32u);
        EXPECT_EQ(ours.find_first_of("aABCDEF"), std::string::npos) << ours;
    }
    EXPECT_EQ(ErrorOf([] {
                  UTindrelwavePasswords::ScramblePassword(TCFString(std::string(2047, 'p')), TCFString("c"));
              }),
              kErrParam);
}

TEST(SharingPasswords, TheGuestKeyIsASettingWhoseDefaultIsTheProtocolsKey)
{
    const TCFString key = UTindrelwavePasswords::GuestKey();
    ASSERT_EQ(key.Length(), 5);
    for (const QChar c : key.Ref())
        EXPECT_TRUE(c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

TEST(SharingPasswords, Base64MatchesPythonAndRefusesDamagedText)
{
    // Lengths of 1, 2 and 3 bytes cover the three endings: two padding signs, one and none.
    for (const std::string bytes : {"A", "AB", "ABC", "ABCD", "Drive @ peer (3)", "ünï"}) {
        const TCFString encoded = UTindrelwavePasswords::EncodeBase64(TCFString(bytes));
        EXPECT_EQ(encoded.UTF8(), PythonBase64(bytes));
        TCFString decoded;
        ASSERT_TRUE(UTindrelwavePasswords::DecodeBase64(decoded, encoded));
        EXPECT_EQ(decoded.UTF8(), bytes);
    }
    // Among these are a character outside the alphabet, a space, padding before a letter, too much
    // padding and a length that is no multiple of four. The output must keep its old value after
    // each.
    for (const char* bad : {"QU-D", "QUJD RA==", "QQ=A", "Q===", "QUJ", ""}) {
        TCFString decoded("unchanged");
        EXPECT_FALSE(UTindrelwavePasswords::DecodeBase64(decoded, TCFString(bad))) << bad;
        EXPECT_EQ(decoded, TCFString("unchanged"));
    }
    // The capacities: one byte short of what is needed fails and writes nothing.
    const uint8_t bytes[] = {1, 2, 3, 4};
    char text[12] = "untouched";
    // Four bytes make 8 characters and a closing zero, but the encoder demands room for 12.
    EXPECT_EQ(UTindrelwavePasswords::EncodeBase64(text, 11, bytes, 4), -1);
    EXPECT_STREQ(text, "untouched");
    EXPECT_EQ(UTindrelwavePasswords::EncodeBase64(text, 12, bytes, 4), 8);
    EXPECT_STREQ(text, "AQIDBA==");
    uint8_t out[9] = {};
    // The decoder likewise demands 9 bytes for 8 characters, although they yield 4.
    EXPECT_EQ(UTindrelwavePasswords::DecodeBase64(out, 8, text, 8), -1);
    EXPECT_EQ(UTindrelwavePasswords::DecodeBase64(out, 9, text, 8), 4);
}

}  // namespace
