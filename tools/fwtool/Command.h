#pragma once
// Subcommands of fwtool register themselves with a static FwCommand object:
//   static FwCommand flatten{"flatten", "IMAGE --out FILE  flatten a curved page", runFlatten};
// The handler gets the arguments after the subcommand name and returns the
// process exit code.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct FwCommand {
    using Handler = std::function<int(const std::vector<std::string>& args)>;
    FwCommand(std::string name, std::string usage, Handler handler);

    struct Entry {
        std::string usage;
        Handler handler;
    };
    static std::map<std::string, Entry>& registry();
};

// Exit codes of every subcommand: 2 only for bad usage or unreadable input,
// 1 when a step fails. The tool refuses an "--out" in a folder that does not
// exist before the subcommand runs, and turns any exception into exit 1.
inline constexpr int kFwExitOK = 0;
inline constexpr int kFwExitFailed = 1;
inline constexpr int kFwExitUsage = 2;

// Why `out` cannot be written (its folder does not exist), or nothing.
std::optional<std::string> fwMissingOutputFolder(const std::string& out);

// Value of "--name VALUE" in args, or "" when absent.
std::string fwOption(const std::vector<std::string>& args, const std::string& name);
// Arguments that are neither options nor option values.
std::vector<std::string> fwPositionals(const std::vector<std::string>& args);
