#pragma once
// The first forms of the screens and services the home screen hands work to
// and whose own modules have not landed yet: the settings menu, the
// challenge screen, the folder screen, the export preview, the share sheet,
// the activity pop-up, the export formats and the challenge count. Each
// keeps the name and call shape the home screen uses, so the full module
// replaces it in place.

#include "Model/DXImageFolderAgg.h"
#include "Model/DXImageFolderVirtual.h"
#include "Modules/Export/Convert/DXFileConverter.h"
#include "Modules/Rate/DXRateModuleApi.h"
#include "Modules/Scan/Import/DXShareExtensionManager.h"
#include "Platform/Foundation/URL.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/ViewController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A titled screen with a Close (presented) or back (pushed) way out.
class DXPlainNeighbourScreen : public pf::ViewController {
public:
    DXPlainNeighbourScreen(std::string className, std::string title, std::string detail = {});
    std::string className() const override { return className_; }
    void viewDidLoad() override;

private:
    std::string className_, detail_;
};

class DXMenuViewController : public DXPlainNeighbourScreen {
public:
    DXMenuViewController() : DXPlainNeighbourScreen("DXMenuViewController", "Settings") {}
};

class DXChallengeViewController : public DXPlainNeighbourScreen {
public:
    DXChallengeViewController() : DXPlainNeighbourScreen("DXChallengeViewController", "Challenge") {}
};

class DXShareDocumentViewDelegate {
public:
    virtual ~DXShareDocumentViewDelegate() = default;
    virtual void onShareViewClick() = 0;
    virtual void onShareOperationFinishedWithResult(bool result) = 0;
};

// The export preview of one document.
class DXExportPreviewViewController : public DXPlainNeighbourScreen {
public:
    DXExportPreviewViewController() : DXPlainNeighbourScreen("DXExportPreviewViewController", "Export") {}
    DXImageFolderAggPtr model;
    std::string stateType;
    std::weak_ptr<DXShareDocumentViewDelegate> shareDelegate;
};

// The share sheet of several documents: hands their page images to the
// system's activity sheet and reports back to its delegate.
class DXShareDocumentViewController {
public:
    void showSheet(const pf::ViewControllerPtr& from, const std::vector<DXImageFolderAggPtr>& documents,
                   const std::string& shareType, const std::string& formatName, const std::string& stateType,
                   const std::weak_ptr<DXShareDocumentViewDelegate>& delegate);
    std::string shareType, shareFormat;
    static int sheetsShown();
};

struct DXExportFormatSetting {
    enum class Type { pdf, jpg };
    Type type = Type::pdf;
    std::string name;
};

class DXExportFormatSettingsVal {
public:
    static std::vector<DXExportFormatSetting> formatSettings();
    static DXExportFormatSetting selectedFormatSetting(bool includeOriginal);
};

class DXShareDocumentManager {
public:
    static void applyFormatSetting(const DXExportFormatSetting& format);
    static std::optional<DXExportFormatSetting> appliedFormat();
};

// The pop-up an activity link asks for: a banner, a title, a subtitle and a
// button; it removes itself when either button is tapped.
class DXActivityEasyImageAlertView : public pf::View {
public:
    DXActivityEasyImageAlertView();
    std::string className() const override { return "DXActivityEasyImageAlertView"; }
    void show(const pf::ViewPtr& host, const std::optional<pf::URL>& imageUrl, const std::string& title,
              const std::string& subtitle, const std::string& buttonTitle);
    std::function<void()> createButtonEvent;
    std::shared_ptr<pf::Label> titleLabel, subtitleLabel;
    std::shared_ptr<pf::Button> createButton, closeButton;
    std::optional<pf::URL> imageUrl;
};

class DXChallengeHelper {
public:
    // Only with a saved challenge account, which this build never has.
    static void updateChallengeFiles(bool recount, std::optional<long> files, std::function<void(bool)> completion);
};


