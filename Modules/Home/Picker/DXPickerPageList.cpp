/*
 * Builds the list on the owner's background colour, then fits it under the bar on each call to
 * layout.
 */
#include "Modules/Home/Picker/DXPickerPageList.h"

#include "Cellarbase/Sources/DevKit/UIDesign/DXUIDesign.h"
#include "Modules/Home/Main/DXHomeViewControllerSupport.h"

#include <algorithm>

namespace DXPickerPageList {

std::shared_ptr<pf::CollectionView> make(pf::ViewController& owner) {
    auto root = owner.view();
    root->setBackgroundColor(pf::Color::namedOr("fill_neutrals_f", pf::Color::white()));
    auto flow = std::make_shared<pf::CollectionViewFlowLayout>();
    flow->itemSize = {DXUIDesign::size().width, kRowHeight};
    flow->minimumLineSpacing = 0;
    flow->minimumInteritemSpacing = 0;
    auto list = std::make_shared<pf::CollectionView>(root->bounds(), flow);
    list->setBackgroundColor(root->backgroundColor());
    list->allowsMultipleSelection = true;
    root->addSubview(list);
    return list;
}

void layout(pf::ViewController& owner, pf::CollectionView* list) {
    auto root = owner.viewIfLoaded();
    // Asks for the view only if it is loaded, so a layout call never loads it.
    if (!root || !list) return;
    const double top = homesupport::contentTopInset(owner);
    const pf::Rect b = root->bounds();
    // With a height of 844 and a top inset of 91 the list gets 753; an inset larger than the view
    // gives 0, not a negative height.
    list->setFrame({0, top, b.width(), std::max(0.0, b.height() - top)});
}

}  // namespace DXPickerPageList
