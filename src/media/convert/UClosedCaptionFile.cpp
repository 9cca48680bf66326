/*
 * Parse turns caption text into timed samples in one pass: each line is cut at its first tab or
 * space, FrameOfTimeCode reads the front and BytePairs the rest. The helpers answer bad input with
 * an empty result, which makes Parse skip that line and go on; only a wrong header fails the whole
 * text.
 */
#include "media/convert/UClosedCaptionFile.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace {

// One frame of 29.97 frames a second.
constexpr int64_t kFrameTicks = 3003;
constexpr int64_t kFramesPerSecond = 30;  // nominal, as the time codes count
// Drop-frame time skips two frame numbers each minute but every tenth.
constexpr int64_t kDroppedPerMinute = 2;

std::optional<int> TwoDigits(std::string_view text, size_t at)
{
    // The casts matter: std::isdigit is undefined for negative values, which a plain char above
    // 127 can be.
    if (at + 2 > text.size() || !std::isdigit(uint8_t(text[at])) || !std::isdigit(uint8_t(text[at + 1])))
        return std::nullopt;
    return (text[at] - '0') * 10 + (text[at + 1] - '0');
}

// "HH:MM:SS:FF" or "HH:MM:SS;FF" as a frame number.
std::optional<int64_t> FrameOfTimeCode(std::string_view code)
{
    if (code.size() != 11 || code[2] != ':' || code[5] != ':' || (code[8] != ':' && code[8] != ';'))
        return std::nullopt;
    const auto h = TwoDigits(code, 0);
    const auto m = TwoDigits(code, 3);
    const auto s = TwoDigits(code, 6);
    const auto f = TwoDigits(code, 9);
    if (!h || !m || !s || !f || *m > 59 || *s > 59 || *f >= kFramesPerSecond)
        return std::nullopt;
    const int64_t minutes = int64_t(*h) * 60 + *m;
    int64_t frame = ((minutes * 60) + *s) * kFramesPerSecond + *f;
    // At 00:10:00;00 the plain count is 18000; ten minutes less the one tenth minute drop 2 * 9
    // numbers, which leaves frame 17982.
    if (code[8] == ';')
        frame -= kDroppedPerMinute * (minutes - minutes / 10);
    return frame;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = char(std::tolower(uint8_t(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// The byte pairs of a line's words of four hexadecimal digits; empty when one is not.
std::vector<uint8_t> BytePairs(std::string_view words)
{
    std::vector<uint8_t> bytes;
    size_t at = 0;
    while (at < words.size()) {
        while (at < words.size() && (words[at] == ' ' || words[at] == '\t'))
            ++at;
        if (at == words.size())
            break;
        size_t end = at;
        while (end < words.size() && words[end] != ' ' && words[end] != '\t')
            ++end;
        // Exactly four digits also keep words[i + 1] below inside the word. "94ae" gives the bytes
        // 0x94 and 0xAE; one bad word discards the whole line.
        if (end - at != 4)
            return {};
        for (size_t i = at; i < end; i += 2) {
            const int high = HexDigit(words[i]);
            const int low = HexDigit(words[i + 1]);
            if (high < 0 || low < 0)
                return {};
            bytes.push_back(uint8_t(high << 4 | low));
        }
        at = end;
    }
    return bytes;
}

}  // namespace

namespace UClosedCaptionFile {

bool Parse(std::string_view text, std::vector<ClosedCaptionSample>& samples)
{
    samples.clear();
    // A UTF-8 byte order mark may stand before the header.
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    const std::string_view header(kHeader);
    if (text.substr(0, header.size()) != header)
        return false;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // The last line may lack its line feed; `start` then passes the end and the loop stops.
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const size_t tab = line.find_first_of("\t ");
        if (tab == std::string_view::npos)
            continue;
        // The header line comes through here too and is skipped, because the part before its space
        // is not 11 characters long.
        const std::optional<int64_t> frame = FrameOfTimeCode(line.substr(0, tab));
        if (!frame)
            continue;
        std::vector<uint8_t> bytes = BytePairs(line.substr(tab + 1));
        if (bytes.empty())
            continue;
        // Two bytes fill one frame: 4 bytes last 2 * 3003 = 6006 ticks. A line at 00:00:01:00
        // starts at 30 * 3003 = 90090.
        const int64_t duration = int64_t(bytes.size() / 2) * kFrameTicks;
        samples.push_back({*frame * kFrameTicks, duration, std::move(bytes)});
    }
    // Stable, so that lines with the same time keep their order in the file.
    std::stable_sort(
        samples.begin(), samples.end(),
        [](const ClosedCaptionSample& a, const ClosedCaptionSample& b) { return a.time < b.time; });
    return true;
}

}  // namespace UClosedCaptionFile
