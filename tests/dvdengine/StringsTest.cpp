/*
 * Pins down the exact results of the string helpers: pattern matching, path splitting,
 * replacement, trimming, formatting and the conversion between wide and narrow text. The string
 * classes share method names but not always results, so some tests run the same call on several of
 * them. Length limits and null or empty input are checked beside the ordinary cases.
 */
#include "dvdengine/Strings.h"

#include <gmock/gmock.h>

#include <cwchar>

using namespace dvdengine;

TEST(Strings, PatternsMatchByTheRulesOfTheAnalyser)
{
    struct Case {
        const char* name;
        const char* pattern;
        bool matches;
    };
    // Matching is case-sensitive and has to cover the whole name, so "axxbx" fails "a*b" on its
    // last letter. A star may stand for nothing. In "aba" against "*a" the first "a" is not the
    // end, so the matcher has to go back and let the star take more.
    const Case cases[] = {
        {"VTS_01_0.IFO", "VTS_??_0.IFO", true},
        {"vts_01_0.ifo", "VTS_??_0.IFO", false},
        {"", "*", true},
        {"", "", true},
        {"a", "", false},
        {"ba", "*a", true},
        {"aba", "*a", true},
        {"ab", "a*b", true},
        {"axxb", "a*b", true},
        {"axxbx", "a*b", false},
        {"VIDEO_TS.VOB", "*.VOB", true},
        {"VIDEO_TS.IFO", "*.VOB", false},
        {"abc", "a?c", true},
        {"ac", "a?c", false},
    };
    for (const Case& each : cases)
        EXPECT_EQ(IsLike(each.name, each.pattern), each.matches) << each.name << " ~ " << each.pattern;
    EXPECT_TRUE(_DVDVR_BString("VTS_02_0.IFO").isLike(CString("VTS_??_0.IFO"), '*', '?'));
    EXPECT_TRUE(_DVDTranscode_BString("VTS_02_0.IFO").isLike("VTS_??_0.IFO", 12, '*', '?'));
}

TEST(Strings, PathStringsSplitAtTheLastSlash)
{
    // The classes differ when there is no slash: _DVDTranscode_BString gives an empty name, the
    // others the whole text.
    EXPECT_EQ(_DVDTranscode_BString("VIDEO_TS.IFO").nameOnly(), "");
    EXPECT_EQ(_DVDTranscode_BString("/a/VIDEO_TS.IFO").nameOnly(), "VIDEO_TS.IFO");
    EXPECT_EQ(_DVDVR_BString("VIDEO_TS.IFO").nameOnly(), "VIDEO_TS.IFO");
    EXPECT_EQ(BString("VIDEO_TS.IFO").nameOnly(), "VIDEO_TS.IFO");
    EXPECT_EQ(BString("/x/y.VOB").nameOnly(), "y.VOB");
    EXPECT_EQ(_DVDVR_BString("/a/b/c").path(), "/a/b");
    EXPECT_EQ(_DVDVR_BString("c").path(), "");

    _DVDVR_BString joined;
    // Slashes on both sides of the joint shrink to a single one.
    joined.set("/a/b//", "/c");
    EXPECT_EQ(joined, "/a/b/c");
}

TEST(Strings, ChangeTurnsAnIfoNameIntoItsTitleSet)
{
    _DVDVR_BString name("VTS_03_0.IFO");
    // The calls chain: "VTS_03_0.IFO" becomes "03_0.IFO", then "03", which is read as decimal 3
    // despite its leading zero.
    EXPECT_EQ(name.change("VTS_", "").change("_0.IFO", "").asInt(), 3);
    EXPECT_EQ(_DVDVR_BString("abc").change("", "x"), "abc");
    // A replacement that holds the search text ends instead of growing forever.
    EXPECT_EQ(_DVDVR_BString("aXa").change("a", "aa"), "aaXaa");
    EXPECT_EQ(_DVDVR_BString(42), "42");
    // The fraction is dropped, not rounded to -8.
    EXPECT_EQ(_DVDVR_BString("-7.9").asInt(), -7);
    EXPECT_EQ(_DVDVR_BString("vts").upper(), "VTS");
}

