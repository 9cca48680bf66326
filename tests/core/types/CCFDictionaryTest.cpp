/*
 * Tests typed access to property list dictionaries, and the array and number wrappers that go with
 * them. Python's plistlib serves as an independent reader and writer, so a mistake made alike in
 * our writing and reading cannot hide. Other cases fix the rules of the getters, which convert
 * only what fits exactly and otherwise answer false, and those of ownership, where the tests read
 * the retain counts directly.
 */
#include "core/types/CCFDictionary.h"

#include "support/ErrorOf.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

namespace {

TCFString Key(const char* text)
{
    return TCFString(text);
}

TEST(CCFDictionary, PythonReadsWhatWeWriteInBothFormats)
{
    CCFDictionary dictionary;
    dictionary.SetString(Key("name"), TCFString("Caf\xC3\xA9 disc"));
    dictionary.SetSInt32(Key("count"), -7);
    // The value is 5368709120, beyond 32 bits, so Python's output shows whether it was stored
    // whole.
    dictionary.SetInt64(Key("size"), int64_t(5) << 30);
    dictionary.SetFloat64(Key("ratio"), 0.25);
    dictionary.SetBool(Key("burn"), true);
    const std::vector<uint8_t> bytes{0, 1, 254, 255};
    dictionary.SetDataHandle(Key("blob"), &bytes);
    CCFDictionary inner;
    // The code is stored as text, which is why Python prints it as MooV and not as a number.
    inner.SetStringFromOSType(Key("type"), platform::FourCharCode("MooV"));
    dictionary.SetDictionary(Key("inner"), inner.GetDictionaryRef());

    // Both formats have to give the same line. Python prints True and not 1 only if the boolean
    // kept its type.
    for (const auto format : {platform::PlistFormat::kXml, platform::PlistFormat::kBinary}) {
        std::vector<uint8_t> written;
        ASSERT_EQ(dictionary.WriteToData(format, written), 0);
        TempFolder folder;
        WriteBytes(folder / "list.plist", written);
        const std::string program = "import plistlib,sys; d=plistlib.load(open(sys.argv[1],'rb')); "
                                    "print(d['name'], d['count'], d['size'], d['ratio'], d['burn'], "
                                    "list(d['blob']), d['inner']['type'])";
        EXPECT_EQ(
            ShellOutput("python3 -c " + Quoted(program) + " " + Quoted((folder / "list.plist").string())),
            "Caf\xC3\xA9 disc -7 5368709120 0.25 True [0, 1, 254, 255] MooV\n");
    }
}

TEST(CCFDictionary, WeReadWhatPythonWrites)
{
    TempFolder folder;
    const std::string path = (folder / "python.plist").string();
    ShellOutput("python3 -c " +
                Quoted("import plistlib,sys,datetime; plistlib.dump({'title':'Clip 10','tracks':[1,2,3],"
                       "'level':3.5,'on':False,'when':datetime.datetime(2001,1,2),'raw':b'\\x00\\x07'},"
                       "open(sys.argv[1],'wb'), fmt=plistlib.FMT_BINARY)") +
                " " + Quoted(path));
    CCFDictionary dictionary;
    ASSERT_EQ(CCFDictionary::CreateFromData(ReadBytes(path), dictionary), 0);
    TCFString title;
    EXPECT_TRUE(dictionary.GetString(Key("title"), title));
    EXPECT_EQ(title.UTF8(), "Clip 10");
    CFArrayRef tracks = nullptr;
    ASSERT_TRUE(dictionary.GetArray(Key("tracks"), tracks));
    EXPECT_EQ(CFArrayGetCount(tracks), 3);
    double level = 0;
    EXPECT_TRUE(dictionary.GetFloat64(Key("level"), level));
    EXPECT_EQ(level, 3.5);
    // Starts as true, so the false below has to come from the dictionary.
    bool on = true;
    EXPECT_TRUE(dictionary.GetBool(Key("on"), on));
    EXPECT_FALSE(on);
    double when = 0;
    EXPECT_TRUE(dictionary.GetDate(Key("when"), when));
    // Core Foundation counts seconds from the start of 1 January 2001, so 2 January is one day on:
    // 24 * 3600 = 86400.
    EXPECT_EQ(when, 86400.0);
    std::vector<uint8_t> raw;
    EXPECT_TRUE(dictionary.GetDataHandle(Key("raw"), raw));
    EXPECT_EQ(raw, (std::vector<uint8_t>{0, 7}));
    EXPECT_TRUE(dictionary.IsMutable());
}

TEST(CCFDictionary, GettersCheckTypesAndExactness)
{
    CCFDictionary dictionary;
    dictionary.SetFloat64(Key("half"), 3.5);
    dictionary.SetFloat64(Key("whole"), 7.0);
    dictionary.SetString(Key("text"), TCFString("7"));
    dictionary.SetSInt32(Key("one"), 1);
    dictionary.SetInt64(Key("big"), int64_t(1) << 40);

    // Starts at -1, so the 0 after the first refusal was put there by the getter.
    int32_t value = -1;
    EXPECT_FALSE(dictionary.GetSInt32(Key("half"), value));
    EXPECT_EQ(value, 0);
    // A stored float passes when it is a whole number: 7.0 reads as 7, while 3.5 above is refused
    // and not rounded.
    EXPECT_TRUE(dictionary.GetSInt32(Key("whole"), value));
    EXPECT_EQ(value, 7);
    EXPECT_FALSE(dictionary.GetSInt32(Key("text"), value));
    EXPECT_EQ(value, 0);
    // 2 to the power 40 is beyond int32_t; GetInt64 below reads the same entry whole.
    EXPECT_FALSE(dictionary.GetSInt32(Key("big"), value));
    EXPECT_FALSE(dictionary.GetSInt32(Key("missing"), value));
    bool flag = true;
    // A number is not taken for a boolean, not even 1, and the flag is cleared.
    EXPECT_FALSE(dictionary.GetBool(Key("one"), flag));
    EXPECT_FALSE(flag);
    Int64 big = 0;
    EXPECT_TRUE(dictionary.GetInt64(Key("big"), big));
    EXPECT_EQ(big, int64_t(1) << 40);
}

TEST(CCFDictionary, FourCharacterCodesAndEnumerations)
{
    CCFDictionary dictionary;
    dictionary.SetStringFromOSType(Key("code"), platform::FourCharCode("MooV"));
    uint32_t code = 0;
    EXPECT_TRUE(dictionary.GetStringAsOSType(Key("code"), code));
    EXPECT_EQ(code, uint32_t(platform::FourCharCode("MooV")));
    dictionary.SetString(Key("five"), TCFString("MooVi"));
    // Four characters, M, o, the euro sign and V, but six bytes in UTF-8, so a check that counted
    // characters alone would let it through.
    dictionary.SetString(Key("wide"), TCFString("Mo\xE2\x82\xACV"));
    EXPECT_FALSE(dictionary.GetStringAsOSType(Key("five"), code));
    EXPECT_EQ(code, 0u);
    EXPECT_FALSE(dictionary.GetStringAsOSType(Key("wide"), code));

    // The pair with the null name ends the table.
    const EnumStringPair table[] = {{1, "DVD"}, {2, "VCD"}, {0, nullptr}};
    EXPECT_TRUE(dictionary.SetEnum(Key("kind"), 2, table));
    // A value without a name in the table is answered with false, not with an exception.
    EXPECT_FALSE(dictionary.SetEnum(Key("other"), 9, table));
    int kind = 0;
    EXPECT_TRUE(dictionary.GetEnum(Key("kind"), &kind, table));
    EXPECT_EQ(kind, 2);
    dictionary.SetString(Key("lower"), TCFString("dvd"));
    // Names have to match in case too: dvd is not DVD.
    EXPECT_FALSE(dictionary.GetEnum(Key("lower"), &kind, table));
}

TEST(CCFDictionary, ReadOnlyDictionariesRefuseWrites)
{
    const CFMutableDictionaryRef made = CFDictionaryCreateMutable();
    // The cast picks the constructor for read-only references, so the wrapper refuses writes
    // although the dictionary behind it is mutable.
    CCFDictionary readOnly{static_cast<CFDictionaryRef>(made)};
    EXPECT_EQ(ErrorOf([&] { readOnly.SetString(Key("a"), TCFString("b")); }), kErrAssertion);
    // The argument decides what a missing mutable reference means: an error with true, a null
    // answer with false.
    EXPECT_EQ(ErrorOf([&] { readOnly.GetMutableDictionaryRef(true); }), kErrParam);
    EXPECT_EQ(readOnly.GetMutableDictionaryRef(false), nullptr);
    CFRelease(made);

    CCFDictionary fromNull{static_cast<CFDictionaryRef>(nullptr)};
    // Made from null, the wrapper has a mutable dictionary of its own.
    fromNull.SetString(Key("a"), TCFString("b"));
    EXPECT_TRUE(fromNull.IsMutable());
}

TEST(CCFDictionary, AssignmentRetainsFirstAndReleaseLeavesNothingDangling)
{
    const CFMutableDictionaryRef made = CFDictionaryCreateMutable();
    // Adopt takes over the reference that the creation gave and adds none, so the count stays 1
    // and the test does not release `made` itself.
    CCFDictionary wrapper = CCFDictionary::Adopt(made);
    EXPECT_EQ(CFGetRetainCount(made), 1);
    const CCFDictionary& itself = wrapper;
    // Releasing the old reference before retaining the new one would bring the count from 1 to 0
    // here and free the dictionary still in use.
    wrapper = itself;
    CCFDictionary copy = wrapper;
    copy = wrapper;  // the same dictionary again
    // One reference each for `wrapper` and `copy`; assigning the same dictionary again adds none.
    EXPECT_EQ(CFGetRetainCount(made), 2);
    EXPECT_EQ(copy.Release(), made);  // others still hold it
    EXPECT_EQ(copy.GetDictionaryRef(), nullptr);
    EXPECT_EQ(CFGetRetainCount(made), 1);
    EXPECT_EQ(ErrorOf([&] { copy.SetString(Key("a"), TCFString("b")); }), kErrAssertion);
    EXPECT_EQ(wrapper.Release(), nullptr);  // that was the last reference
}

TEST(CCFArray, WrappersOwnTheirArraysAndCheckIndexes)
{
    CCFArray array = CCFArray::CreateMutable(0);
    const TCFNumber number(int(5));
    array.AppendValue(number.Get());
    // One reference is held by `number`, the other by the array.
    EXPECT_EQ(CFGetRetainCount(number.Get()), 2);
    EXPECT_EQ(ErrorOf([&] { array.RemoveValueAtIndex(3); }), kErrParam);
    CCFArray readOnly(array.GetRef());
    EXPECT_EQ(ErrorOf([&] { readOnly.AppendValue(number.Get()); }), kErrParam);
    // Both wrappers hold the array, so it lets go of the number only after the second Release.
    readOnly.Release();
    array.Release();
    EXPECT_EQ(CFGetRetainCount(number.Get()), 1);
}

TEST(TCFNumber, LossyConversionsReadZero)
{
    const TCFNumber number(300.0);
    // 300 is beyond the 127 an int8_t can hold. The refusal has to clear the 5, and must not leave
    // the low byte, 44.
    int8_t small = 5;
    EXPECT_FALSE(number.GetValueAs(kCFNumberSInt8Type, &small));
    EXPECT_EQ(small, 0);
    int32_t exact = 0;
    EXPECT_TRUE(number.GetValueAs(kCFNumberSInt32Type, &exact));
    EXPECT_EQ(exact, 300);
    EXPECT_TRUE(number.IsFloatType());
    TCFNumber copy;
    copy = number;
    const TCFNumber& itself = copy;
    copy = itself;
    // `number` and `copy` share one object, and assigning `copy` to itself leaves the count at 2.
    EXPECT_EQ(CFGetRetainCount(number.Get()), 2);
}

}  // namespace
