/*
 * Formats log messages from a printf-like format and typed arguments, and hands lines to a
 * replaceable delegate. Log::log passes format and arguments on unformatted; the built-in delegate
 * calls Log::formatMessage and writes to the console. formatMessage reads each specifier itself
 * and rebuilds it to fit the stored type of the argument, so a mismatch between the two leads to a
 * conversion instead of a misread argument. The level is atomic, and the delegate is guarded by a
 * mutex.
 */
#include "Cellarbase/Sources/DevKit/Log/Log.h"

#include "Platform/Foundation/Console.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

// Writes each line to the console with the level's tag.
class SystemLogDelegate : public LogDelegate {
public:
    void log(LogLevel level, const std::string& format, const std::vector<LogArgument>& arguments) override {
        pf::consoleLine(std::string("[") + logLevelTag(level) + "] " + Log::formatMessage(format, arguments));
    }
};

// Atomic, so level() and setLevel() need no lock.
std::atomic<LogLevel> gLevel{LogLevel::error};

std::mutex& delegateMutex() {
    static std::mutex m;
    return m;
}

// Returns a reference to the shared slot, so hold delegateMutex() while using it.
std::shared_ptr<LogDelegate>& delegateStorage() {
    static std::shared_ptr<LogDelegate> delegate = std::make_shared<SystemLogDelegate>();
    return delegate;
}

// The conversion in spec must match the type T, since snprintf cannot check it. Callers make sure
// of this by building spec themselves.
template <class T>
std::string printfFormat(const std::string& spec, T value) {
    char buffer[512];
    const int n = std::snprintf(buffer, sizeof buffer, spec.c_str(), value);
    if (n < 0) return {};
    // The buffer also has to hold the terminator: a result of 511 characters fits, and one of 512
    // goes on to the second pass.
    if (static_cast<std::size_t>(n) < sizeof buffer) return std::string(buffer, static_cast<std::size_t>(n));
    std::string big(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), spec.c_str(), value);
    // Cuts off the terminator that snprintf wrote into the extra byte.
    big.resize(static_cast<std::size_t>(n));
    return big;
}

std::int64_t asSigned(const LogArgument::Storage& v) {
    if (auto p = std::get_if<std::int64_t>(&v)) return *p;
    if (auto p = std::get_if<std::uint64_t>(&v)) return static_cast<std::int64_t>(*p);
    if (auto p = std::get_if<double>(&v)) return static_cast<std::int64_t>(*p);
    // Text and pointers have no signed value here, so "%d" prints 0 for them.
    return 0;
}

std::uint64_t asUnsigned(const LogArgument::Storage& v) {
    if (auto p = std::get_if<std::uint64_t>(&v)) return *p;
    if (auto p = std::get_if<std::int64_t>(&v)) return static_cast<std::uint64_t>(*p);
    if (auto p = std::get_if<double>(&v)) return static_cast<std::uint64_t>(*p);
    if (auto p = std::get_if<const void*>(&v)) return reinterpret_cast<std::uintptr_t>(*p);
    return 0;
}

double asReal(const LogArgument::Storage& v) {
    if (auto p = std::get_if<double>(&v)) return *p;
    if (auto p = std::get_if<std::int64_t>(&v)) return static_cast<double>(*p);
    if (auto p = std::get_if<std::uint64_t>(&v)) return static_cast<double>(*p);
    return 0;
}

}  // namespace

const char* logLevelTag(LogLevel level) {
    switch (level) {
        case LogLevel::error: return "E";
        case LogLevel::warning: return "W";
        case LogLevel::info: return "I";
        case LogLevel::debug: return "D";
        case LogLevel::verbose: return "V";
    }
    // Reached only for a value that is none of the enumerators.
    return "";
}

std::string LogArgument::description() const {
    return std::visit(
        [](const auto& v) -> std::string {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::string>) {
                return v;
            } else if constexpr (std::is_same_v<V, const void*>) {
                return printfFormat("%p", v);
            } else if constexpr (std::is_same_v<V, double>) {
                // %g keeps six significant digits, so 1234567.0 reads 1.23457e+06.
                return printfFormat("%g", v);
            } else {
                return std::to_string(v);
            }
        },
        v_);
}

LogLevel Log::level() { return gLevel.load(); }
void Log::setLevel(LogLevel level) { gLevel.store(level); }

std::shared_ptr<LogDelegate> Log::delegate() {
    // The lock covers only the copying of the pointer. The caller logs through its own reference,
    // so a delegate may call setDelegate from log without a deadlock and stays alive until its
    // call returns.
    std::lock_guard lock(delegateMutex());
    return delegateStorage();
}

