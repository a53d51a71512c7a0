#pragma once
// The app's named gradient view: the kit's gradient view as it stands.

#include "Cellarbase/Sources/DevKit/GradientView/ThemeGradientView.h"

class DXThemeGradientView : public ThemeGradientView {
public:
    using ThemeGradientView::ThemeGradientView;
};
