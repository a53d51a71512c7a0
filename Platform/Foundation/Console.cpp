/*
 * Writes console lines to standard error, or into the innermost live ConsoleCapture if there is
 * one. Captures form a linked stack through their previous pointers, and one process-wide mutex
 * guards both the stack and the collected lines, so lines from different threads do not mix.
 */
#include "Platform/Foundation/Console.h"

#include <cstdio>
#include <mutex>

namespace pf {

namespace {

// One live capture; captures nest, the innermost one collects.
struct CaptureNode {
    std::vector<std::string> lines;
    CaptureNode* previous = nullptr;
};

std::mutex& consoleMutex() {
    static std::mutex m;
    return m;
}

// The innermost live capture; lines go there instead of standard error.
CaptureNode*& activeCapture() {
    static CaptureNode* active = nullptr;
    return active;
}

}  // namespace

struct ConsoleCapture::Impl : CaptureNode {};

void consoleLine(const std::string& line) {
    std::lock_guard lock(consoleMutex());
    // Only the innermost capture gets the line; outer ones do not see it.
    if (auto* capture = activeCapture()) {
        capture->lines.push_back(line);
        return;
    }
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

ConsoleCapture::ConsoleCapture() : impl_(new Impl) {
    std::lock_guard lock(consoleMutex());
    impl_->previous = activeCapture();
    activeCapture() = impl_;
}

ConsoleCapture::~ConsoleCapture() {
    {
        std::lock_guard lock(consoleMutex());
        if (activeCapture() == impl_) {
            activeCapture() = impl_->previous;
        } else {
            // Captures ended out of order: unlink this one from the chain.
            for (auto* c = activeCapture(); c; c = c->previous) {
                if (c->previous == impl_) {
                    c->previous = impl_->previous;
                    break;
                }
            }
        }
    }
    delete impl_;
}

std::vector<std::string> ConsoleCapture::lines() const {
    std::lock_guard lock(consoleMutex());
    // The copy is made under the lock, so the caller's list is unaffected by later lines.
    return impl_->lines;
}

bool ConsoleCapture::contains(const std::string& fragment) const {
    std::lock_guard lock(consoleMutex());
    for (const auto& l : impl_->lines) {
        if (l.find(fragment) != std::string::npos) return true;
    }
    return false;
}

}  // namespace pf
