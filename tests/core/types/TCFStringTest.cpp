/*
 * Checks the string class from construction and encoding through searching, editing and file names
 * to sorting and message texts. Input that cannot be converted has to give the empty string. For
 * Mac Roman and for decomposed accents the expected text comes from Python, run through the shell,
 * so the class is not judged by its own tables. Lengths and ranges count UTF-16 units, while the
 * limits of the C string calls count bytes, and many cases sit where the two differ.
 */
#include "core/types/TCFString.h"

#include "core/types/TextEncoding.h"
#include "platform/Errors.h"
#include "support/ErrorOf.h"
#include "support/Shell.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace {

// Needs python3 on the machine. What it returns includes the line end that print adds, so the
// comparisons append "\n" to their own side.
std::string Python(const std::string& program)
{
    return ShellOutput("python3 -c " + Quoted(program));
}

// The text as Python's escapes, for comparing with what Python printed.
std::string Escaped(const TCFString& text)
{
    std::string out;
    // Goes by UTF-16 units, so a character beyond the first 65536 would come out as two escapes.
    // The texts compared here have none, which keeps the result equal to Python's one escape per
    // character.
    for (const char16_t unit :
         std::u16string(reinterpret_cast<const char16_t*>(text.Ref().utf16()), size_t(text.Length()))) {
        char code[16];
        std::snprintf(code, sizeof code, unit < 0x80 ? "%c" : "\\u%04x", unit);
        out += code;
    }
    return out;
}

TEST(TCFString, UnconvertibleInputIsTheEmptyString)
{
    const unsigned char invalidPascal[] = {2, 0xC3, 0x28};
    const TCFString made[] = {
        TCFString(static_cast<const char*>(nullptr)),
        TCFString("\xC3\x28", kCFStringEncodingUTF8),
        TCFString("caf\xE9", kCFStringEncodingASCII),
        TCFString("text", 0x7777),  // an encoding nobody knows
        TCFString(invalidPascal),
        TCFString(static_cast<const UniChar*>(nullptr), 3),
        TCFString::WithBytes(nullptr, 4, kCFStringEncodingUTF8, false),
    };
    // Broken UTF-8, a byte above 127 in ASCII, an unknown encoding and null pointers all have to
    // end the same way. The buffer starts full of x to show that CString writes the closing zero
    // even then.
    for (const TCFString& text : made) {
        EXPECT_EQ(text, TCFString::Empty);
        EXPECT_EQ(text.Length(), 0);
        char buffer[8] = "xxxxxxx";
        EXPECT_STREQ(text.CString(7, buffer), "");
    }
}

TEST(TCFString, ConstructionFromEachForm)
{
    // The length byte says 5, so the X behind it must not be read.
    const unsigned char pascal[] = {5, 'D', 'i', 's', 'c', 's', 'X'};
    EXPECT_EQ(TCFString(pascal), TCFString("Discs"));
    // With a std::string the length is known, so a zero inside counts as a character.
    EXPECT_EQ(TCFString(std::string("a\0b", 3)).Length(), 3);
    HFSUniStr255 name;
    name.length = 3;
    name.unicode[0] = u'V', name.unicode[1] = u'O', name.unicode[2] = u'B';
    EXPECT_EQ(TCFString(name), TCFString("VOB"));
    // FE FF says that the high byte comes first. With true as last argument the mark is used and
    // removed; with false the three bytes EF BB BF below stay as one character, which makes the
    // length 3.
    const unsigned char utf16WithMark[] = {0xFE, 0xFF, 0x00, 'A', 0x00, 0xE9};
    EXPECT_EQ(TCFString::WithBytes(utf16WithMark, 6, kCFStringEncodingUnicode, true), TCFString("A\xC3\xA9"));
    const unsigned char utf8WithMark[] = {0xEF, 0xBB, 0xBF, 'o', 'k'};
    EXPECT_EQ(TCFString::WithBytes(utf8WithMark, 5, kCFStringEncodingUTF8, true), TCFString("ok"));
    EXPECT_EQ(TCFString::WithBytes(utf8WithMark, 5, kCFStringEncodingUTF8, false).Length(), 3);
    EXPECT_EQ(TCFString::Int(Int64(-9000000000LL)), TCFString("-9000000000"));
    EXPECT_EQ(TCFString::Double(2.5), TCFString("2.500000"));
    EXPECT_EQ(TCFString::Double(2.5, "%.1f GB"), TCFString("2.5 GB"));
    // The format is applied to a single double, so it has to ask for just that: "%f %f" wants two,
    // "%*f" wants an integer first and "%Lf" a wider type. A format that shows no number is
    // refused as well.
    for (const char* format : {"%s", "%Lf", "%f %f", "%*f", "no number"})
        EXPECT_EQ(TCFString::Double(2.5, format), TCFString::Empty)
            << format;  // would read what is not there
    EXPECT_EQ(TCFString::CFPrintf("%s-%03d", "x", 7), TCFString("x-007"));
}

