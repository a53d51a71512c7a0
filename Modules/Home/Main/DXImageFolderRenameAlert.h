#pragma once
// The rename dialog for library items (documents and virtual folders). It
// hands the typed name to the library's validated rename; a refusal shows
// the library's text in the failure alert and then reopens the dialog with
// the typed name.

#include "Model/DXImageFolderProtocol.h"
#include "Platform/UI/ViewController.h"

#include <string>

class DXImageFolderRenameAlert {
public:
    DXImageFolderRenameAlert() = delete;
    static constexpr const char* kClickEvent = "dx_2_1_preview_auto_rename_click";
    static constexpr const char* kCancelEvent = "dx_2_1_preview_auto_rename_cancel";
    static constexpr const char* kFolderSuccessEvent = "dx_3_3_folder_rename_succ";
    static constexpr const char* kSuccessEvent = "dx_2_1_preview_auto_rename_succ";

    static void showAlert(const DXImageFolderItemPtr& model, const pf::ViewControllerPtr& source,
                          const std::string& eventSource);
    static void showAlert(const DXImageFolderItemPtr& model, const std::string& rename,
                          const pf::ViewControllerPtr& source, const std::string& eventSource);
};
