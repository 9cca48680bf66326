/*
 * Plants raw property-list values in the settings domain and checks what the typed restore calls
 * of CPreferences make of them, then does the same for the point, data and window helpers. Store
 * goes in past the typed savers, so a test can leave a kind the reader does not expect.
 * PythonValue reads the domain file from outside and therefore needs a Flush first. Several tests
 * share kKey, and the first one needs it to be absent when it starts.
 */
#include "core/prefs/CPreferences.h"

#include "core/prefs/CPreferenceDomain.h"
#include "support/Shell.h"

#include <gmock/gmock.h>

#include <string>

namespace {

const TCFString kKey("test key");

void Store(platform::PlistValue value)
{
    CPreferences::SetValue(kKey, std::move(value));
}

// The application's domain file as Python reads it.
std::string PythonValue(const char* key)
{
    const std::string file = CPreferenceDomain::Named(CPreferences::sApplicationID).GetPath();
    // The printed type name tells an integer from a Boolean or a real number. Python's print ends
    // the line, so the expected text must end with a newline too.
    return ShellOutput("python3 -c " +
                       Quoted("import plistlib, sys\n"
                              "v = plistlib.load(open(sys.argv[1], 'rb'))[sys.argv[2]]\n"
                              "print(type(v).__name__, v)\n") +
                       " " + Quoted(file) + " " + Quoted(key));
}

class FakeWindow : public CPreferences::Window {
public:
    Rect GetInterior() const override { return interior; }
    // The two offsets differ, so a skipped conversion or swapped axes would show: an interior at
    // top 10, left 20 becomes top 110, left 70.
    Rect InteriorToGlobal(const Rect& rect) const override
    {
        return Rect{int16_t(rect.top + 100), int16_t(rect.left + 50), int16_t(rect.bottom + 100),
                    int16_t(rect.right + 50)};
    }
    void Move(int16_t h, int16_t v) override { moved = Point{v, h}; }
    void ChangeSize(int16_t width, int16_t height) override { sized = Point{height, width}; }
    bool IsVisible() const override { return visible; }
    // Show and FadeIn append, so a second call or a call to both would show in the text, and an
    // empty string means neither was called.
    void Show() override { shown += "show"; }
    void FadeIn() override { shown += "fade"; }

    Rect interior{0, 0, 480, 640};
    bool visible = true;
    Point moved{-1, -1};
    Point sized{-1, -1};
    std::string shown;
};

}  // namespace

TEST(CPreferences, AbsentUnsignedKeyTakesTheCallersValue)
{
    uint32_t value = 5;
    // Restoring an absent key returns false but also stores the caller's value, which is why the
    // same call succeeds the second time and still gives 5.
    EXPECT_FALSE(CPreferences::RestoreNamedUInt32(value, kKey));
    EXPECT_EQ(value, 5u);
    EXPECT_TRUE(CPreferences::RestoreNamedUInt32(value, kKey));
    EXPECT_EQ(value, 5u);

    CPreferences::SaveNamedUInt32(0xFFFFFFF0u, kKey);
    ASSERT_TRUE(CPreferences::Flush());
    EXPECT_EQ(PythonValue("test key"), "int 4294967280\n");  // zero-extended, not negative
    EXPECT_TRUE(CPreferences::RestoreNamedUInt32(value, kKey));
    EXPECT_EQ(value, 0xFFFFFFF0u);
}