void Log::setDelegate(std::shared_ptr<LogDelegate> delegate) {
    std::lock_guard lock(delegateMutex());
    delegateStorage() = std::move(delegate);
}

void Log::error(const pf::Error& error) {
    // The message goes in as an argument and not as the format, so percent signs in it are printed
    // as they are.
    log(LogLevel::error, "Error: %@", {LogArgument(error.localizedDescription())});
}

void Log::log(LogLevel level, const std::string& format, const std::vector<LogArgument>& arguments) {
    // No filtering by Log::level(): every line goes to the delegate.
    if (auto d = delegate()) d->log(level, format, arguments);
}

// Copies plain text and replaces specifiers from left to right, using one argument for each
// supported one. "%08.3lf" with 2.5 splits into "%08.3", "l" and "f", is rebuilt as "%08.3f" and
// gives 0002.500. Surplus arguments are not used.
std::string Log::formatMessage(const std::string& format, const std::vector<LogArgument>& arguments) {
    std::string out;
    std::size_t next = 0;
    std::size_t i = 0;
    while (i < format.size()) {
        const char c = format[i];
        if (c != '%') {
            out += c;
            ++i;
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            out += '%';
            i += 2;
            continue;
        }
        // %[flags][width][.precision][length]conversion
        std::size_t j = i + 1;
        while (j < format.size() && std::strchr("-+ #0'", format[j])) ++j;
        while (j < format.size() && std::isdigit(static_cast<unsigned char>(format[j]))) ++j;
        if (j < format.size() && format[j] == '.') {
            ++j;
            while (j < format.size() && std::isdigit(static_cast<unsigned char>(format[j]))) ++j;
        }
        const std::size_t lengthStart = j;
        while (j < format.size() && std::strchr("hlqLjzt", format[j])) ++j;
        // The format ends inside a specifier, as in "50%", so the rest is copied as text.
        if (j >= format.size()) {
            out.append(format, i, std::string::npos);
            break;
        }
        const char conversion = format[j];
        const std::string flagsAndWidth = format.substr(i, lengthStart - i);  // "%-8.2"
        const std::string whole = format.substr(i, j + 1 - i);
        i = j + 1;
        // Copied as written, without using up an argument: "%d %d" with the single argument 7
        // gives "7 %d". A width given as * is not supported either, so "%*d" comes out unchanged.
        if (next >= arguments.size() || !std::strchr("@dDiuUxXoOfFeEgGaAsScCp", conversion)) {
            out += whole;
            continue;
        }
        const auto& value = arguments[next++].value();
        switch (conversion) {
            case '@':
            case 's':
            case 'S':
                // next has already moved on, hence the -1. Any type of argument works here,
                // because description() turns it into text first.
                out += printfFormat(flagsAndWidth + "s", arguments[next - 1].description().c_str());
                break;
            case 'd':
            case 'D':
            case 'i':
                // The length written in the format is replaced by ll, which matches the 64-bit
                // value passed.
                out += printfFormat(flagsAndWidth + "lld", static_cast<long long>(asSigned(value)));
                break;
            case 'u':
            case 'U':
            case 'x':
            case 'X':
            case 'o':
            case 'O': {
                // The capitals U and O are read as u and o. Only X keeps its case, since it
                // selects capital hex digits.
                char conv = static_cast<char>(std::tolower(static_cast<unsigned char>(conversion)));
                if (conversion == 'X') conv = 'X';
                std::uint64_t u = asUnsigned(value);
                // "%hhx" and friends show only the low bits, as printf would.
                const std::string length = format.substr(lengthStart, j - lengthStart);
                // A stored -1 becomes 64 set bits, and "%hhx" cuts them to ff.
                if (length == "hh") u &= 0xFF;
                else if (length == "h") u &= 0xFFFF;
                out += printfFormat(flagsAndWidth + "ll" + conv, static_cast<unsigned long long>(u));
                break;
            }
            case 'c':
            case 'C':
                out += printfFormat(flagsAndWidth + "c", static_cast<int>(asSigned(value)));
                break;
            case 'p':
                out += printfFormat(flagsAndWidth + "llx", static_cast<unsigned long long>(asUnsigned(value)));
                break;
            default:
                // What remains are the floating-point conversions. Integers are converted to
                // double first, so "%.1f" with 3 gives 3.0.
                out += printfFormat(flagsAndWidth + conversion, asReal(value));
                break;
        }
    }
    return out;
}
