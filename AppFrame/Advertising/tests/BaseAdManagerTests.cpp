/*
 * Pins down what callers of the ad classes may rely on: an interstitial answer that arrives later
 * on the main thread, and a stored callback that stays in place without being run. The managers
 * are process-wide, so what one test stores is still there for the next, and the test drives the
 * main loop itself to let queued blocks run.
 */
#include "AppFrame/Advertising/BaseAdManager.h"

#include "Platform/Foundation/RunLoop.h"

#include <gtest/gtest.h>

namespace {

TEST(AdvertisingPlaceholders, InterstitialCompletesLaterOnMainWithFalse) {
    std::vector<bool> answers;
    BaseInterstitialAdManager::shared().showInterstitialAdWithSource("home", [&](bool shown) {
        EXPECT_TRUE(pf::RunLoop::isMainThread());
        answers.push_back(shown);
    });
    EXPECT_TRUE(answers.empty());  // never inside the call
    pf::RunLoop::main().runUntilIdle();
    EXPECT_EQ(answers, std::vector<bool>{false});
    // A null completion has to be accepted; running the loop afterwards would expose a queued call
    // to it.
    BaseInterstitialAdManager::shared().showInterstitialAdWithSource("home", nullptr);
    pf::RunLoop::main().runUntilIdle();
}

TEST(AdvertisingPlaceholders, NothingIsAvailableAndStoredBlocksNeverRun) {
    bool dismissed = false;
    auto& open = DXAdsOpenAdManager::shared();
    open.dismissOnceBlock = [&] { dismissed = true; };
    open.loadOpenAdMaterials();
    EXPECT_FALSE(open.showOpenAdViewFrom(nullptr));
    pf::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(dismissed);
    // The failed show must not clear the block either.
    EXPECT_TRUE(open.dismissOnceBlock);

    EXPECT_EQ(&DXAdsOpenAdManager::shared(), &open);
    EXPECT_EQ(&BaseRewardAdManager::shared(), &BaseRewardAdManager::shared());
    EXPECT_FALSE(BaseBannerAdManager::shared().isBannerAdAvailable());
    EXPECT_FALSE(BaseInterstitialAdManager::shared().isInterstitialAdAvailable());
    EXPECT_FALSE(BaseRewardAdManager::shared().isRewardAdAvailable());
    EXPECT_FALSE(BaseRewardAdManager::shared().showRewardAdWithViewController(nullptr));
    EXPECT_FALSE(BaseAdConfig::enable());
    EXPECT_FALSE(DXFissionModuleApi::enable());
    EXPECT_EQ(DXFissionModuleApi::menuSubTitle(), "");
    // 3 and 4 are the two sides of the upper bound.
    EXPECT_EQ(BaseAdStatusFromRawValue(3), BaseAdStatus::status3);
    EXPECT_EQ(BaseAdStatusFromRawValue(4), std::nullopt);
}

}  // namespace
