#pragma once
// A looping video layer: a queue player with a looper over one item and a
// player layer. The toolkit decodes no video, so the player is its state:
// playing or paused, looping, the layer's frame and where it is attached.
// Once removed from its layer the player is stopped for good and ignores
// every further call; releasing it stops it too.

#include "Platform/Foundation/URL.h"
#include "Platform/UI/View.h"

#include <memory>
#include <string>

class DXVideoLoopPlayer {
public:
    struct Item {
        pf::URL url;
    };
    struct QueuePlayer {
        std::shared_ptr<Item> item;
        bool playing = false;
        int playCount = 0, pauseCount = 0;
    };
    struct Looper {
        std::shared_ptr<Item> templateItem;
        bool looping = true;
    };
    // The player layer; a view stands for it in the toolkit.
    class PlayerLayer : public pf::View {
    public:
        std::string videoGravity = "AVLayerVideoGravityResizeAspectFill";
        bool needsDisplayOnBoundsChange = true;
    };

    explicit DXVideoLoopPlayer(const pf::URL& url);
    ~DXVideoLoopPlayer();
    DXVideoLoopPlayer(const DXVideoLoopPlayer&) = delete;
    DXVideoLoopPlayer& operator=(const DXVideoLoopPlayer&) = delete;

    void play();
    void pause();
    void appendToLayer(pf::View& layer);
    void updateWithFrame(const pf::Rect& frame);
    void removeFromLayer();

    const pf::URL& url() const { return url_; }
    const QueuePlayer& queue() const { return queue_; }
    const Looper& looper() const { return looper_; }
    const std::shared_ptr<PlayerLayer>& layer() const { return layer_; }
    bool isPlaying() const { return isPlaying_; }
    bool stopped() const { return stopped_; }

private:
    pf::URL url_;
    std::shared_ptr<Item> item_;
    QueuePlayer queue_;
    Looper looper_;
    std::shared_ptr<PlayerLayer> layer_;
    bool isPlaying_ = false;
    bool stopped_ = false;
};
