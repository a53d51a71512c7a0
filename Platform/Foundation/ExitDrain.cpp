#include "Platform/Foundation/ExitDrain.h"

#include <mutex>
#include <vector>

namespace pf {
namespace {

std::mutex& drainMutex() {
    static std::mutex m;
    return m;
}

std::vector<std::function<void()>>& drains() {
    static std::vector<std::function<void()>> list;
    return list;
}

}  // namespace

void addExitDrain(std::function<void()> drain) {
    if (!drain) return;
    std::lock_guard<std::mutex> guard(drainMutex());
    drains().push_back(std::move(drain));
}

void drainBeforeExit() {
    std::vector<std::function<void()>> list;
    {
        std::lock_guard<std::mutex> guard(drainMutex());
        list = drains();
    }
    for (const auto& drain : list) drain();
}

}  // namespace pf