TEST(CPreferences, ValueOfAnotherKindLeavesTheVariableAndTheDomainAlone)
{
    Store(platform::PlistValue("twelve"));
    int32_t small = 3;
    Int64 wide = 4;
    EXPECT_FALSE(CPreferences::RestoreNamedSInt32(small, kKey));
    EXPECT_FALSE(CPreferences::RestoreNamedInt64(wide, kKey));
    EXPECT_EQ(small, 3);
    EXPECT_EQ(int64_t(wide), 4);
    // Unlike an absent key, a value of the wrong kind is not replaced by the failed restores.
    EXPECT_EQ(*CPreferences::CopyValue(kKey)->String(), "twelve");

    Store(platform::PlistValue(int64_t(1) << 40));  // too wide for 32 bits
    EXPECT_FALSE(CPreferences::RestoreNamedSInt32(small, kKey));
    EXPECT_TRUE(CPreferences::RestoreNamedInt64(wide, kKey));
    EXPECT_EQ(int64_t(wide), int64_t(1) << 40);
    // A real number without a fraction passes as an integer, so 7.0 gives 7, while 7.5 is refused
    // rather than rounded.
    Store(platform::PlistValue(7.0));
    EXPECT_TRUE(CPreferences::RestoreNamedSInt32(small, kKey));
    EXPECT_EQ(small, 7);
    Store(platform::PlistValue(7.5));
    EXPECT_FALSE(CPreferences::RestoreNamedSInt32(small, kKey));

    // An unsigned setting takes only what 32 bits hold, never a number cut down to them.
    const std::pair<platform::PlistValue, int64_t> unsignedCases[] = {
        // -1: refused, the variable stays as it was
        {platform::PlistValue(int64_t(1) << 32), -1},
        {platform::PlistValue(int64_t(-1)), -1},
        {platform::PlistValue(4294967295.0), 4294967295},
        {platform::PlistValue(4294967296.0), -1},
        {platform::PlistValue(12.0), 12},
        {platform::PlistValue(-0.5), -1},
    };
    // A negative expected number marks a refusal: 4294967296 is one more than 32 bits hold, so the
    // call returns false and the variable keeps its 9, while 4294967295 arrives whole.
    for (const auto& [stored, expected] : unsignedCases) {
        Store(stored);
        uint32_t value = 9;
        EXPECT_EQ(CPreferences::RestoreNamedUInt32(value, kKey), expected >= 0) << expected;
        EXPECT_EQ(int64_t(value), expected >= 0 ? expected : 9);
    }
}

TEST(CPreferences, BooleansAlsoReadFromWords)
{
    const std::pair<platform::PlistValue, int> cases[] = {
        // 1 true, 0 false, -1 not a Boolean (the variable stays as it was)
        {platform::PlistValue(true), 1},    {platform::PlistValue(false), 0},
        {platform::PlistValue("yes"), 1},   {platform::PlistValue("TRUE"), 1},
        {platform::PlistValue("FALSE"), 0}, {platform::PlistValue("No"), 0},
        {platform::PlistValue("1"), -1},    {platform::PlistValue("yess"), -1},
        {platform::PlistValue(1), -1},
    };
    for (const auto& [stored, expected] : cases) {
        Store(stored);
        // Both starting values are tried, because a refused restore that wrote a fixed true or
        // false would go unnoticed with only one of them.
        for (bool initial : {false, true}) {
            bool value = initial;
            EXPECT_EQ(CPreferences::RestoreNamedBoolean(value, kKey), expected >= 0);
            EXPECT_EQ(value, expected >= 0 ? expected == 1 : initial);
        }
    }
}

TEST(CPreferences, PointsAreTwoNumbersWithOneBlankBetween)
{
    // Each half is read as far as its digits go, so "12px" gives 12 and "a" gives 0, and numbers
    // beyond 16 bits are clamped. What is refused is the wrong number of blanks: "1  2" has two,
    // "5" has none. A refused text leaves the point at {9, 9}.
    const std::tuple<const char*, bool, Point> cases[] = {
        {"480 640", true, {480, 640}}, {"-3 +4", true, {-3, 4}}, {"a b", true, {0, 0}},
        {"12px 7", true, {12, 7}},     {"1 2 3", false, {9, 9}}, {"5", false, {9, 9}},
        {"1  2", false, {9, 9}},       {"", false, {9, 9}},      {"99999 -99999", true, {32767, -32768}},
    };
    for (const auto& [text, accepted, expected] : cases) {
        Point point{9, 9};
        EXPECT_EQ(CPreferences::CFStringToPoint(TCFString(text), point), accepted) << text;
        EXPECT_EQ(point, expected) << text;
    }
    EXPECT_EQ(CPreferences::PointToCFString(Point{480, 640}), TCFString("480 640"));
}

