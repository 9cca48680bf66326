/*
 * Checks the filters for disc, file and path names under several naming rules. Typed feeds
 * ConvertChar one character at a time, while other tests hand whole names to Validate with and
 * without the interactive flag. A non-interactive check just answers, but an interactive one may
 * show an alert, which AlertLog records and answers. BuilderRules passes the filters' questions on
 * to the builder's own functions. The last tests check how a naming mode and kind of item select
 * the filter and length.
 */
#include "views/filters/ISONameFilters.h"

#include "builders/ISONames.h"
#include "core/LException.h"
#include "support/ui/AlertLog.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gmock/gmock.h>

namespace {

// The builder's own naming rules, as the data-disc list hands them over.
class BuilderRules : public CISONamingRules {
public:
    bool IsISOFileName(const TCFString& name, bool dos) const override { return IsISODFileName(name, dos); }
    // The call inside needs its leading "::". Without it the name would find this member, which
    // takes the same arguments, and the function would call itself without end.
    void CreateISOName(const TCFString& name, TCFString& base, TCFString& extension, bool dos) const override
    {
        ::CreateISOName(name, base, extension, dos);
    }
};

std::shared_ptr<const CISONamingRules> Rules()
{
    return std::make_shared<BuilderRules>();
}

// A name as the filter lets it be typed, key by key: what arrives, "" when a key is refused.
QString Typed(CInlineTextFilter& filter, const QString& keys)
{
    QString text;
    for (const QChar key : keys) {
        // Passes the text built so far, as a field would, so a filter may judge a character by
        // what stands before it.
        const uint32_t ch = filter.ConvertChar(key.unicode(), TCFString(text), nullptr, false);
        // One refused key makes the whole result empty, so a case cannot pass on the part that
        // came before it.
        if (ch == 0)
            return QString();
        text += QChar(char16_t(ch));
    }
    return text;
}

TEST(ISONameFilters, TypedCharactersFollowEachNamingRule)
{
    CMacCharsFilterX mac;
    CISODCharsFilterX dChars;
    CISOACharsFilterX aChars;
    CISOFileNameFilterX strict(Rules(), false);
    CISOFileNameFilterX dos(Rules(), true);
    CISOPathFilterX path;
    // The same key can fare differently by rule: ":" becomes "-" in the first filter but stays in
    // a path, where it separates components, and "~" is refused by the strict file names and
    // accepted by the DOS ones.
    struct Case {
        CInlineTextFilter* filter;
        QString keys;
        QString arrives;  // empty: a key is refused
    } cases[] = {
        {&mac, "a:b", "a-b"},
        {&mac, QString::fromUtf8("é*"), QString::fromUtf8("é*")},
        {&dChars, "abc_9", "ABC_9"},
        {&dChars, QString::fromUtf8("é"), ""},
        {&dChars, "*", ""},
        {&dChars, " ", ""},
        {&aChars, "a b!?", "A B!?"},
        {&aChars, "#", ""},
        {&strict, "readme.txt;1", "README.TXT;1"},
        {&strict, "~", ""},
        {&strict, "_", "_"},
        {&dos, "~${", "~${"},
        {&dos, "'", ""},
        {&path, "a:b/c", "A:B/C"},
        {&path, ".", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Typed(*c.filter, c.keys), c.arrives) << c.keys.toStdString();
}

TEST(ISONameFilters, CharacterValidationNamesTheFirstWrongCharacter)
{
    AlertLog alerts;
    CISODCharsFilterX dChars;
    TCFString good("DISC_1");
    EXPECT_EQ(dChars.Validate(good, nullptr, true), noErr);
    // Typing would have turned the "c" into a capital. Validate converts nothing and refuses the
    // name.
    TCFString lower("DISc");
    EXPECT_EQ(dChars.Validate(lower, nullptr, false), kErrParam);
    EXPECT_TRUE(alerts.messages.empty());
    EXPECT_EQ(dChars.Validate(lower, nullptr, true), kErrParam);
    ASSERT_EQ(alerts.params.size(), 1u);
    EXPECT_EQ(alerts.params[0][0], TCFString(kISONameMessagesID, kISONameBadChar));
    // The alert names the offending character itself, here the fourth of "DISc".
    EXPECT_EQ(alerts.params[0][1], TCFString("c"));
}

TEST(ISONameFilters, AFileNameOutsideTheRulesOffersTheCorrectedName)
{
    AlertLog alerts;  // answers with the first button: the suggested name
    CISOFileNameFilterX strict(Rules(), false);
    TCFString fits("README.TXT");
    EXPECT_EQ(strict.Validate(fits, nullptr, true), noErr);
    TCFString tooLong("LONGERNAME.TEXT");
    // Without a user to ask, the name is refused and left as it is; no correction is made
    // silently.
    EXPECT_EQ(strict.Validate(tooLong, nullptr, false), kErrParam);
    EXPECT_TRUE(alerts.messages.empty());
    // The suggestion is accepted, so the check succeeds and the argument is rewritten in place.
    // Callers must use the text after the call and not their own earlier copy.
    EXPECT_EQ(strict.Validate(tooLong, nullptr, true), noErr);
    // The base is cut to eight characters and the extension to three: "LONGERNAME" gives
    // "LONGERNA" and "TEXT" gives "TEX".
    EXPECT_EQ(tooLong, TCFString("LONGERNA.TEX"));
    ASSERT_EQ(alerts.params.size(), 1u);
    EXPECT_EQ(alerts.params[0][1], TCFString("LONGERNAME.TEXT"));
    EXPECT_EQ(alerts.params[0][2], TCFString("LONGERNA.TEX"));
}

TEST(ISONameFilters, ARefusedNameInAnOpenEditIsSelectedWholeForRetyping)
{
    AlertLog alerts;
    class Owner : public CInlineEditClient {
        double GetInlineEditDelay() const override { return 0; }
    } owner;
    QWidget window;
    auto* label = new QLabel("DISC", &window);
    label->setGeometry(4, 4, 200, 24);
    SInlineParams params;
    params.client = &owner;
    params.filter = new CISODCharsFilterX;
    // No click follows, so it is the final true that asks for the edit to open by itself.
    CInlineText equip(CHIView(label), params, true);
    window.show();
    // Waits up to half a second, in steps of 10 ms, for the event loop to open the edit.
    for (int i = 0; i < 50 && !owner.IsInlineEditing(); ++i)
        QTest::qWait(10);
    ASSERT_TRUE(owner.IsInlineEditing());
    QLineEdit* field = owner.GetEditField();
    field->setText("DISc 2");  // as a program might set it; typing could not
    // Clears any selection first, so the one checked below can come only from the refusal.
    field->deselect();
    QTest::keyClick(field, Qt::Key_Return);
    QTest::qWait(50);
    EXPECT_TRUE(owner.IsInlineEditing());
    EXPECT_EQ(field->selectedText(), "DISc 2");
    ASSERT_EQ(alerts.params.size(), 1u);
    // The space is wrong too, but the "c" comes first and is the one reported.
    EXPECT_EQ(alerts.params[0][1], TCFString("c"));
    EXPECT_EQ(label->text(), "DISC");
}

TEST(ISONameFilters, PathsAreCheckedComponentByComponent)
{
    CISOPathFilterX path;
    struct Case {
        const char* text;
        // Each component between ":" or "/" needs one to eight characters. "ABCDEFGH:X" passes
        // with eight and "ABCDEFGHI" fails with nine; a leading or doubled separator leaves an
        // empty component, which is refused.
        OSStatus result;
    } cases[] = {
        {"A:BCD", noErr},         {"AB/CD/EF", noErr},        {"ABCDEFGH:X", noErr},
        {":AB", kErrParam},       {"AB::CD", kErrParam},      {"A//B", kErrParam},
        {"ABCDEFGHI", kErrParam}, {"A:ABCDEFGHI", kErrParam}, {"Ab", kErrParam},
    };
    for (const Case& c : cases) {
        TCFString text(c.text);
        EXPECT_EQ(path.Validate(text, nullptr, false), c.result) << c.text;
    }
}

TEST(ISONameFilters, TheNamingModeAndItemChooseFilterAndLength)
{
    using K = SISONameItem::Kind;
    struct Case {
        // Modes 2 and 3 give the long limit of 255. Modes 0 and 1 agree on volumes but part ways
        // on folders: 8 characters in one, 31 with DOS names in the other.
        int32_t naming;
        K kind;
        int32_t maxLength;
        const char* filter;
        bool dos;
    } cases[] = {
        {2, K::kVolume, 255, "mac", false}, {3, K::kFile, 255, "mac", false},
        {0, K::kVolume, 31, "d", false},    {1, K::kVolume, 31, "d", false},
        {0, K::kFolder, 8, "d", false},     {1, K::kFolder, 31, "file", true},
        {0, K::kFile, 31, "file", false},   {1, K::kFile, 31, "file", true},
    };
    for (const Case& c : cases) {
        SInlineParams params;
        SetupInlineEditISOParams(SISONameItem{c.naming, c.kind}, Rules(), params);
        // No attachment is made here to take the filter over, so the test has to own and delete
        // it.
        std::unique_ptr<CInlineTextFilter> owned(params.filter);
        EXPECT_EQ(params.maxLength, c.maxLength) << c.naming << " " << int(c.kind);
        // A std::string, so that the comparison with c.filter below is by content and not by
        // pointer.
        const std::string kind = dynamic_cast<CMacCharsFilterX*>(owned.get())      ? "mac"
                                 : dynamic_cast<CISODCharsFilterX*>(owned.get())   ? "d"
                                 : dynamic_cast<CISOFileNameFilterX*>(owned.get()) ? "file"
                                                                                   : "?";
        EXPECT_EQ(kind, c.filter) << c.naming << " " << int(c.kind);
        // DOS names exist only for the file filter, so the dos column is not looked at in the
        // other rows.
        if (auto* file = dynamic_cast<CISOFileNameFilterX*>(owned.get())) {
            EXPECT_EQ(file->DOSNames(), c.dos);
        }
    }
}

TEST(ISONameFilters, ASourceThatCannotFindTheItemIsAnError)
{
    class Missing : public CISONameSource {
    public:
        // An error code from the source must come out as an exception, not as a default filter for
        // an item that was not found.
        OSStatus GetNameItem(uint32_t, int32_t, SISONameItem&) const override { return -43; }
        std::shared_ptr<const CISONamingRules> GetNamingRules() const override { return Rules(); }
    };
    SInlineParams params;
    EXPECT_THROW(SetupInlineEditISOParams(Missing(), 2, 1, params), LException);
    // Nothing was allocated or set before the throw, so the caller has no filter to free.
    EXPECT_EQ(params.filter, nullptr);
}

}  // namespace
