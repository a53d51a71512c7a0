#pragma once
// The list both page pickers show: one page per row, rows as wide as the
// screen and 96 points high, several rows chosen at once.

#include "Platform/UI/CollectionView.h"
#include "Platform/UI/ViewController.h"

#include <memory>

namespace DXPickerPageList {

inline constexpr double kRowHeight = 96;

// A new list added to the controller's view, on the view's background; the
// owner lays it out below its navigation bar (fillBelowNavigationBar).
std::shared_ptr<pf::CollectionView> make(pf::ViewController& owner);

}  // namespace DXPickerPageList
