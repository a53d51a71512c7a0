#pragma once
// A container whose content the system leaves out of screenshots and screen
// recordings: the private drawing view inside a text field with secure text
// entry, emptied. When the field is built differently, or on system versions
// where the shield does not work (15.0 and 15.1), the answer is none and the
// caller uses a plain view.

#include "Platform/UI/TextField.h"
#include "Platform/UI/View.h"

#include <functional>
#include <memory>
#include <string>

class AppScreenSheild {
public:
    AppScreenSheild() = delete;

    static pf::ViewPtr makeSecureView();
    // The same with the text field's maker and the system version given.
    static pf::ViewPtr makeSecureView(const std::function<std::shared_ptr<pf::TextField>()>& makeField,
                                      const std::string& systemVersion);
};
