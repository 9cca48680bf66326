/*
 * Checks how a record, a string of entries that each follow their length as one character, is
 * taken apart into key and value pairs, put together again and searched. Record builds the input
 * by hand and TuplesOf turns a parser into plain pairs for comparison, so reading can be tested
 * without the parser's own Format. Failures are read as error codes through ErrorOf.
 */
#include "core/threads/CDNSSDParser.h"
#include "platform/Errors.h"

#include "support/ErrorOf.h"

#include <gmock/gmock.h>

namespace {

using Tuple = CDNSSDParser::Tuple;

// A record from its entries, each put behind its length.
TCFString Record(std::initializer_list<QString> entries)
{
    QString text;
    for (const QString& entry : entries)
        text += QChar(char16_t(entry.size())) + entry;
    return TCFString(text);
}

std::vector<std::pair<QString, QString>> TuplesOf(const CDNSSDParser& parser)
{
    std::vector<std::pair<QString, QString>> tuples;
    for (int32_t i = 0; i < parser.GetCount(); ++i)
        tuples.emplace_back(parser.GetTuple(i).Key().Ref(), parser.GetTuple(i).Value().Ref());
    return tuples;
}

using Pairs = std::vector<std::pair<QString, QString>>;

}  // namespace

TEST(CDNSSDParser, ReadsEntriesAndWritesThemBack)
{
    const CDNSSDParser appID(Tuple(TCFString("AppID"), TCFString("42")));
    const TCFString record = appID.Format();
    // AppID=42 has 8 characters, and that count stands in front as one character.
    EXPECT_EQ(record.Ref(), QChar(8) + QStringLiteral("AppID=42"));
    EXPECT_EQ(TuplesOf(CDNSSDParser(record)), (Pairs{{"AppID", "42"}}));

    // The first equals sign divides key from value, so a=b=c gives a and b=c. An entry with no
    // equals sign becomes a value with an empty key.
    const CDNSSDParser parsed(Record({"a=b=c", "", "plain", "=v", "k="}));
    EXPECT_EQ(TuplesOf(parsed), (Pairs{{"a", "b=c"}, {"", ""}, {"", "plain"}, {"", "v"}, {"k", ""}}));
    // Entries without a key do not survive a round.
    EXPECT_EQ(parsed.Format(), Record({"a=b=c", "k="}));

    EXPECT_EQ(CDNSSDParser(TCFString()).GetCount(), 0);
    EXPECT_TRUE(CDNSSDParser().Format().IsEmpty());
}

TEST(CDNSSDParser, DamagedRecordIsAnError)
{
    // The last length claims more characters than the record holds.
    const TCFString cut(Record({"a=1"}).Ref() + QChar(9) + QStringLiteral("b=2"));
    EXPECT_EQ(ErrorOf([&] { CDNSSDParser{cut}; }), kErrTXTRecordDamaged);
    // The length claims 65535 characters and none follow.
    EXPECT_EQ(ErrorOf([&] { CDNSSDParser{TCFString(QString(QChar(0xFFFF)))}; }), kErrTXTRecordDamaged);
}

TEST(CDNSSDParser, FormatRefusesOverlongEntriesAndRecords)
{
    const QString value(124, QChar('v'));
    // 3 + 1 + 124 makes an entry of 128 characters, one too many; the shorter key gives 127, and
    // its length character brings the record to 128.
    EXPECT_EQ(ErrorOf([&] { CDNSSDParser(Tuple(TCFString("abc"), TCFString(value))).Format(); }), kErrParam);
    EXPECT_EQ(CDNSSDParser(Tuple(TCFString("ab"), TCFString(value))).Format().Length(), 128);

    // 515 entries of 128 characters are 65920 characters, past what a record may hold.
    CDNSSDParser many;
    for (int i = 0; i < 515; ++i)
        many = many + CDNSSDParser(Tuple(TCFString("ab"), TCFString(value)));
    EXPECT_EQ(ErrorOf([&] { many.Format(); }), kErrParam);
}

TEST(CDNSSDParser, Lookups)
{
    const CDNSSDParser first(Record({"port=8080", "name=one", "name=two", "bad=12x", "none="}));
    const CDNSSDParser list = first + CDNSSDParser(Tuple(TCFString("last"), TCFString("9")));
    EXPECT_EQ(list.GetCount(), 6);
    EXPECT_EQ(list.GetTuple(5).Key().Ref(), "last");
    // With two entries of the same name the first one wins.
    EXPECT_EQ(list.FindValue(TCFString("name"), TCFString("x")).Ref(), "one");
    EXPECT_EQ(list.FindValue(TCFString("missing"), TCFString("x")).Ref(), "x");
    EXPECT_EQ(list.FindIntValue(TCFString("port"), -1), 8080);
    // A number followed by other text does not count as 12; the default is returned.
    EXPECT_EQ(list.FindIntValue(TCFString("bad"), -1), -1);
    EXPECT_EQ(list.FindIntValue(TCFString("none"), -1), -1);
    EXPECT_EQ(list.FindIntValue(TCFString("missing"), -1), -1);
    EXPECT_EQ(ErrorOf([&] { list.GetTuple(6); }), kErrParam);
    EXPECT_EQ(ErrorOf([&] { list.GetTuple(-1); }), kErrParam);
}
