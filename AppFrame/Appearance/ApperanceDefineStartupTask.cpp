#include "AppFrame/Appearance/ApperanceDefineStartupTask.h"

#include "Cellarbase/Sources/DevKit/Navigation/CustomNavigationController.h"
#include "Cellarbase/Sources/DevKit/NibLocalization/UIViewLocalize.h"
#include "Cellarbase/Sources/DevKit/Toast/DXToast2.h"

using namespace pf;

void ApperanceDefineStartupTask::install() {
    // The switch is an exchange: a second launch in one process (the host's
    // tests launch many times) would otherwise turn localisation off again.
    if (!UIViewLocalize::isReplaced()) UIViewLocalize::replaceNibLocalize();
    DXToast2::loadingBackgroundColor = Color::namedOr("fill_neutrals_0_50");
    DXToast2::alertTintColor = Color::namedOr("fill_primary");
    DXToast2::loadingAnimationName = "basic_anim_loading";
    DXToast2::successAnimationName = "basic_anim_done";
    DXToast2::alertActionTitle = UIViewLocalize::localized("OK");
    CustomNavigationController::barTintColor = Color::namedOr("font_primary");
    CustomNavigationController::barBackgroundColor = Color::namedOr("style_neutrals_0");
    CustomNavigationController::closeItemImage = Image::named("basic_close");
}