TEST(Strings, NarrowStringOperations)
{
    CString text("  \tname\r\n ");
    // Trimming works on a fresh copy in each case, so one result cannot affect the next.
    EXPECT_EQ(CString(text).TrimRight(), "  \tname");
    EXPECT_EQ(CString(text).TrimLeft(), "name\r\n ");
    EXPECT_EQ(CString("xxnamexx").TrimLeft("x").TrimRight("x"), "name");
    EXPECT_EQ(CString("   ").TrimRight(), "");
    // A vertical tab does not count as white space here.
    EXPECT_EQ(CString("a\vb\v").TrimRight(), "a\vb\v");
    // Letters outside ASCII are left alone, so the UTF-8 bytes stay intact.
    EXPECT_EQ(CString("vts_01_1.vob\xc3\xa9").MakeUpper(), "VTS_01_1.VOB\xc3\xa9");

    CString formatted;
    formatted.Format("%s", std::string(3000, 'x').c_str());
    // Longer results are cut off at 2046 characters without an error.
    EXPECT_EQ(formatted.size(), 2046u);
    formatted.Format("VTS_%02u_%u.VOB", 3u, 1u);
    EXPECT_EQ(formatted, "VTS_03_1.VOB");

    EXPECT_EQ(CString("abc").Right(0), "");
    EXPECT_EQ(CString("abc").Right(3), "abc");
    EXPECT_EQ(CString("abc").Right(2), "bc");
    EXPECT_THROW(CString("abc").Right(4), std::out_of_range);
    EXPECT_EQ(CString('v'), "v");
    EXPECT_EQ(CString(static_cast<const wchar_t*>(nullptr)), "");
}

TEST(Strings, WideAndNarrowConvertByteForByteWhateverTheLocale)
{
    const char* utf8 = "/m\xc3\xbcsic/\xe6\x97\xa5.VOB";
    _bstr_t wide(utf8);
    // One wide character per byte: the text shows 12 characters but has 15 bytes, so the length is
    // 15.
    EXPECT_EQ(wide.length(), std::strlen(utf8));
    EXPECT_STREQ(static_cast<char*>(wide), utf8);
    EXPECT_EQ(CString(wide), utf8);
    // A wide character no byte stands for becomes its UTF-8 bytes.
    EXPECT_EQ(CString(L"\u65e5"), "\xe6\x97\xa5");
    EXPECT_EQ(CString(std::wstring(5000, L'a').c_str()).size(), kConversionLimit);
}

TEST(Strings, WideStringsCopyAndJoin)
{
    _bstr_t empty;
    // A default string holds a null pointer, not empty text, yet it can be joined to. Assigning
    // it, as below, gives the target an empty text.
    EXPECT_EQ(empty.wide(), nullptr);
    EXPECT_STREQ((empty + "VIDEO_TS").wide(), L"VIDEO_TS");
    EXPECT_EQ(empty + CString("/x"), "/x");

    _bstr_t folder("/disc/");
    const _bstr_t& itself = folder;
    // Self-assignment must not free the text before it is copied.
    folder = itself;
    EXPECT_STREQ(folder.wide(), L"/disc/");
    folder += _bstr_t("VIDEO_TS/");
    EXPECT_STREQ(folder.wide(), L"/disc/VIDEO_TS/");
    _bstr_t copy(folder);
    copy = empty;
    EXPECT_STREQ(copy.wide(), L"");
    EXPECT_STREQ(folder.wide(), L"/disc/VIDEO_TS/");
}

TEST(Strings, WideFormattingStaysInItsBuffer)
{
    wchar_t out[2048] = {};
    EXPECT_EQ(wsprintf(out, "VTS_%02d_%d.VOB", 1, 2), 12);
    EXPECT_STREQ(out, L"VTS_01_2.VOB");
    EXPECT_EQ(wsprintf(out, L"%ls-%d", L"a", 7), 3);
    EXPECT_STREQ(out, L"a-7");
    // 2047 characters and the terminator fill the 2048 places of the buffer.
    EXPECT_EQ(wsprintf(out, "%s", std::string(3000, 'y').c_str()), 2047);
    EXPECT_EQ(std::wcslen(out), 2047u);
    wsprintf(out, L"%ls", std::wstring(3000, L'z').c_str());
    EXPECT_EQ(std::wcslen(out), 2047u);
}

TEST(Strings, TemporaryNamesAreJoinedNotFormatted)
{
    wchar_t out[4096] = {};
    EXPECT_EQ(GetTempFileName("/tmp", "DMA", 0, out), 8);
    EXPECT_STREQ(out, L"/tmp/DMA");
    // The last number is added as a character unless it is 0. The percent signs must survive as
    // they are: the folder's 6 characters, a slash, "X" and "u" make 9.
    EXPECT_EQ(GetTempFileName("/t%s%n", "X", 'u', out), 9);
    EXPECT_STREQ(out, L"/t%s%n/Xu");
}