TEST(TCFString, AbsoluteTimesInTheLocale)
{
    // 2004-06-15 12:00 UTC, in seconds since 2001.
    const double when = 108820800;
    // The first style is for the date and the second for the time. With both switched off nothing
    // is left to show, and the time alone is shorter than the two together.
    const TCFString both(when, kCFDateFormatterLongStyle, kCFDateFormatterShortStyle);
    EXPECT_THAT(both.UTF8(), testing::HasSubstr("2004"));
    EXPECT_EQ(TCFString(when, kCFDateFormatterNoStyle, kCFDateFormatterNoStyle), TCFString::Empty);
    EXPECT_LT(TCFString(when, kCFDateFormatterNoStyle, kCFDateFormatterShortStyle).Length(), both.Length());
}

TEST(TCFString, MacRomanMatchesPython)
{
    std::string high;
    for (int byte = 0x80; byte <= 0xFF; ++byte)
        high.push_back(static_cast<char>(byte));
    const TCFString decoded(high, kCFStringEncodingMacRoman);
    // The backslashes are doubled twice, once for C++ and once for Python, so that Python prints a
    // single one as Escaped does.
    EXPECT_EQ(Escaped(decoded) + "\n",
              Python("import sys\n"
                     "s = bytes(range(128, 256)).decode('mac_roman')\n"
                     "print(''.join(c if ord(c) < 128 else '\\\\u%04x' % ord(c) for c in s))"));
    EXPECT_EQ(decoded.Bytes(kCFStringEncodingMacRoman), high);
    // Mac Roman has the euro sign but not the second character, so the whole conversion fails. The
    // temporary vector holds 10 bytes and the closing zero, and lives until the call returns.
    EXPECT_FALSE(TCFString("\xE2\x82\xAC\xE6\x97\xA5")
                     .CStringWithEncoding(10, std::vector<char>(11).data(), kCFStringEncodingMacRoman));
}

