#include "core/LException.h"
#include "platform/Errors.h"
#include "sharing/CTindrelwaveIO.h"

#include <array>
#include <string>

namespace tindrelwave {

namespace {

constexpr char kErrorPrefix[] = "ERROR ";

// The texts shown for the error codes a peer may send.
struct KnownError {
    int32_t code;
    int16_t entry;
};
constexpr std::array<KnownError, 12> kKnownErrors{{
    {801, 26},
    {803, 21},
    {804, 29},
    {805, 28},
    {807, 24},
    {808, 25},
    {809, 22},
    {991, 19},
    {992, 20},
    {993, 18},
    {994, 27},
    {995, 23},
}};

constexpr int16_t kPackUnexpectedEntry = 2;
constexpr int16_t kLineUnexpectedEntry = 1;
constexpr int16_t kUnknownPeerErrorEntry = 15;

}  // namespace

void CTindrelwaveWire::WriteCommand(const TCFString& text)
{
    if (text.IsEmpty())
        return;
    std::string line = text.UTF8();
    if (int32_t(line.size()) > kMaxCommandText)
        LException::Throw(kErrParam);
    for (char& c : line)
        if (uint8_t(c) < 0x20)
            c = char(kControlReplacement);
    line += char(kLineEnd);
    fChannel.WriteAll({reinterpret_cast<const uint8_t*>(line.data()), line.size()});
}

void CTindrelwaveWire::WritePack(uint32_t channel, std::span<const uint8_t> payload)
{
    if (channel > 255 || payload.empty() || payload.size() > size_t(kMaxPackPayload))
        LException::Throw(kErrParam);
    std::vector<uint8_t> pack(kPackHeaderSize + payload.size());
    const uint32_t lengthField = uint32_t(payload.size() - 1);
    pack[0] = kPackMarker;
    pack[1] = uint8_t(channel);
    pack[2] = uint8_t(lengthField >> 8);
    pack[3] = uint8_t(lengthField);
    std::copy(payload.begin(), payload.end(), pack.begin() + kPackHeaderSize);
    fChannel.WriteAll(pack);
}

WireItem CTindrelwaveWire::ReadCommandOrPack(std::span<uint8_t> payload)
{
    const LXTimeStamp deadline = LXTimeStamp::FromNow(LXDuration(int64_t(fReplyTimeout * 1e9)));
    uint8_t first = 0;
    fChannel.ReadExactly({&first, 1}, deadline);
    WireItem item;
    if (first == kPackMarker) {
        std::array<uint8_t, 3> header{};
        fChannel.ReadExactly(header, deadline);
        item.isPack = true;
        item.channel = header[0];
        item.length = (int32_t(header[1]) << 8 | header[2]) + 1;
        if (payload.size() < size_t(item.length))
            LException::Throw(kErrParam);
        fChannel.ReadExactly(payload.first(size_t(item.length)), deadline);
        return item;
    }
    // The first byte belongs to the line whatever it is; an LF or NUL after it ends the line.
    std::string line(1, char(first));
    for (;;) {
        uint8_t c = 0;
        fChannel.ReadExactly({&c, 1}, deadline);
        if (c == kLineEnd || c == 0)
            break;
        if (int32_t(line.size()) == kMaxLineRead)
            LException::Throw(kErrSharingUnexpectedReply);
        line += char(c);
    }
    item.text = TCFString(QString::fromUtf8(line.data(), qsizetype(line.size())));
    return item;
}

bool CTindrelwaveWire::ParseErrorLine(const TCFString& line, PeerError& error)
{
    const TCFString prefix(kErrorPrefix);
    if (!line.HasPrefix(prefix))
        return false;
    error.text = line.Substring(prefix.Length(), line.Length() - prefix.Length());
    const QString& rest = error.text.Ref();
    qsizetype digits = 0;
    while (digits < rest.size() && digits < 9 && rest[digits].isDigit() && rest[digits].unicode() < 0x80)
        ++digits;
    error.code = digits > 0 ? rest.left(digits).toInt() : 0;
    return true;
}

int16_t CTindrelwaveWire::KnownPeerErrorEntry(int32_t code)
{
    for (const KnownError& known : kKnownErrors)
        if (known.code == code)
            return known.entry;
    return 0;
}

void CTindrelwaveWire::SendError(int32_t code, int16_t entry)
{
    WriteCommand(TCFString(kErrorPrefix) + TCFString::Int(code) + TCFString(" ") +
                 TCFString(kSharingTexts, entry));
}

TCFString CTindrelwaveWire::ReadCommand(const TCFString& prefix, int attempts)
{
    WireItem last;
    for (int attempt = 0; attempt < std::max(attempts, 1); ++attempt) {
        last = ReadCommandOrPack(fPayload);
        if (last.isPack) {
            SendError(kErrorPackUnexpected, kPackUnexpectedEntry);
            continue;
        }
        if (prefix.IsEmpty())
            return last.text;
        if (last.text.HasPrefix(prefix))
            return last.text.Substring(prefix.Length(), last.text.Length() - prefix.Length());
        if (last.text.HasPrefix(TCFString(kErrorPrefix)))
            continue;
        SendError(kErrorLineUnexpected, kLineUnexpectedEntry);
    }
    FailOnLastItem(last);
}

void CTindrelwaveWire::FailOnLastItem(const WireItem& item)
{
    PeerError error;
    if (item.isPack || !ParseErrorLine(item.text, error))
        LException::Throw(kErrSharingUnexpectedReply);
    if (const int16_t entry = KnownPeerErrorEntry(error.code)) {
        ShowPeerError(error.code, TCFString(kSharingTexts, entry));
        LException::Throw(kErrSilent);
    }
    LException::Throw(kErrSharingPeerError,
                      TCFString(kSharingTexts, kUnknownPeerErrorEntry).PlugParams(error.text));
}

}  // namespace tindrelwave
