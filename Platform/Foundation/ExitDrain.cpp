#include "Platform/Foundation/ExitDrain.h"

#include "Platform/Foundation/RunLoop.h"

#include <chrono>
#include <mutex>
#include <thread>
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
    // One drain's work can hand work to a queue whose drain ran earlier in
    // the list (a document write queues its page's recognition, which queues
    // a search row). Such a chain is never longer than the list, so as many
    // passes as there are drains finish it; a pass over idle queues is cheap.
    for (std::size_t pass = 0; pass < list.size(); ++pass) {
        for (const auto& drain : list) drain();
    }
    // Jobs on the shared queues (a thumbnail decoding, say) use libraries
    // whose thread-local state goes at exit: let them finish. The wait is
    // bounded, since a job that waits on the main thread never would.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (RunLoop::main().backgroundWorkInFlight() > 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

}  // namespace pf
