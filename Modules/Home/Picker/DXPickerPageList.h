#pragma once
// The list both page pickers show: one page per row, rows as wide as the
// screen and 96 points high, several rows chosen at once, filling the
// screen below its navigation bar.

#include "Platform/UI/CollectionView.h"
#include "Platform/UI/ViewController.h"

#include <memory>

namespace DXPickerPageList {

inline constexpr double kRowHeight = 96;

// A new list added to the controller's view, on the view's background.
std::shared_ptr<pf::CollectionView> make(pf::ViewController& owner);
// Lays the list out below the navigation bar (viewDidLayoutSubviews).
void layout(pf::ViewController& owner, pf::CollectionView* list);

}  // namespace DXPickerPageList
