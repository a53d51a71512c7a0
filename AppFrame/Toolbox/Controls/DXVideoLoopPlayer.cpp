/*
 * Keeps the player's state in step across its queue, looper and layer. The operations check
 * stopped_ first, and removeFromLayer sets it, so the destructor's call does nothing after an
 * explicit removal.
 */
#include "AppFrame/Toolbox/Controls/DXVideoLoopPlayer.h"

DXVideoLoopPlayer::DXVideoLoopPlayer(const pf::URL& url)
    : url_(url), item_(std::make_shared<Item>(Item{url})), layer_(pf::makeView<PlayerLayer>()) {
    queue_.item = item_;
    looper_.templateItem = item_;
}

DXVideoLoopPlayer::~DXVideoLoopPlayer() { removeFromLayer(); }

void DXVideoLoopPlayer::play() {
    if (stopped_) return;
    queue_.playing = true;
    ++queue_.playCount;
    isPlaying_ = true;
}

void DXVideoLoopPlayer::pause() {
    if (stopped_) return;
    queue_.playing = false;
    ++queue_.pauseCount;
    isPlaying_ = false;
}

void DXVideoLoopPlayer::appendToLayer(pf::View& layer) {
    if (stopped_) return;
    layer.addSubview(layer_);
}

void DXVideoLoopPlayer::updateWithFrame(const pf::Rect& frame) {
    if (stopped_) return;
    const bool wasPlaying = isPlaying_;
    // A playing player is paused around the resize, which adds one to both pauseCount and
    // playCount; a paused one just gets the new frame.
    if (wasPlaying) pause();
    layer_->setFrame(frame);
    if (wasPlaying) play();
}

void DXVideoLoopPlayer::removeFromLayer() {
    if (stopped_) return;
    stopped_ = true;
    layer_->removeFromSuperview();
    looper_.looping = false;
    queue_.playing = false;
    ++queue_.pauseCount;
}
