/*
 * Pumps frames from a camera source to the outputs. A repeating tick on the main run loop queues a
 * pull on a serial queue; the pull takes one frame, stores it at full size and hands a version
 * fitted to the preset to each output. pullMutex_ keeps starts, stops and pulls apart and is taken
 * before m_, which is held only for short reads and writes of the session's fields. The input has
 * to be added before startRunning, because the source is opened there.
 */
#include "Platform/Capture/CaptureSession.h"

#include "Platform/Foundation/Console.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace pf {

namespace {
std::atomic<bool> gAutomaticDelivery{true};
}

std::shared_ptr<CaptureDeviceInput> CaptureDeviceInput::make(const std::shared_ptr<CaptureDevice>& device,
                                                             std::optional<Error>* error) {
    if (!device) {
        if (error) *error = Error::make("CaptureErrorDomain", -11814, "No camera is available");
        return nullptr;
    }
    return std::make_shared<CaptureDeviceInput>(device);
}

bool CaptureConnection::isActive() const {
    auto s = session();
    return s && s->isRunning() && s->input();
}

std::shared_ptr<CaptureConnection> CaptureOutput::connection() const {
    std::lock_guard lock(outputMutex_);
    return connection_;
}

std::shared_ptr<CaptureSession> CaptureOutput::session() const {
    auto c = connection();
    return c ? c->session() : nullptr;
}

CaptureSession::~CaptureSession() = default;

CaptureSessionPreset CaptureSession::sessionPreset() const {
    std::lock_guard lock(m_);
    return preset_;
}

void CaptureSession::setSessionPreset(CaptureSessionPreset preset) {
    std::lock_guard lock(m_);
    preset_ = preset;
}

Size CaptureSession::videoBoxForPreset(CaptureSessionPreset preset) {
    return preset == CaptureSessionPreset::Hd1280x720 ? Size{1280, 720} : Size{1280, 960};
}

bool CaptureSession::canAddInput(const std::shared_ptr<CaptureDeviceInput>& input) const {
    std::lock_guard lock(m_);
    return input && input->device() && !input_;
}

void CaptureSession::addInput(const std::shared_ptr<CaptureDeviceInput>& input) {
    // canAddInput locks m_ itself, so it has to run before the lock below; one thread cannot lock
    // a std::mutex twice.
    if (!canAddInput(input)) {
        consoleLine("capture session: input cannot be added");
        return;
    }
    std::lock_guard lock(m_);
    input_ = input;
}

bool CaptureSession::canAddOutput(const std::shared_ptr<CaptureOutput>& output) const {
    // An output that already has a connection is refused, so it cannot serve two sessions.
    if (!output || output->connection()) return false;
    std::lock_guard lock(m_);
    return std::find(outputs_.begin(), outputs_.end(), output) == outputs_.end();
}

void CaptureSession::addOutput(const std::shared_ptr<CaptureOutput>& output) {
    if (!canAddOutput(output)) {
        consoleLine("capture session: output cannot be added");
        return;
    }
    auto connection = std::make_shared<CaptureConnection>();
    // The connection refers to the session weakly. The session owns its outputs and they own their
    // connections, so a strong link would form a cycle that is never freed.
    connection->attach(shared_from_this());
    {
        std::lock_guard lock(output->outputMutex_);
        output->connection_ = connection;
    }
    std::lock_guard lock(m_);
    outputs_.push_back(output);
}

std::shared_ptr<CaptureDeviceInput> CaptureSession::input() const {
    std::lock_guard lock(m_);
    return input_;
}

void CaptureSession::startRunning() {
    std::lock_guard pull(pullMutex_);
    std::shared_ptr<CaptureDeviceInput> in;
    {
        std::lock_guard lock(m_);
        if (running_) return;
        in = input_;
    }
    // Opened without holding m_, so isRunning or currentFrame need not wait for a slow device.
    std::unique_ptr<FrameSource> source;
    std::string error;
    if (in) source = in->device()->makeSource(error);
    else error = "the session has no camera input";
    if (!source) consoleLine("capture session: no frames: " + error);
    // The clamp avoids a division by zero and bounds the tick rate: 30 frames a second gives about
    // 0.033 s, a rate of 0 gives 1 s.
    double interval = 1.0 / std::clamp(source ? source->frameRate() : 30.0, 1.0, 240.0);
    unsigned generation;
    {
        std::lock_guard lock(m_);
        running_ = true;
        exhausted_ = !source;
        error_ = error;
        source_ = std::move(source);
        generation = ++generation_;
    }
    if (!exhausted_) scheduleTick(interval, generation);
}

