/*
 * Wraps a single operation queue, built on first use, behind static calls. run() executes nested
 * work in place, while add() queues it even from inside an operation. The queue's width is fixed
 * when it is created.
 */
#include "Model/DXImageFolderGlobalQueue.h"

#include "Cellarbase/Sources/DevKit/SystemInfo/DXSystemInfo.h"
#include "Platform/Foundation/Dispatch.h"
#include "Platform/Foundation/ExitDrain.h"

#include <algorithm>
#include <memory>

namespace {

pf::OperationQueue& sharedQueue() {
    static auto queue = [] {
        auto q = std::make_shared<pf::OperationQueue>(DXImageFolderGlobalQueue::widthForPhysicalMemory(
            static_cast<std::int64_t>(DXSystemInfo::physicalMemory())));
        // Document writes still queued at exit finish before the program
        // takes its shared objects down.
        pf::addExitDrain([q] { q->waitUntilAllOperationsAreFinished(); });
        return q;
    }();
    return *queue;
}

}  // namespace

int DXImageFolderGlobalQueue::widthForPhysicalMemory(std::int64_t bytes) {
    constexpr std::int64_t kGiB = 1073741824;
    if (bytes >= 5 * kGiB) return 5;
    std::int64_t g = bytes / kGiB;
    // 3.5 GiB divides down to 3 and gives 4; less than 1 GiB gives 0, is raised to 1 and yields 2.
    return static_cast<int>(std::max<std::int64_t>(g, 1) + 1);
}

int DXImageFolderGlobalQueue::width() { return sharedQueue().maxConcurrentOperationCount(); }

bool DXImageFolderGlobalQueue::isCurrent() { return sharedQueue().isCurrent(); }

void DXImageFolderGlobalQueue::run(Block block) {
    // Nested work finishes before run() returns and needs no second slot; from outside, run()
    // returns without waiting.
    if (sharedQueue().isCurrent()) {
        block();
        return;
    }
    sharedQueue().addOperation(std::move(block));
}

void DXImageFolderGlobalQueue::add(Block block) { sharedQueue().addOperation(std::move(block)); }

void DXImageFolderGlobalQueue::waitUntilAllOperationsAreFinished() { sharedQueue().waitUntilAllOperationsAreFinished(); }
