#include "Cellarbase/Sources/DevKit/Database/DatabaseQueue.h"

namespace {
// Another connection (a second queue on the same file, another process) may
// hold the write lock for a moment; wait for it instead of failing at once.
constexpr int kBusyTimeoutMs = 5000;
}  // namespace

DatabaseQueue::DatabaseQueue(const std::filesystem::path& file)
    : path_(file), db_(file.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE, kBusyTimeoutMs) {
    db_.exec("PRAGMA foreign_keys = ON");
}

DatabaseQueue::Access::Access(DatabaseQueue& q) : queue(q) {
    queue.mutex_.lock();
    nested = queue.depth_ > 0;
    ++queue.depth_;
}

DatabaseQueue::Access::~Access() {
    --queue.depth_;
    queue.mutex_.unlock();
}