void CaptureSession::stopRunning() {
    // Waits for a pull in flight, which uses the source through a raw pointer without m_;
    // resetting it earlier would leave that pointer dangling. An output's deliverFrame must not
    // call this, since its thread already holds pullMutex_.
    std::lock_guard pull(pullMutex_);
    std::lock_guard lock(m_);
    running_ = false;
    // Makes ticks of the ended run stale. Without it, a stop followed quickly by a start would
    // leave two chains of ticks running.
    ++generation_;
    source_.reset();
}

bool CaptureSession::isRunning() const {
    std::lock_guard lock(m_);
    return running_;
}

std::string CaptureSession::lastError() const {
    std::lock_guard lock(m_);
    return error_;
}

cv::Mat CaptureSession::currentFrame() const {
    std::lock_guard lock(m_);
    return current_;
}

void CaptureSession::setAutomaticFrameDelivery(bool on) { gAutomaticDelivery = on; }

void CaptureSession::scheduleTick(double interval, unsigned generation) {
    std::weak_ptr<CaptureSession> weak = weak_from_this();
    RunLoop::main().asyncAfter(interval, [weak, interval, generation] {
        auto self = weak.lock();
        if (!self) return;
        {
            std::lock_guard lock(self->m_);
            if (!self->running_ || self->exhausted_ || generation != self->generation_) return;
        }
        // The delivery switch is tested first, so pulling_ is set only when a job that clears it
        // will be queued. If it was already true, a pull is still in flight and this tick is
        // skipped.
        if (gAutomaticDelivery && !self->pulling_.exchange(true)) {
            self->pumpQueue_->async([weak] {
                if (auto s = weak.lock()) {
                    s->deliverNextFrame();
                    s->pulling_ = false;
                }
            });
        }
        self->scheduleTick(interval, generation);
    });
}

bool CaptureSession::deliverNextFrame() {
    std::lock_guard pull(pullMutex_);
    FrameSource* source;
    CaptureSessionPreset preset;
    std::vector<std::shared_ptr<CaptureOutput>> outputs;
    {
        std::lock_guard lock(m_);
        if (!running_ || !source_ || exhausted_) return false;
        source = source_.get();
        preset = preset_;
        outputs = outputs_;
    }
    cv::Mat frame;
    std::string failure;
    try {
        // Reading happens outside m_, so a slow source does not block readers of the current
        // frame.
        frame = source->nextFrame();
        if (frame.empty()) failure = source->lastError();
        else if (frame.type() == CV_8UC3) cv::cvtColor(frame, frame, cv::COLOR_BGR2BGRA);
        else if (frame.type() == CV_8UC1) cv::cvtColor(frame, frame, cv::COLOR_GRAY2BGRA);
        else if (frame.type() != CV_8UC4) frame = cv::Mat(), failure = "frame of an unknown pixel type";
    } catch (const std::exception& e) {
        frame = cv::Mat();
        failure = e.what();
    }
    if (frame.empty()) {
        std::lock_guard lock(m_);
        // One empty frame ends delivery for this run. Only a stop followed by a new start opens
        // the source again.
        exhausted_ = true;
        error_ = failure.empty() ? "the source has no more frames" : failure;
        consoleLine("capture session: " + error_);
        return false;
    }
    if (!frame.isContinuous()) frame = frame.clone();
    // Video frames are a reduced copy; the current frame stays full size.
    Size box = videoBoxForPreset(preset);
    double longer = std::max(frame.cols, frame.rows), shorter = std::min(frame.cols, frame.rows);
    double scale = std::min({1.0, box.width / longer, box.height / shorter});
    cv::Mat video = frame;
    // The size is kept to at least one pixel each way: 10000 x 2 in a 1280 x 960 box scales by
    // 0.128, and the height of 0.256 would round to 0. At scale 1 the video frame shares its
    // pixels with the current frame.
    if (scale < 1.0) {
        cv::resize(frame, video,
                   cv::Size(std::max(1, int(std::lround(frame.cols * scale))),
                            std::max(1, int(std::lround(frame.rows * scale)))),
                   0, 0, cv::INTER_AREA);
    }
    {
        std::lock_guard lock(m_);
        current_ = frame;
    }
    auto buffer = SampleBuffer::make(video, RunLoop::main().now());
    // Works on the copied list with m_ released, so an output may call the session's getters from
    // here.
    for (auto& o : outputs) o->deliverFrame(buffer);
    return true;
}

}  // namespace pf
