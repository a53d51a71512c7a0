#pragma once
// The kit's levelled log. Each line goes to a replaceable delegate; the
// default one writes the console line "[<tag>] <message>". Debug lines never
// reach any delegate, and the level setting filters nothing.

#include "Platform/Foundation/Error.h"

#include <concepts>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

enum class LogLevel { error = 0, warning = 1, info = 2, debug = 3, verbose = 4 };

// "E", "W", "I", "D", "V".
const char* logLevelTag(LogLevel level);

// One argument of a log format: numbers, texts and pointers, formatted by
// the printf-style conversion that consumes it; "%@" takes any of them.
class LogArgument {
public:
    using Storage = std::variant<std::int64_t, std::uint64_t, double, std::string, const void*>;

    template <std::signed_integral T>
    LogArgument(T v) : v_(static_cast<std::int64_t>(v)) {}
    template <std::unsigned_integral T>
    LogArgument(T v) : v_(static_cast<std::uint64_t>(v)) {}
    LogArgument(bool v) : v_(static_cast<std::int64_t>(v ? 1 : 0)) {}
    LogArgument(double v) : v_(v) {}
    LogArgument(float v) : v_(static_cast<double>(v)) {}
    LogArgument(const char* v) : v_(std::string(v ? v : "(null)")) {}
    LogArgument(std::string v) : v_(std::move(v)) {}
    LogArgument(std::string_view v) : v_(std::string(v)) {}
    LogArgument(const pf::Error& e) : v_(e.localizedDescription()) {}
    LogArgument(const void* p) : v_(p) {}

    const Storage& value() const { return v_; }
    // The argument as "%@" shows it.
    std::string description() const;

private:
    Storage v_;
};

class LogDelegate {
public:
    virtual ~LogDelegate() = default;
    virtual void log(LogLevel level, const std::string& format, const std::vector<LogArgument>& arguments) = 0;
};

class Log {
public:
    Log() = delete;

    static LogLevel level();
    static void setLevel(LogLevel level);
    // The delegate that receives every line; nullptr silences the log.
    static std::shared_ptr<LogDelegate> delegate();
    static void setDelegate(std::shared_ptr<LogDelegate> delegate);

    // Sends "Error: %@" with the error's localised description.
    static void error(const pf::Error& error);

    template <class... Args>
    static void error(const std::string& format, Args&&... args) {
        log(LogLevel::error, format, {LogArgument(std::forward<Args>(args))...});
    }
    template <class... Args>
    static void warning(const std::string& format, Args&&... args) {
        log(LogLevel::warning, format, {LogArgument(std::forward<Args>(args))...});
    }
    template <class... Args>
    static void info(const std::string& format, Args&&... args) {
        log(LogLevel::info, format, {LogArgument(std::forward<Args>(args))...});
    }
    // Writes nothing.
    template <class... Args>
    static void debug(const std::string&, Args&&...) {}

    static void log(LogLevel level, const std::string& format, const std::vector<LogArgument>& arguments);

    // `format` with its conversions ("%@", "%d", "%.2f", "%s", "%%", …)
    // replaced by the arguments in order; a conversion without an argument
    // stays as written.
    static std::string formatMessage(const std::string& format, const std::vector<LogArgument>& arguments);
};
