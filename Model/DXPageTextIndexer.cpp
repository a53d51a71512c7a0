/*
 * Recognises the text of stored pages on one background thread and hands it to the search index.
 * indexPage decides whether a store needs recognition, gives it a generation number and queues
 * recognise, which compares that number before and after the slow recognition, so an overtaken
 * store writes no row. Two locks split the state: queueMutex_ covers the task queue and its flags,
 * mutex_ the marks and generations.
 */
#include "Model/DXPageTextIndexer.h"

#include "Model/DXImageFolderSearchMetaObj.h"
#include "Model/Support/DXModelSupport.h"
#include "Modules/OCR/Engine/DXAppleOcrApi.h"
#include "Platform/Foundation/Console.h"
#include "Platform/Foundation/ExitDrain.h"
#include "Platform/Graphics/Image.h"

#include <pthread.h>

#include <exception>
#include <thread>

namespace {

constexpr const char* kThreadName = "page-text";

std::string joinLines(const std::vector<std::string>& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) out += "\n";
        out += lines[i];
    }
    return out;
}

}  // namespace

DXPageTextIndexer& DXPageTextIndexer::shared() {
    // Never destroyed: its thread may still be recognising when the program
    // ends.
    static DXPageTextIndexer* instance = new DXPageTextIndexer();
    return *instance;
}

// The thread starts with the first task, so a run that queues nothing creates none. The new thread
// cannot take the task before this call releases queueMutex_.
void DXPageTextIndexer::async(std::function<void()> task) {
    std::lock_guard<std::mutex> guard(queueMutex_);
    tasks_.push_back(std::move(task));
    if (!started_) {
        started_ = true;
        std::thread([this] { work(); }).detach();
        // The thread is detached and recognises with a library whose caches
        // go at exit: the program waits for it before it ends.
        pf::addExitDrain([this] { waitUntilIdle(); });
    }
    // The worker and the callers of waitUntilIdle share this condition variable, so waking a
    // single waiter could pick one of the latter and leave the task lying.
    queueChanged_.notify_all();
}

void DXPageTextIndexer::work() {
    pthread_setname_np(pthread_self(), kThreadName);
    std::unique_lock<std::mutex> lock(queueMutex_);
    for (;;) {
        queueChanged_.wait(lock, [&] { return !tasks_.empty(); });
        auto task = std::move(tasks_.front());
        tasks_.pop_front();
        // Set under the same lock as the pop; otherwise waitUntilIdle could see an empty queue
        // while the task taken from it has yet to run.
        running_ = true;
        // Tasks run unlocked, so stores can go on queueing pages during a recognition.
        lock.unlock();
        task();
        lock.lock();
        running_ = false;
        queueChanged_.notify_all();
    }
}

void DXPageTextIndexer::waitUntilIdle() {
    std::unique_lock<std::mutex> lock(queueMutex_);
    // Called from a task this would wait forever, since running_ clears only after that task
    // returns.
    queueChanged_.wait(lock, [&] { return tasks_.empty() && !running_; });
}

const std::vector<std::string>& DXPageTextIndexer::pictureKeys() {
    static const std::vector<std::string> keys = {"topLeft", "topRight", "bottomLeft", "bottomRight", "rotate",
                                                  "straight"};
    return keys;
}

void DXPageTextIndexer::indexPage(const std::string& page, const std::string& picturePath,
                                  const std::string& pictureMark, bool newOriginal) {
    if (page.empty()) return;
    unsigned long generation = 0;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        auto known = marks_.find(page);
        if (!newOriginal && !pictureMark.empty() && known != marks_.end() && known->second == pictureMark) return;
        marks_[page] = pictureMark;
        // One counter serves all pages and is not reset when a page is forgotten. If a page is
        // stored as 7, forgotten and stored again as 8, the queued task 7 still finds itself out
        // of date.
        generation = ++nextGeneration_;
        generations_[page] = generation;
    }
    async([this, page, picturePath, generation] { recognise(page, picturePath, generation); });
}

void DXPageTextIndexer::forgetPages(const std::vector<std::string>& pages) {
    std::lock_guard<std::mutex> guard(mutex_);
    for (const auto& page : pages) {
        marks_.erase(page);
        // Without a generation entry, current() in recognise is false, which is how work already
        // queued for the page gets dropped.
        generations_.erase(page);
    }
}

void DXPageTextIndexer::recognise(const std::string& page, const std::string& picturePath,
                                  unsigned long generation) {
    // Overtaken by a later store of the page, or the page is gone.
    auto current = [&] {
        std::lock_guard<std::mutex> guard(mutex_);
        auto newest = generations_.find(page);
        return newest != generations_.end() && newest->second == generation;
    };
    if (!current()) return;
    // An exception leaving the thread's function would end the program, so a failed page ends as a
    // console line and the next task goes on.
    try {
        auto picture = dxmodel::decodeImageFile(picturePath);
        if (!picture || picture->size().width <= 1 || picture->size().height <= 1 || picture->pixelWidth() <= 1 ||
            picture->pixelHeight() <= 1)
            return;
        std::string text = joinLines(DXAppleOcrApi::recognizeTextLines(*picture));
        auto& index = DXImageFolderSearchMetaObj::shared();
        // An empty text writes nothing, so an earlier row of the page stays.
        if (text.empty() || !current() || !index.openDatabase()) return;
        index.asyncWrite([page, text](SQLite::Database& db) { DXImageFolderSearchMetaObj::saveMeta(db, page, text); },
                         [](const std::optional<std::string>& error) {
                             pf::consoleLine("save meta result: " + (error ? *error : std::string("success")));
                         });
    } catch (const std::exception& e) {
        pf::consoleLine("page text recognition failed for " + page + ": " + e.what());
    }
}

