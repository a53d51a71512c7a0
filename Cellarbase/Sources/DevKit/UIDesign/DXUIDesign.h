#pragma once
// Screen metrics (size, scale, navigation-bar height, safe-area insets with
// their fallbacks), right-to-left questions with mirrored insets and
// offsets, and landscape tests. Main thread only.

#include "Platform/Graphics/Geometry.h"
#include "Platform/UI/CollectionView.h"
#include "Platform/UI/ScrollView.h"

#include <optional>

class DXUIDesign {
public:
    DXUIDesign() = delete;
    // Measured once on a navigation controller never shown; 44 when that gives 0.
    static double navigationBarHeight();
    static pf::EdgeInsets safeAeraInsets();
    static pf::Size size();
    static double scale();
    // The largest safe-area inset of the key window, else 20.
    static double outsideSafeAera();
    static void resetCacheForTesting();

    static constexpr double kDefaultNavigationBarHeight = 44;
    static constexpr double kDefaultOutsideSafeArea = 20;
};

class DXUIDirection {
public:
    DXUIDirection() = delete;
    // Overrides the direction tests when set; nothing sets it.
    static inline std::optional<bool> forcedRTL;
    static bool rtl();
    static bool ltr();
    static double safeAeraLeading();
    static double safeAeraTrailing();
    static pf::EdgeInsets flipWithInsets(pf::EdgeInsets insets);
};

// The content offset measured from the leading edge.
pf::Point natureContentOffset(const pf::ScrollView& scrollView);
pf::ScrollPosition leadingScrollPosition();
pf::ScrollPosition trailingScrollPosition();

// A flow layout that mirrors itself when its collection view runs right to left.
class DXUIDirectionCollectionViewFlowLayout : public pf::CollectionViewFlowLayout {
public:
    bool flipsHorizontallyInOppositeLayoutDirection() const override;
};

class DXUILandscape {
public:
    DXUILandscape() = delete;
    static bool isLandscape();
    static pf::Size screenSizeDuringTransition(pf::Size target);
    static bool isLandscapeDuringTransition(pf::Size target);
};
