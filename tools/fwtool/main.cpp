/*
 * Turns the first command-line word into a call of the handler registered under it. Command
 * objects put their usage text and handler into one shared map as they are constructed, and main
 * looks the name up there and passes on the remaining words. A missing or unknown command, or an
 * --out folder that does not exist, ends the run before a handler starts; an exception from a
 * handler becomes the failure status.
 */
#include "tools/fwtool/Command.h"

#include "Platform/Foundation/FileUtil.h"

#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

FwCommand::FwCommand(std::string name, std::string usage, Handler handler) {
    registry()[std::move(name)] = Entry{std::move(usage), std::move(handler)};
}

// The map is created on first use, so command objects in other source files can register during
// static initialisation in whatever order the files come.
std::map<std::string, FwCommand::Entry>& FwCommand::registry() {
    static std::map<std::string, Entry> commands;
    return commands;
}

std::string fwOption(const std::vector<std::string>& args, const std::string& name) {
    for (size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == name) return args[i + 1];
    return {};
}

// For {"page.png", "--out", "x.png"} this gives {"page.png"}: a word starting with "--" takes the
// next one with it.
std::vector<std::string> fwPositionals(const std::vector<std::string>& args) {
    std::vector<std::string> out;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i].rfind("--", 0) == 0) {
            ++i;  // skip the option's value
            continue;
        }
        out.push_back(args[i]);
    }
    return out;
}

static void usage() {
    std::fprintf(stderr, "usage: fwtool COMMAND [ARGS]\n");
    for (const auto& [name, entry] : FwCommand::registry())
        std::fprintf(stderr, "  fwtool %s %s\n", name.c_str(), entry.usage.c_str());
}

std::optional<std::string> fwMissingOutputFolder(const std::string& out) {
    if (out.empty()) return std::nullopt;
    auto folder = pf::file::missingFolderFor(out);
    if (!folder) return std::nullopt;
    return "no folder '" + folder->string() + "' for the output '" + out + "'";
}

int main(int argc, char** argv) {
    if (argc < 2) {
        usage();
        return kFwExitUsage;
    }
    auto it = FwCommand::registry().find(argv[1]);
    if (it == FwCommand::registry().end()) {
        std::fprintf(stderr, "fwtool: unknown command '%s'\n", argv[1]);
        usage();
        return kFwExitUsage;
    }
    std::vector<std::string> args(argv + 2, argv + argc);
    // Output goes only where it is asked to: a missing folder is an error,
    // never one made on the way.
    if (auto missing = fwMissingOutputFolder(fwOption(args, "--out"))) {
        std::fprintf(stderr, "fwtool: %s\n", missing->c_str());
        return kFwExitUsage;
    }
    // No exception ends the tool with an abort: each is a failed step with
    // its reason.
    try {
        return it->second.handler(args);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fwtool %s: failed: %s\n", argv[1], e.what());
    } catch (...) {
        std::fprintf(stderr, "fwtool %s: failed with an unknown error\n", argv[1]);
    }
    return kFwExitFailed;
}
