#pragma once
// Subcommands of fwtool register themselves with a static FwCommand object:
//   static FwCommand flatten{"flatten", "IMAGE --out FILE  flatten a curved page", runFlatten};
// The handler gets the arguments after the subcommand name and returns the
// process exit code.

#include <functional>
#include <map>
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

// Value of "--name VALUE" in args, or "" when absent.
std::string fwOption(const std::vector<std::string>& args, const std::string& name);
// Arguments that are neither options nor option values.
std::vector<std::string> fwPositionals(const std::vector<std::string>& args);
