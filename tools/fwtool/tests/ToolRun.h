#pragma once
// Runs a built tool through the shell, as a user would, and collects what it
// printed (standard output and error together) and how it ended.

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace tooltest {

struct ToolRun {
    int status = -1;  // exit status, or 128 + signal
    std::string output;
};

// Single-quoted for the shell.
inline std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// `command` runs under an address-space limit, so a runaway allocation
// fails instead of taking the shared machine's memory. A sanitizer build
// reserves terabytes of shadow address space up front, which that limit
// forbids; there the sanitizer's own memory limit (scripts/test.sh) holds.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr const char* kToolMemoryLimit = "";
#else
inline constexpr const char* kToolMemoryLimit = "ulimit -v 4000000; ";
#endif

inline ToolRun runTool(const std::string& command) {
    const std::string line = std::string(kToolMemoryLimit) + "exec " + command + " 2>&1";
    ToolRun run;
    FILE* pipe = ::popen(line.c_str(), "r");
    if (!pipe) return run;
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) run.output.append(buf, n);
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

}  // namespace tooltest
