#pragma once

#include <cstdint>

namespace platform {

// Where in the program a call was made, as std::source_location gives it, for the compilers whose
// standard library lacks that type (the sanitizing fuzz build's): taken as a defaulted argument, it is
// the caller's place.
class SourceLocation {
public:
    static constexpr SourceLocation current(const char* file = __builtin_FILE(),
                                            uint32_t line = __builtin_LINE(),
                                            const char* function = __builtin_FUNCTION()) noexcept
    {
        SourceLocation where;
        where.fFile = file;
        where.fLine = line;
        where.fFunction = function;
        return where;
    }

    constexpr const char* file_name() const noexcept { return fFile; }
    constexpr uint32_t line() const noexcept { return fLine; }
    constexpr uint32_t column() const noexcept { return 0; }
    constexpr const char* function_name() const noexcept { return fFunction; }

private:
    const char* fFile = "";
    uint32_t fLine = 0;
    const char* fFunction = "";
};

}  // namespace platform