TEST(TCFString, ConversionsOut)
{
    const TCFString text("abcdefgh");
    char buffer[16];
    // The limit does not include the closing zero: 4 writes "abcd" and needs 5 bytes of room.
    EXPECT_STREQ(text.CString(4, buffer), "abcd");
    EXPECT_STREQ(text.UTF8(3, buffer), "abc");
    unsigned char pascal[256];
    text.PString(pascal, 5);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(pascal + 1), pascal[0]), "abcde");

    // A character that no encoding can hold: a lone surrogate.
    const char16_t lone[] = {u'a', 0xD800, u'b'};
    // A text that cannot be converted gives a marker text in its place, and that is cut to the
    // limit like any other.
    EXPECT_STREQ(TCFString(lone, 3).CString(4, buffer), "<CAN");
    // Without permission to lose characters the count stops at the surrogate, after the 1 byte of
    // "a". With it, the surrogate counts as one replacement byte: 3 in all.
    EXPECT_EQ(TCFString(lone, 3).BytesNeededForEncoding(kCFStringEncodingUTF8, false, false), 1);
    EXPECT_EQ(TCFString(lone, 3).BytesNeededForEncoding(kCFStringEncodingUTF8, true, false), 3);
    // Two UTF-16 units take 4 bytes, and the byte order mark asked for by the last argument adds
    // 2.
    EXPECT_EQ(TCFString("ab").BytesNeededForEncoding(kCFStringEncodingUnicode, false, true), 6);

    // Unlike CString, this call does not shorten: eight characters do not fit in 7 bytes, so it
    // fails and leaves an empty text.
    EXPECT_FALSE(text.CStringWithEncoding(7, buffer, kCFStringEncodingASCII));
    EXPECT_STREQ(buffer, "");
    EXPECT_TRUE(text.CStringWithEncoding(8, buffer, kCFStringEncodingASCII));
    EXPECT_STREQ(buffer, "abcdefgh");
}

TEST(TCFString, CutsNeverSplitACharacter)
{
    const TCFString text("\xC3\xA9t\xC3\xA9");  // "été": 5 bytes of UTF-8
    struct Case {
        int32_t length;
        const char* expected;
    };
    // Each accented letter takes two bytes. A limit of 1 holds no whole character, and a limit of
    // 4 stops after 3 bytes because the last letter needs bytes 4 and 5.
    for (const Case& c : {Case{0, ""}, Case{1, ""}, Case{2, "\xC3\xA9"}, Case{4, "\xC3\xA9t"},
                          Case{5, "\xC3\xA9t\xC3\xA9"}}) {
        char buffer[8];
        // Filling with x makes a missing closing zero show up as extra characters.
        std::fill(std::begin(buffer), std::end(buffer), 'x');
        EXPECT_STREQ(text.UTF8(c.length, buffer), c.expected) << c.length;
        EXPECT_STREQ(text.CString(c.length, buffer), c.expected) << c.length;
    }
}

TEST(TCFString, NumbersFromText)
{
    struct Case {
        const char* text;
        int32_t base;
        int32_t value;
        bool complete;
    };
    // The number is read as far as it goes, and the flag tells whether that used up the text. An
    // empty text counts as complete with value 0; a value too large is held at INT32_MAX and
    // reported as incomplete.
    for (const Case& c :
         {Case{"42", 10, 42, true}, Case{"42x", 10, 42, false}, Case{"", 10, 0, true},
          Case{"ff", 16, 255, true}, Case{"-17", 10, -17, true}, Case{"99999999999", 10, INT32_MAX, false}}) {
        // Starts as the opposite of what is expected, so a flag that is not written fails the
        // test.
        bool complete = !c.complete;
        EXPECT_EQ(TCFString(c.text).ToLong(c.base, &complete), c.value) << c.text;
        EXPECT_EQ(complete, c.complete) << c.text;
    }
    EXPECT_EQ(TCFString("99999999999").ToLongLong(), 99999999999LL);
}

