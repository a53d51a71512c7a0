#include "tools/fwtool/Command.h"

#include <cstdio>
#include <string>
#include <vector>

FwCommand::FwCommand(std::string name, std::string usage, Handler handler) {
    registry()[std::move(name)] = Entry{std::move(usage), std::move(handler)};
}

std::map<std::string, FwCommand::Entry>& FwCommand::registry() {
    static std::map<std::string, Entry> commands;
    return commands;
}

std::string fwOption(const std::vector<std::string>& args, const std::string& name) {
    for (size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == name) return args[i + 1];
    return {};
}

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

int main(int argc, char** argv) {
    if (argc < 2) {
        usage();
        return 2;
    }
    auto it = FwCommand::registry().find(argv[1]);
    if (it == FwCommand::registry().end()) {
        std::fprintf(stderr, "fwtool: unknown command '%s'\n", argv[1]);
        usage();
        return 2;
    }
    std::vector<std::string> args(argv + 2, argv + argc);
    return it->second.handler(args);
}
