/*
 * Checks the routines on length-prefixed strings: copying, comparing, appending, cutting, editing
 * in place and filling in parameters. P holds such a string in a full 256-byte buffer and can be
 * passed straight to the routines. Two limits return throughout: 255 bytes of text, the most a
 * length byte can tell, and whole UTF-8 characters where text is cut.
 */
#include "core/types/PStrings.h"

#include <gmock/gmock.h>

#include <cstring>
#include <string>

namespace {

// A length-prefixed copy of `text` (which must fit).
struct P {
    explicit P(const std::string& text)
    {
        bytes[0] = static_cast<unsigned char>(text.size());
        std::memcpy(bytes + 1, text.data(), text.size());
    }
    std::string Text() const { return {reinterpret_cast<const char*>(bytes + 1), bytes[0]}; }
    // Lets a P stand wherever a routine takes its string, also as a temporary, which lives until
    // the call's full expression ends.
    operator unsigned char*() { return bytes; }
    Str255 bytes = {};
};

TEST(PStrings, CopiesAndComparisons)
{
    P source("Disc"), target("");
    CopyPString(source, target);
    EXPECT_EQ(target.Text(), "Disc");
    EXPECT_TRUE(PStrEqual(source, target));
    P disk("Disk");
    EXPECT_FALSE(PStrEqual(source, disk));
    EXPECT_TRUE(PStrNEqual(source, disk, 3));
    // Asking for more characters than the strings have does not make them equal; the last letter
    // still differs.
    EXPECT_FALSE(PStrNEqual(source, disk, 5));
    EXPECT_TRUE(PStrContains(source, P("is")));
    EXPECT_TRUE(PStrContains(source, P("")));
    EXPECT_FALSE(PStrContains(source, P("IS")));
    EXPECT_TRUE(EqualMem("abc", "abd", 2));
    EXPECT_FALSE(EqualMem("abc", "abd", 3));

    char c[256];
    FWKptocstrcpy(c, source);
    EXPECT_STREQ(c, "Disc");
    // 300 characters do not fit the length byte, so the copy is cut to 255.
    FWKctopstrcpy(target, std::string(300, 'x').c_str());
    EXPECT_EQ(target.Text(), std::string(255, 'x'));
}

TEST(PStrings, AppendingStopsAt255BetweenCharacters)
{
    P text(std::string(250, 'a'));
    // With 250 bytes in place there is room for 5 more: "bcdef" goes in and "gh" is dropped.
    PStrCat(text, P("bcdefgh"));
    EXPECT_EQ(text.Text(), std::string(250, 'a') + "bcdef");
    // Adding to a full string must leave it alone; a length byte that went on counting would wrap
    // to 0.
    PAddChar(text, 'z');
    EXPECT_EQ(text.bytes[0], 255);
    PAddBlank(text);
    EXPECT_EQ(text.Text().back(), 'f');

    // "é" takes two bytes: at 254 bytes it no longer fits whole.
    P nearlyFull(std::string(254, 'a'));
    ConcatPStrings(nearlyFull, P("\xC3\xA9"));
    EXPECT_EQ(nearlyFull.bytes[0], 254);

    P number("Track ");
    PAddNum(number, -12);
    EXPECT_EQ(number.Text(), "Track -12");
    P entry("> ");
    // The listed text brings its own blank, hence two blanks in the result. An index past the list
    // adds nothing.
    PAddIndString(entry, 1500, 2);
    EXPECT_EQ(entry.Text(), ">  GB");
    PAddIndString(entry, 1500, 99);
    EXPECT_EQ(entry.Text(), ">  GB");
}

TEST(PStrings, NCopyCutsBetweenCharacters)
{
    P text("ab\xE6\x97\xA5z");  // a three-byte character after two bytes
    struct Case {
        int n;
        std::string expected;
    };
    // The character fills bytes 3 to 5, so a limit of 3 or 4 falls inside it and the copy goes
    // back to "ab". A limit beyond the end copies the whole text.
    for (const Case& c :
         {Case{2, "ab"}, Case{3, "ab"}, Case{4, "ab"}, Case{5, "ab\xE6\x97\xA5"}, Case{9, text.Text()}}) {
        P copy("");
        PStrNCopy(text, copy, c.n);
        EXPECT_EQ(copy.Text(), c.expected) << c.n;
    }
    PStrNCopy(text, text, 4);  // in place
    EXPECT_EQ(text.Text(), "ab");
    const char* bytes = "a\xE6\x97\xA5";
    // 0 is a character of a single byte, -1 the first byte of a longer one and 1 a later byte. In
    // the Roman script each byte is a character by itself.
    EXPECT_EQ(InterruptSafeCharacterByteType(bytes, 0, kScriptCurrent), 0);
    EXPECT_EQ(InterruptSafeCharacterByteType(bytes, 1, kScriptCurrent), -1);
    EXPECT_EQ(InterruptSafeCharacterByteType(bytes, 2, kScriptCurrent), 1);
    EXPECT_EQ(InterruptSafeCharacterByteType(bytes, 1, kScriptRoman), 0);
}

TEST(PStrings, EditsInPlace)
{
    // A string of blanks keeps one of them and does not become empty.
    P blanks("   ");
    PStrStripLeadingBlanks(blanks, blanks);
    EXPECT_EQ(blanks.Text(), " ");
    P padded("  x y");
    PStrStripLeadingBlanks(padded, padded);
    EXPECT_EQ(padded.Text(), "x y");

    char mixed[] = "MiXeD 42";
    PLowerText(mixed, 4);
    EXPECT_STREQ(mixed, "mixeD 42");

    // Reading skips a leading blank, takes the longest number and ignores what follows; without a
    // number the value is 0.
    for (const auto& [text, value] :
         {std::pair<std::string, double>{"2.5", 2.5}, {" -1e3x", -1000}, {"+4", 4}, {"abc", 0}, {"", 0}})
        EXPECT_EQ(PStr2Double(P(text)), value) << text;

    Str255 both = {};
    std::strcpy(reinterpret_cast<char*>(both), "hello");
    // Both conversions work within the one buffer, so the length has to be checked before
    // PStrToCStr turns the text back.
    unsigned char* pascal = CStrToPStr(reinterpret_cast<char*>(both));
    EXPECT_EQ(pascal[0], 5);
    EXPECT_STREQ(PStrToCStr(pascal), "hello");
    EXPECT_EQ(PStrToCStr(nullptr), nullptr);
    EXPECT_EQ(CStrToPStr(nullptr), nullptr);
}

TEST(PStrings, PlugParams)
{
    P text("^0 and ^1, ^2^3 ^4 ^0^");
    // A null parameter and an empty one both remove their marker, and a marker that returns is
    // filled each time. There are four parameters, so "^4" stays, as does the lone "^" at the end.
    PPlugParams(text, P("A"), nullptr, P("C"), P(""));
    EXPECT_EQ(text.Text(), "A and , C ^4 A^");
    P grows("^0^0");
    // Twice 200 characters would be 400; the result stops at 255.
    PPlugParams(grows, P(std::string(200, 'x')), nullptr, nullptr, nullptr);
    EXPECT_EQ(grows.Text(), std::string(255, 'x'));
}

}  // namespace