TEST(TCFString, SearchAndComparison)
{
    const TCFString clip("clip.mpg");
    // Suffixes are compared without regard to case unless told otherwise, prefixes with regard to
    // it.
    EXPECT_TRUE(clip.HasSuffix(".MPG"));
    EXPECT_FALSE(clip.HasSuffix("clip"));
    EXPECT_TRUE(clip.HasPrefix("CLIP", true));
    EXPECT_FALSE(clip.HasPrefix("CLIP"));
    EXPECT_FALSE(TCFString("cl").HasPrefix("clip"));
    EXPECT_NE(TCFString("Disc"), TCFString("disc"));
    EXPECT_LT(TCFString("Disc"), TCFString("disc"));

    const TCFString text("one two one");
    EXPECT_EQ(text.Find("one"), (CFRange{0, 3}));
    EXPECT_EQ(text.Find("one", kCFCompareBackwards), (CFRange{8, 3}));
    // Anchored means at the edge where the search begins: the end when going backwards, the start
    // otherwise. That is why "two", in the middle, is not found below.
    EXPECT_EQ(text.Find("ONE", kCFCompareCaseInsensitive | kCFCompareBackwards | kCFCompareAnchored),
              (CFRange{8, 3}));
    EXPECT_EQ(text.Find("two", kCFCompareAnchored).location, -1);
    // The range runs past the 11 characters and is clipped, not refused. The next one covers just
    // "ne tw", and a miss gives -1 in both fields.
    EXPECT_EQ(text.FindInRange({1, 20}, "one"), (CFRange{8, 3}));
    EXPECT_EQ(text.FindInRange({1, 5}, "one"), (CFRange{-1, -1}));

    const TCFString ten("0123456789");
    // The end of the range is kept when its start is moved: -2 with length 5 ends at 3, so 3
    // characters remain. A start past the end becomes the last position with length 0, and a
    // negative length becomes 0.
    EXPECT_EQ(ten.CheckRange({-2, 5}), (CFRange{0, 3}));
    EXPECT_EQ(ten.CheckRange({12, 4}), (CFRange{9, 0}));
    EXPECT_EQ(ten.CheckRange({3, 50}), (CFRange{3, 7}));
    EXPECT_EQ(ten.CheckRange({3, -2}), (CFRange{3, 0}));
    EXPECT_EQ(TCFString().CheckRange({3, 2}), (CFRange{0, 0}));
    EXPECT_EQ(ten.Substring(8, 10), TCFString("89"));
}

TEST(TCFString, DerivedStrings)
{
    const TCFString text("Track one");
    EXPECT_EQ(text.Replace({6, 3}, "two"), TCFString("Track two"));
    // A range of length 0 at the very end appends. A negative start is not clipped here but leaves
    // the text unchanged.
    EXPECT_EQ(text.Replace({9, 0}, "!"), TCFString("Track one!"));
    EXPECT_EQ(text.Replace({-1, 2}, "x"), text);
    // Just the first match is replaced.
    EXPECT_EQ(TCFString("a-b-c").ReplaceSubstring("-", "+"), TCFString("a+b-c"));
    EXPECT_EQ(TCFString("a-b").ReplaceSubstring("x", "+"), TCFString("a-b"));
    EXPECT_EQ(TCFString("Disc").Uppercase(), TCFString("DISC"));
    EXPECT_EQ(TCFString("a") + TCFString("b"), TCFString("ab"));
    TCFString grown("a");
    grown += "bc";
    EXPECT_EQ(grown, TCFString("abc"));
    // The first argument lists characters to leave alone, the second further ones to escape. "?"
    // passes by default, "/" is escaped on request, and the accented letter is escaped byte by
    // byte in UTF-8.
    EXPECT_EQ(TCFString("a b/\xC3\xA9?").GetStringByAddingPercentEscapes("", "/"),
              TCFString("a%20b%2F%C3%A9?"));
    EXPECT_EQ(TCFString("a b").GetStringByAddingPercentEscapes(" ", ""), TCFString("a b"));
}

TEST(TCFString, PlugParams)
{
    struct Case {
        const char* text;
        const char* p[4];
        const char* expected;
    };
    // Markers are filled in the order 0 to 3, each at its first place, so a second "^0" stays. An
    // empty parameter leaves its marker standing, where PPlugParams removes it.
    for (const Case& c : {
             Case{"^0 ^1 ^2 ^0", {"a", "", "c", ""}, "a ^1 c ^0"},
             Case{"^1 then ^0", {"x", "y", "", ""}, "y then x"},
             Case{"^0", {"^1", "b", "", ""}, "b"},  // a parameter's own marker is replaced later
             Case{"none", {"a", "b", "c", "d"}, "none"},
             Case{"^3^2^1^0", {"0", "1", "2", "3"}, "3210"},
         }) {
        EXPECT_EQ(TCFString(c.text).PlugParams(c.p[0], c.p[1], c.p[2], c.p[3]), TCFString(c.expected))
            << c.text;
    }
}

