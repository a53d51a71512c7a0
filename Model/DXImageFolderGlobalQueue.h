#pragma once
// The one document operation queue on which page files are read, written and
// rendered. Its width follows the device's physical memory.

#include <cstdint>
#include <functional>

class DXImageFolderGlobalQueue {
public:
    using Block = std::function<void()>;

    // Runs the block at once when already inside an operation of the queue,
    // otherwise adds it as an operation.
    static void run(Block block);
    // Always adds the block as a new operation.
    static void add(Block block);
    // True when the calling thread runs an operation of the queue.
    static bool isCurrent();

    // 5 with 5 GiB or more, otherwise whole GiB (at least 1) plus 1.
    static int widthForPhysicalMemory(std::int64_t bytes);
    static int width();
    // Blocks until every operation added so far has finished (tests, and
    // callers that must see files on disk). Never call it from the queue.
    static void waitUntilAllOperationsAreFinished();
};
