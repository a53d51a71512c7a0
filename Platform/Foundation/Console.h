#pragma once
// Console lines: the app's diagnostics ("orirignal write error: %@"). They go
// to standard error; tests capture them.

#include <functional>
#include <string>
#include <vector>

namespace pf {

void consoleLine(const std::string& line);

// While alive, console lines are collected here instead of printed.
class ConsoleCapture {
public:
    ConsoleCapture();
    ~ConsoleCapture();
    std::vector<std::string> lines() const;
    bool contains(const std::string& fragment) const;

private:
    struct Impl;
    Impl* impl_;
};

}  // namespace pf
