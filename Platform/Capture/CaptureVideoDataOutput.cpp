/*
 * Passes frames from the session to the delegate on the delegate's own queue, counting those in
 * flight so that a slow delegate leads to drops instead of a growing backlog.
 */
#include "Platform/Capture/CaptureVideoDataOutput.h"

namespace pf {

void CaptureVideoDataOutput::setSampleBufferDelegate(
    std::weak_ptr<CaptureVideoDataOutputSampleBufferDelegate> delegate, std::shared_ptr<DispatchQueue> queue) {
    std::lock_guard lock(outputMutex_);
    delegate_ = std::move(delegate);
    queue_ = std::move(queue);
}

void CaptureVideoDataOutput::deliverFrame(const SampleBufferPtr& frame) {
    std::weak_ptr<CaptureVideoDataOutputSampleBufferDelegate> delegate;
    std::shared_ptr<DispatchQueue> queue;
    std::shared_ptr<CaptureConnection> connection;
    {
        std::lock_guard lock(outputMutex_);
        delegate = delegate_;
        queue = queue_;
        connection = connection_;
    }
    if (!queue || delegate.expired() || !connection || !connection->isEnabled()) return;
    int limit = discardLate_ ? 1 : kMaxPendingFrames;
    // fetch_add returns the count before this frame. With a limit of 1, the first frame sees 0 and
    // is queued; one arriving before the delegate has returned sees 1, is uncounted again and
    // dropped.
    if (pending_.fetch_add(1) >= limit) {
        --pending_;
        ++dropped_;
        return;
    }
    std::weak_ptr<CaptureVideoDataOutput> weakSelf = weak_from_this();
    queue->async([weakSelf, delegate, connection, frame] {
        auto self = weakSelf.lock();
        if (!self) return;
        if (auto d = delegate.lock()) d->captureOutputDidOutputSampleBuffer(*self, frame, *connection);
        --self->pending_;
    });
}

}  // namespace pf
