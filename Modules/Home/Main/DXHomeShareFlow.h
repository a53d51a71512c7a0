#pragma once
// The steps a share of documents takes on the home and folder screens: the
// PIN of each locked document first (a cancelled PIN leaves that document
// out), and the "Export as" sheet of the export formats for several.

#include "Model/DXImageFolderAgg.h"
#include "Modules/Preview/Password/DXPreviewPasswordView.h"
#include "Platform/UI/ViewController.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace DXHomeShareFlow {

// One action per export format ("JPG <name>" / "PDF <name>") and Cancel;
// `chosen` hears the share type ("jpg" or "pdf") and the format's name.
void presentFormatSheet(pf::ViewController& from,
                        std::function<void(const std::string& shareType, const std::string& formatName)> chosen);

// Asks the PIN of each locked document in turn on `panel`; `done` gets the
// documents that are unlocked or were unlocked, in their order.
void unlockInTurn(std::vector<DXImageFolderAggPtr> documents, const std::shared_ptr<DXPreviewPasswordView>& panel,
                  const pf::ViewPtr& host, std::function<void(std::vector<DXImageFolderAggPtr>)> done);

}  // namespace DXHomeShareFlow