TEST(TCFString, Extensions)
{
    struct Case {
        const char* name;
        const char* suffix;
        const char* base;
    };
    // The suffix starts at the last dot and includes it. Up to 13 characters may follow the dot;
    // with 14 the name counts as having none. The name with a blank in its suffix shows that
    // Suffix can report one that RemoveSuffix leaves in place, so the two need not split a name.
    for (const Case& c : {
             Case{"movie.mp4", ".mp4", "movie"},
             Case{"archive.tar.gz", ".gz", "archive.tar"},
             Case{"Read Me", "", "Read Me"},
             Case{"name.", ".", "name"},
             Case{"a.abcdefghijklm", ".abcdefghijklm", "a"},
             Case{"a.abcdefghijklmn", "", "a.abcdefghijklmn"},
             Case{"My Disc.backup copy", ".backup copy", "My Disc.backup copy"},
             Case{".DS_Store", ".DS_Store", ""},
         }) {
        EXPECT_EQ(TCFString(c.name).Suffix(), TCFString(c.suffix)) << c.name;
        EXPECT_EQ(TCFString(c.name).RemoveSuffix(), TCFString(c.base)) << c.name;
    }
}

TEST(TCFString, FileSystemNames)
{
    const std::string longName(36, 'n');
    struct Case {
        std::string name;
        int32_t max;
        std::string expected;
    };
    // The limit covers the extension too: 31 leaves 27 characters before ".mpg". Colons and
    // slashes separate folders and become "_". The names "." and ".." stand for folders themselves
    // and are replaced whole, while the dots in "../etc" and "..." may stay.
    for (const Case& c : {
             Case{longName + ".mpg", 31, std::string(27, 'n') + ".mpg"},
             Case{std::string(40, 'n'), 31, std::string(31, 'n')},
             Case{"a:b/c", 255, "a_b_c"},
             Case{".", 255, "_"},
             Case{"..", 255, "__"},
             Case{"../etc", 255, ".._etc"},
             Case{"...", 255, "..."},
             Case{":", 255, "_"},
         }) {
        EXPECT_EQ(TCFString(c.name).HFSName(c.max).UTF8(), c.expected) << c.name;
    }
}

TEST(TCFString, FileSystemNamesAreDecomposedAndFitInBytes)
{
    // Python's decomposition judges ours.
    const TCFString accented("\xC3\xA9t\xC3\xA9 \xC3\x85ngstr\xC3\xB6m");
    EXPECT_EQ(Escaped(accented.HFSName()) + "\n",
              Python("import unicodedata\n"
                     "s = unicodedata.normalize('NFD', '\\u00e9t\\u00e9 \\u00c5ngstr\\u00f6m')\n"
                     "print(''.join(c if ord(c) < 128 else '\\\\u%04x' % ord(c) for c in s))"));

    // 200 three-byte characters are 600 bytes: the name is cut to 255 bytes between characters and keeps
    // its extension.
    std::string wide;
    for (int i = 0; i < 200; ++i)
        wide += "\xE6\x97\xA5";
    const std::string made = TCFString(wide + ".vob").HFSName(255).UTF8();
    EXPECT_LE(made.size(), 255u);
    // The extension takes 4 of the 255 bytes. The other 251 hold 83 characters of 3 bytes, and the
    // 2 bytes left over stay unused, which makes 253.
    EXPECT_EQ(made.size(), 83 * 3 + 4u);
    EXPECT_EQ(made.substr(made.size() - 4), ".vob");
    EXPECT_FALSE(TCFString(made).IsEmpty());  // still valid UTF-8

    // A pair of surrogates is never cut in half.
    const char16_t emoji[] = {u'a', 0xD83D, 0xDE00, u'b'};
    // A limit of 2 would end between D83D and DE00, so the whole pair is dropped.
    EXPECT_EQ(TCFString(emoji, 4).HFSName(2), TCFString("a"));
}

