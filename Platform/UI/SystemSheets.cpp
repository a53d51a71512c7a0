/*
 * Answers a presented sheet: it closes the sheet first and reports the result last, so a callback
 * is free to present something else. The view controllers use shared_from_this, so a shared_ptr
 * must own them.
 */
#include "Platform/UI/SystemSheets.h"

namespace pf {

void ActivityViewController::complete(const std::string& activityType) {
    // Dismissal may drop the last owner, so keep holds this object until the handler returns.
    auto keep = shared_from_this();
    auto handler = completionWithItemsHandler;
    dismissViewController(false);
    if (handler) handler(activityType, true);
}

void ActivityViewController::cancel() {
    auto keep = shared_from_this();
    auto handler = completionWithItemsHandler;
    dismissViewController(false);
    if (handler) handler(std::nullopt, false);
}

void DocumentPickerViewController::pick(const std::vector<URL>& urls) {
    auto keep = shared_from_this();
    dismissViewController(false);
    // Locked after dismissal, so a delegate released by it is not called.
    if (auto d = delegate.lock()) d->documentPickerDidPickDocuments(*this, urls);
}

void DocumentPickerViewController::cancel() {
    auto keep = shared_from_this();
    dismissViewController(false);
    if (auto d = delegate.lock()) d->documentPickerWasCancelled(*this);
}

PrintInteractionController& PrintInteractionController::shared() {
    static PrintInteractionController p;
    return p;
}

void PrintInteractionController::present(bool, Completion completion) {
    // A second request while one is open is ignored, and its completion is never called.
    if (presented_) return;
    presented_ = true;
    ++presentCount_;
    completion_ = std::move(completion);
}

void PrintInteractionController::answer(bool completed) {
    if (!presented_) return;
    presented_ = false;
    // State is cleared before the call, so a completion that presents again does not have its new
    // request wiped.
    auto c = std::move(completion_);
    completion_ = nullptr;
    if (c) c(completed);
}

void PrintInteractionController::reset() {
    presented_ = false;
    presentCount_ = 0;
    completion_ = nullptr;
    jobName.clear();
    printingItems.clear();
}

}  // namespace pf
