/*
 * Turns a text record into an ordered list of key and value tuples, and back again. The
 * constructor cuts the record by its length characters and Tuple splits each piece; the lookups
 * then scan the list from the front, and Format writes it out. Order and duplicate keys are kept,
 * so the earliest tuple decides a lookup.
 */
#include "core/threads/CDNSSDParser.h"

#include "core/LException.h"
#include "platform/Errors.h"

namespace {

const TCFString kEquals(QStringLiteral("="));

}  // namespace

CDNSSDParser::Tuple::Tuple(const TCFString& entry)
{
    // "a=b=c" gives key "a" and value "b=c"; "=x" gives an empty key and value "x".
    const CFRange equals = entry.Find(kEquals);
    if (equals.location < 0) {
        fValue = entry;
        return;
    }
    fKey = entry.Substring(0, equals.location);
    fValue = entry.Substring(equals.location + 1, entry.Length() - equals.location - 1);
}

TCFString CDNSSDParser::Tuple::Format() const
{
    return fKey.IsEmpty() ? TCFString() : fKey + kEquals + fValue;
}

CDNSSDParser::CDNSSDParser(const TCFString& record)
{
    const QString& text = record.Ref();
    const qsizetype end = text.size();
    for (qsizetype at = 0; at < end;) {
        // For a length of 3 followed by "a=1", end is 4 and 3 characters remain, so the entry just
        // fits. A zero length adds an empty tuple and moves on by one.
        const qsizetype length = text.at(at).unicode();
        // The record came from elsewhere: its lengths are checked against what is really there.
        if (length > end - at - 1)
            LException::Throw(kErrTXTRecordDamaged);
        fTuples.emplace_back(TCFString(text.mid(at + 1, length)));
        at += length + 1;
    }
}

CDNSSDParser operator+(const CDNSSDParser& a, const CDNSSDParser& b)
{
    CDNSSDParser sum = a;
    // The tuples of a come first, so its value wins when both hold the same key.
    sum.fTuples.insert(sum.fTuples.end(), b.fTuples.begin(), b.fTuples.end());
    return sum;
}

CDNSSDParser::Tuple CDNSSDParser::GetTuple(int32_t index) const
{
    if (index < 0 || index >= GetCount())
        LException::Throw(kErrParam);
    return fTuples[size_t(index)];
}

const CDNSSDParser::Tuple* CDNSSDParser::Find(const TCFString& key) const
{
    for (const Tuple& tuple : fTuples) {
        if (tuple.Key() == key)
            return &tuple;
    }
    return nullptr;
}

TCFString CDNSSDParser::FindValue(const TCFString& key, const TCFString& defaultValue) const
{
    const Tuple* tuple = Find(key);
    return tuple ? tuple->Value() : defaultValue;
}

int32_t CDNSSDParser::FindIntValue(const TCFString& key, int32_t defaultValue) const
{
    const Tuple* tuple = Find(key);
    if (!tuple || tuple->Value().IsEmpty())
        return defaultValue;
    bool complete = false;
    const int32_t value = tuple->Value().ToLong(10, &complete);
    return complete ? value : defaultValue;
}

TCFString CDNSSDParser::Format() const
{
    QString record;
    for (const Tuple& tuple : fTuples) {
        const TCFString entry = tuple.Format();
        if (entry.IsEmpty())
            continue;
        // The extra 1 counts the length character: a record of 65407 can still take an entry of
        // 127. Parsing accepts longer entries than this, so a record that was read may fail here.
        if (entry.Length() > kMaxEntryLength || record.size() + 1 + entry.Length() > kMaxRecordLength)
            LException::Throw(kErrParam);
        record += QChar(char16_t(entry.Length()));
        record += entry.Ref();
    }
    return TCFString(std::move(record));
}