TEST(CPreferences, DataFitsTheBufferExactlyOrNotAtAll)
{
    const uint8_t two[] = {1, 2}, six[] = {1, 2, 3, 4, 5, 6};
    uint8_t buffer[4] = {9, 9, 9, 9};
    int32_t length = -1;
    CPreferences::SaveNamedData(two, 2, kKey);
    // Data shorter than the buffer is still copied and its length reported, so false here does not
    // mean that the buffer is untouched.
    EXPECT_FALSE(CPreferences::RestoreNamedData(buffer, 4, &length, kKey));
    EXPECT_EQ(length, 2);
    EXPECT_THAT(buffer, testing::ElementsAre(1, 2, 9, 9));

    CPreferences::SaveNamedData(six, 6, kKey);
    // The step before wrote 1 here. Resetting it proves that data too long for the buffer copies
    // nothing, while the length still tells the size stored.
    buffer[0] = 9;
    EXPECT_FALSE(CPreferences::RestoreNamedData(buffer, 4, &length, kKey));
    EXPECT_EQ(length, 6);
    EXPECT_EQ(buffer[0], 9);

    CPreferences::SaveNamedData(six, 4, kKey);
    EXPECT_TRUE(CPreferences::RestoreNamedData(buffer, 4, &length, kKey));
    EXPECT_THAT(buffer, testing::ElementsAre(1, 2, 3, 4));

    // A null pointer removes the key whatever length is given, so the restore after it reports
    // length 0.
    CPreferences::SaveNamedData(nullptr, 4, kKey);
    EXPECT_FALSE(CPreferences::CopyValue(kKey));
    EXPECT_FALSE(CPreferences::RestoreNamedData(buffer, 4, &length, kKey));
    EXPECT_EQ(length, 0);
}

TEST(CPreferences, WindowsKeepTheirContentAreasPlaceAndSize)
{
    FakeWindow window;
    // The size saved is 490 - 10 = 480 high and 660 - 20 = 640 wide.
    window.interior = Rect{10, 20, 490, 660};
    CPreferences::SaveWindowSize(window, TCFString("size"));
    CPreferences::SaveWindowPosition(window, TCFString("place"));
    TCFString text;
    ASSERT_TRUE(CPreferences::RestoreNamedString(text, TCFString("size")));
    EXPECT_EQ(text, TCFString("480 640"));  // height, then width
    ASSERT_TRUE(CPreferences::RestoreNamedString(text, TCFString("place")));
    EXPECT_EQ(text, TCFString("110 70"));  // global top, then left

    FakeWindow restored;
    CPreferences::RestoreWindowSize(restored, TCFString("size"));
    CPreferences::RestoreWindowPosition(restored, TCFString("place"));
    EXPECT_EQ(restored.sized, (Point{480, 640}));
    EXPECT_EQ(restored.moved, (Point{110, 70}));
}

TEST(CPreferences, RestoringVisibilityOnlyEverShows)
{
    FakeWindow absent;
    // With the key absent, the third argument decides whether the window appears. The fourth picks
    // fading in over plain showing.
    CPreferences::RestoreWindowVisible(absent, TCFString("visible"), true, false);
    EXPECT_EQ(absent.shown, "show");

    FakeWindow hidden;
    hidden.visible = false;
    CPreferences::SaveWindowVisible(hidden, TCFString("visible"));
    CPreferences::RestoreWindowVisible(hidden, TCFString("visible"), true, true);
    EXPECT_EQ(hidden.shown, "");

    CPreferences::SaveNamedBoolean(true, TCFString("visible"));
    // The window still counts as hidden, since the fake's Show and FadeIn do not change visible.
    // The stored true wins over the false passed as the default.
    CPreferences::RestoreWindowVisible(hidden, TCFString("visible"), false, true);
    EXPECT_EQ(hidden.shown, "fade");
}
