/*
 * Declares the ad, attribution and invite types that screens compile against, with nearly all
 * answers fixed inline. A caller reaches a manager through shared(), may store a callback in its
 * public closure field, and then asks for a load or a show. Each of these managers is one object
 * per process, so a stored closure stays until it is overwritten and keeps whatever it captured by
 * value alive.
 */
#pragma once
// Advertising, attribution and referral placeholders. None of them shows,
// loads or sends anything: availability answers false, loads do nothing,
// shows fail at once, and the callbacks screens hand over are kept and never
// called. No service is contacted.

#include "Platform/UI/View.h"
#include "Platform/UI/ViewController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

// The virtual destructor allows deletion through a base pointer. The managers with a shared()
// below do not derive from this class.
class BaseAdManager {
public:
    BaseAdManager() = default;
    virtual ~BaseAdManager() = default;
};

// BaseAdStatusFromRawValue relies on the values running from 0 to 3 without a gap; a new case
// needs its upper bound raised too.
enum class BaseAdStatus : int { status0 = 0, status1 = 1, status2 = 2, status3 = 3 };
std::optional<BaseAdStatus> BaseAdStatusFromRawValue(int rawValue);

class BaseAdConfig {
public:
    static bool enable() { return false; }
};

class GADBannerView : public pf::View {
public:
    using pf::View::View;
};
class GADMediaView : public pf::View {
public:
    using pf::View::View;
};
class GADAdChoicesView : public pf::View {
public:
    using pf::View::View;
};
class GADNativeAd {};

class GADNativeAdView : public pf::View {
public:
    using pf::View::View;
    std::shared_ptr<GADNativeAd> nativeAd;
    // Weak links do not keep these views alive: lock() gives null once the last owner has let go
    // of one.
    std::weak_ptr<pf::View> headlineView, callToActionView, iconView, bodyView, storeView, priceView, imageView,
        starRatingView, advertiserView;
    std::weak_ptr<GADMediaView> mediaView;
    std::weak_ptr<GADAdChoicesView> adChoicesView;
};

class DXAdsMediumNativeAdView : public pf::View {
public:
    using pf::View::View;
    std::weak_ptr<GADNativeAdView> adContainerView;
    // The logo width constraint of an interface file; no layout uses it here.
    std::weak_ptr<void> adLogoImageWidth;
};

class BaseBannerAdManager {
public:
    static BaseBannerAdManager& shared();
    // A single slot for the whole process: a second caller that sets it replaces the first one's
    // closure.
    std::function<void(std::shared_ptr<GADBannerView>)> receiveClosure;
    void loadBannerAdWithRootVC(const std::shared_ptr<pf::ViewController>&) {}
    bool isBannerAdAvailable() const { return false; }
};

class BaseInterstitialAdManager {
public:
    static BaseInterstitialAdManager& shared();
    void loadInterstitialAd() {}
    bool isInterstitialAdAvailable() const { return false; }
    // Shows nothing; the completion gets false on a later turn of the main
    // queue.
    void showInterstitialAdWithSource(const std::string& source, std::function<void(bool)> completion);
};

class BaseRewardAdManager {
public:
    static BaseRewardAdManager& shared();
    std::function<void()> closeAdClosure;
    void loadRewardAd() {}
    bool isRewardAdAvailable() const { return false; }
    // The returned false is the whole report of a failed show. closeAdClosure is not run, so a
    // caller that continues its flow there has to continue on false as well.
    bool showRewardAdWithViewController(const std::shared_ptr<pf::ViewController>&) { return false; }
};

class DXAdsOpenAdManager {
public:
    static DXAdsOpenAdManager& shared();
    std::function<void()> dismissOnceBlock;
    void loadOpenAdMaterials() {}
    bool showOpenAdViewFrom(const std::shared_ptr<pf::ViewController>&) { return false; }
};

class DXAdsNativeAdManager {
public:
    static DXAdsNativeAdManager& shared();
    std::function<void()> receivedOnceBlock;
};

class BaseH5AdModel {
public:
    // The strings are taken by value and moved in, so temporaries are not copied. There are no
    // setters: a model changes only by assigning a whole other one.
    BaseH5AdModel(std::string idStr, std::string nameStr, std::string iconUrlStr, std::string gameUrlStr)
        : idStr_(std::move(idStr)), nameStr_(std::move(nameStr)), iconUrlStr_(std::move(iconUrlStr)), gameUrlStr_(std::move(gameUrlStr)) {}
    const std::string& idStr() const { return idStr_; }
    const std::string& nameStr() const { return nameStr_; }
    const std::string& iconUrlStr() const { return iconUrlStr_; }
    const std::string& gameUrlStr() const { return gameUrlStr_; }

private:
    std::string idStr_, nameStr_, iconUrlStr_, gameUrlStr_;
};

class AdjustTracker {
public:
    struct Attribution {
        std::string campaign, creative, tracker;
    };
};

class DXFissionModuleApi {
public:
    class LinkHandler {};
    static bool enable() { return false; }
    static std::string menuSubTitle() { return {}; }
    static void showFissionInviteFrom(const std::shared_ptr<pf::ViewController>&, const std::string& entrance) {}
};
