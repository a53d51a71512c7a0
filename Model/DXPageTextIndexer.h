#pragma once
// Keeps the page-text search index following the stored pages without
// holding up the store: once a page's files are written, the recognition of
// its picture and the saving of its search row run on the indexer's own
// background thread (one thread, so one recogniser is loaded for it), one
// page at a time in the order the pages were stored. The store's completion and "UpdateDocument" never wait for it.
//
// A page whose picture did not change keeps its row: a store that carries no
// new original and whose page record has the same geometry (corners,
// rotation, straightening) as at the page's last recognition in this run
// (a filter or annotation change) queues nothing. A store that a later store
// of the same page has overtaken is skipped, so the row ends up holding the
// newest picture's text.

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class DXPageTextIndexer {
public:
    static DXPageTextIndexer& shared();

    // The record keys a page's recognised text depends on besides its
    // original picture.
    static const std::vector<std::string>& pictureKeys();

    // Queues the recognition of the picture in picturePath (the page image
    // just written) for page. pictureMark: the page record's mark over
    // pictureKeys(), empty when unknown (always recognised); newOriginal:
    // the store carried a new original picture (always recognised).
    void indexPage(const std::string& page, const std::string& picturePath, const std::string& pictureMark,
                   bool newOriginal);
    // The pages are gone: their marks are forgotten and queued work for
    // them is dropped.
    void forgetPages(const std::vector<std::string>& pages);

    // Blocks until every page queued so far is recognised and its row
    // handed to the index (tests; callers that must see the rows). Never
    // call it from the indexer's thread.
    void waitUntilIdle();
    // Runs task on the indexer's thread after the work queued so far.
    void async(std::function<void()> task);

private:
    DXPageTextIndexer() = default;
    void recognise(const std::string& page, const std::string& picturePath, unsigned long generation);
    void work();

    std::mutex queueMutex_;
    std::condition_variable queueChanged_;
    std::deque<std::function<void()>> tasks_;
    bool running_ = false;    // a task is being run
    bool started_ = false;    // the thread exists

    std::mutex mutex_;
    std::map<std::string, std::string> marks_;            // page -> mark of its last queued recognition
    std::map<std::string, unsigned long> generations_;    // page -> its newest queued store
    unsigned long nextGeneration_ = 0;
};
