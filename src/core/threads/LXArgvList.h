#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// The arguments of a program to start: copies owned by the list, in an array that always ends with a
// null pointer, as execve takes it.
class LXArgvList {
public:
    LXArgvList();
    LXArgvList(const LXArgvList& other);
    LXArgvList& operator=(const LXArgvList& other);
    ~LXArgvList();

    // `length` bytes of `text`, or the whole C string when `length` is negative.
    void AddArg(const char* text, int32_t length = -1);
    // Splits a command line into words at blanks and tabs; a text in double or single quotes is one
    // word without its quotes. Nothing else is interpreted: no variables, patterns or escapes. Answers 1
    // when the line ends with a lone "&" (run in the background), else 0.
    int32_t AddTokenized(const char* line);

    int32_t Count() const { return int32_t(fItems.size()); }
    const char* operator[](int32_t index) const { return fItems[size_t(index)].get(); }
    char* const* Argv() const { return fPointers.data(); }

private:
    std::vector<std::unique_ptr<char[]>> fItems;
    std::vector<char*> fPointers{nullptr};
};
