#pragma once
// The call site a defaulted argument captures. It is std::source_location
// wherever the standard library provides one; clang 14 with libstdc++ 12
// (the fuzz build) lacks the builtin libstdc++ needs for it, so there the
// same four accessors are filled from the older compiler builtins.

#if __has_include(<source_location>)
#include <source_location>
#endif

#if defined(__cpp_lib_source_location)

using SourceLocation = std::source_location;

#else

#include <cstdint>

class SourceLocation {
public:
    static constexpr SourceLocation current(const char* file = __builtin_FILE(),
                                            const char* function = __builtin_FUNCTION(),
                                            std::uint_least32_t line = __builtin_LINE(),
                                            std::uint_least32_t column = __builtin_COLUMN()) noexcept {
        SourceLocation here;
        here.file_ = file;
        here.function_ = function;
        here.line_ = line;
        here.column_ = column;
        return here;
    }
    constexpr SourceLocation() noexcept = default;

    constexpr std::uint_least32_t line() const noexcept { return line_; }
    constexpr std::uint_least32_t column() const noexcept { return column_; }
    constexpr const char* file_name() const noexcept { return file_; }
    constexpr const char* function_name() const noexcept { return function_; }

private:
    const char* file_ = "";
    const char* function_ = "";
    std::uint_least32_t line_ = 0;
    std::uint_least32_t column_ = 0;
};

#endif
