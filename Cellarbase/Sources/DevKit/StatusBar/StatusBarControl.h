#pragma once
// One status-bar style and one visibility for the whole app, changeable at
// run time from anywhere. Once installed, a plain controller answers the
// status-bar questions with the global values, a navigation controller with
// those of its top controller, and changing a value asks the controller that
// last answered to refresh the status bar. Controllers that answer the
// questions themselves keep their own answers. Until installation the
// toolkit's own behaviour applies. Main thread only.
//
// The toolkit has no tab bar controller, so only navigation controllers act
// as containers here.

#include "Platform/UI/Application.h"
#include "Platform/UI/ViewController.h"

#include <functional>

class StatusBarControl {
public:
    StatusBarControl() = delete;

    // Installs the replacement answers (once; later calls do nothing).
    static void dx_installStatusBarControl();
    static bool isInstalled();

    static pf::StatusBarStyle dx_statusBarStyle();
    static void dx_setStatusBarStyle(pf::StatusBarStyle style);
    static bool dx_statusBarHidden();
    static void dx_setStatusBarHidden(bool hidden);
    // In-place changes count as writes once `change` returns; one that
    // throws sends no update.
    static void dx_modifyStatusBarStyle(const std::function<void(pf::StatusBarStyle&)>& change);
    static void dx_modifyStatusBarHidden(const std::function<void(bool&)>& change);

    // Forgets the values and the last answering controllers and removes the
    // replacements (tests).
    static void resetForTesting();
};
