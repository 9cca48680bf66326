/*
 * Builds an argument array for starting a program, either one argument at a time or by splitting a
 * command line. Both ways go through AddArg, which keeps the owned copies and the null-terminated
 * pointer array in step.
 */
#include "core/threads/LXArgvList.h"

#include <cstring>
#include <string_view>

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

}  // namespace

LXArgvList::LXArgvList() = default;
LXArgvList::~LXArgvList() = default;

LXArgvList::LXArgvList(const LXArgvList& other)
{
    *this = other;
}

LXArgvList& LXArgvList::operator=(const LXArgvList& other)
{
    if (this != &other) {
        fItems.clear();
        fPointers = {nullptr};
        for (int32_t i = 0; i < other.Count(); ++i)
            AddArg(other[i]);
    }
    return *this;
}

void LXArgvList::AddArg(const char* text, int32_t length)
{
    if (!text)
        text = "";
    const size_t size = length < 0 ? std::strlen(text) : size_t(length);
    auto copy = std::make_unique<char[]>(size + 1);
    std::memcpy(copy.get(), text, size);
    copy[size] = 0;
    // The copy takes the place of the closing null, and a new null follows, so the array stays
    // terminated after each call.
    fPointers.back() = copy.get();
    fPointers.push_back(nullptr);
    fItems.push_back(std::move(copy));
}

int32_t LXArgvList::AddTokenized(const char* line)
{
    const std::string_view text(line ? line : "");
    size_t at = 0;
    for (;;) {
        while (at < text.size() && IsBlank(text[at]))
            ++at;
        if (at == text.size())
            return 0;
        if (text[at] == '&' && at + 1 == text.size())
            return 1;
        size_t end = 0;
        // A quote counts only at the start of a word: a"b c" gives the words a"b and c".
        if (text[at] == '"' || text[at] == '\'') {
            const size_t start = at + 1;
            // Without a closing quote the word runs to the end of the line.
            end = std::min(text.find(text[at], start), text.size());
            AddArg(line + start, int32_t(end - start));
            at = std::min(end + 1, text.size());
            continue;
        }
        end = at;
        while (end < text.size() && !IsBlank(text[end]))
            ++end;
        AddArg(line + at, int32_t(end - at));
        at = end;
    }
}