TEST(TCFString, FinderOrder)
{
    // Runs of digits compare by value, so 2 comes before 10 although "1" sorts before "2".
    EXPECT_LT(TCFString("Track 2").FinderCompareTo("Track 10"), 0);
    EXPECT_GT(TCFString("Track 10").FinderCompareTo("Track 2"), 0);
    // Case, leading zeros, character width and the way an accent is composed make no difference.
    // With true as second argument case does count, but an accent counts in either form.
    EXPECT_EQ(TCFString("abc").FinderCompareTo("ABC"), 0);
    EXPECT_NE(TCFString("abc").FinderCompareTo("ABC", true), 0);
    EXPECT_EQ(TCFString("Track 02").FinderCompareTo("Track 2"), 0);
    EXPECT_EQ(TCFString("\xEF\xBC\xA1").FinderCompareTo("a"), 0);      // a full-width A
    EXPECT_EQ(TCFString("e\xCC\x81").FinderCompareTo("\xC3\xA9"), 0);  // decomposed and composed é
    EXPECT_NE(TCFString("e").FinderCompareTo("\xC3\xA9"), 0);
    EXPECT_EQ(TCFString("x").FinderCompareTo("x", true), 0);

    std::vector<TCFString> names = {"b",        "Track 10", "_notes", "track 9",
                                    "10 Songs", "2 Songs",  "Alpha",  "alpha 2"};
    // The strict form settles names that differ in case alone. Case still does not outweigh the
    // rest: "track 9" goes before "Track 10", and "Alpha" and "alpha 2" stay together.
    std::sort(names.begin(), names.end(),
              [](const TCFString& a, const TCFString& b) { return a.FinderCompareTo(b, true) < 0; });
    std::vector<std::string> sorted;
    for (const TCFString& name : names)
        sorted.push_back(name.UTF8());
    EXPECT_THAT(sorted, testing::ElementsAre("_notes", "2 Songs", "10 Songs", "Alpha", "alpha 2", "b",
                                             "track 9", "Track 10"));
}

TEST(TCFString, MessageTexts)
{
    EXPECT_FALSE(TCFString::Res(131, 1).IsEmpty());
    EXPECT_EQ(TCFString(131, 1), TCFString::Res(131, 1));
    EXPECT_EQ(TCFString::Res(131, 1000), TCFString::Empty);
    EXPECT_EQ(TCFString::Res(29999, 1), TCFString::Empty);
    // Index 0 asks for a text that is not part of a list. A missing one raises an error, while a
    // missing list or an index past its end gives the empty string.
    EXPECT_EQ(ErrorOf([] { TCFString::Res(29999, 0); }), kErrNilPointer);
    EXPECT_FALSE(TCFString::Res(301, 0).IsEmpty());
}

TEST(TCFStringThread, MessageTextsFromManyThreads)
{
    std::vector<std::thread> threads;
    // Sized before the threads start, so no element moves, and each thread writes just its own.
    std::vector<TCFString> seen(8);
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] {
            // Each thread appends the same 199 texts in the same order, running through indexes 2
            // to 12 and then 1. A text that came back wrong in one thread makes its string differ
            // from the others.
            for (int16_t index = 1; index < 200; ++index)
                seen[i] = seen[i] + TCFString::Res(131, static_cast<int16_t>(index % 12 + 1));
        });
    for (std::thread& thread : threads)
        thread.join();
    for (const TCFString& text : seen)
        EXPECT_EQ(text, seen[0]);
}

}  // namespace
