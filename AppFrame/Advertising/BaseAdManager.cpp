/*
 * Supplies the process-wide ad manager objects, the checked conversion from an integer to an ad
 * status, and the interstitial answer, which is posted to the main run loop.
 */
#include "AppFrame/Advertising/BaseAdManager.h"

#include "Platform/Foundation/RunLoop.h"

// Only the enumerator values pass: 3 gives status3, while 4 and -1 give nullopt.
std::optional<BaseAdStatus> BaseAdStatusFromRawValue(int rawValue) {
    if (rawValue < 0 || rawValue > 3) return std::nullopt;
    return static_cast<BaseAdStatus>(rawValue);
}

BaseBannerAdManager& BaseBannerAdManager::shared() {
    static BaseBannerAdManager instance;
    return instance;
}

BaseInterstitialAdManager& BaseInterstitialAdManager::shared() {
    static BaseInterstitialAdManager instance;
    return instance;
}

// The completion moves into the queued block, so it outlives this call; an empty one is dropped
// first, since invoking it would throw.
void BaseInterstitialAdManager::showInterstitialAdWithSource(const std::string&, std::function<void(bool)> completion) {
    if (!completion) return;
    pf::RunLoop::main().async([completion = std::move(completion)] { completion(false); });
}

BaseRewardAdManager& BaseRewardAdManager::shared() {
    static BaseRewardAdManager instance;
    return instance;
}

DXAdsOpenAdManager& DXAdsOpenAdManager::shared() {
    static DXAdsOpenAdManager instance;
    return instance;
}

DXAdsNativeAdManager& DXAdsNativeAdManager::shared() {
    static DXAdsNativeAdManager instance;
    return instance;
}
