#pragma once
// The New Folder alert: asks for the name of a new virtual folder and, on
// OK, puts the folder at the top of the library.

#include "Platform/UI/ViewController.h"

#include <any>
#include <functional>
#include <memory>
#include <string>

class DXImageFolderArrayAgg;

class DXImageFolderAlert {
public:
    DXImageFolderAlert() = delete;

    static constexpr const char* kCancelEvent = "dx_2_1_preview_auto_rename_cancel";
    static constexpr const char* kTintColorName = "fill_primary";

    using Completion = std::function<void(bool success, const std::string& name, bool usedDefaultName)>;

    // Presents the alert over `presenter`; `eventSource` is accepted and not
    // used. The library is the shared one unless another is given.
    static void showAlert(const pf::ViewControllerPtr& presenter, const std::any& eventSource, Completion completion,
                          DXImageFolderArrayAgg* library = nullptr);
};
