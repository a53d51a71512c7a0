#include "AppFrame/Delegate/AppMainServices.h"

#include "AppFrame/Appearance/ApperanceDefineStartupTask.h"
#include "AppFrame/Delegate/AppMainDelegate.h"
#include "AppFrame/Delegate/AppStandInViewController.h"
#include "AppFrame/Toolbox/DXBaseNavigationController.h"
#include "AppFrame/Widget/DXWidgetKitManager.h"
#include "Cellarbase/Sources/DevKit/AppDeployer/AppDeployer.h"
#include "Cellarbase/Sources/DevKit/Log/Log.h"
#include "Cellarbase/Sources/DevKit/Toast/DXToast2.h"
#include "Platform/Foundation/Console.h"
#include "Platform/Foundation/Sandbox.h"
#include "Platform/Vision/PersonSegmentation.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr const char* kShareGroup = "group.quillstack.app.zaza.shareextension";
constexpr const char* kShareInboxFolder = "images";
constexpr const char* kShareExtensionScheme = "foliowright.zaza-ext";
constexpr const char* kLeadScheme = "foliowright-plus";
constexpr const char* kLeadHost = "lead";

std::string lowercase(std::string s) {
    // Taking unsigned char matters: tolower is undefined for the negative values a plain char can
    // hold for non-ASCII bytes.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// Judges by the extension alone, in either case: "Scan.PDF" passes, a name with no extension does
// not.
bool isImportableFile(const pf::URL& url) {
    const std::string ext = lowercase(url.pathExtension());
    static const char* accepted[] = {"png", "jpg", "jpeg", "heic", "heif", "gif", "bmp", "tif", "tiff", "webp", "pdf"};
    return std::any_of(std::begin(accepted), std::end(accepted), [&](const char* e) { return ext == e; });
}

// Copies under a name no waiting file has, so an opened image never replaces
// one that has not been imported yet.
bool copyIntoInbox(const pf::URL& url) {
    if (!url.isFileURL() || !isImportableFile(url)) return false;
    // The error-code overloads keep file-system failures from throwing. A folder that could not be
    // created shows up as a false answer from the final copy.
    std::error_code ec;
    auto inbox = DXShareExtensionInboxPath();
    std::filesystem::create_directories(inbox, ec);
    // The bytes are copied unchanged and only the name is new, so a HEIC image is stored under a
    // ".jpg" name.
    const std::string ext = lowercase(url.pathExtension()) == "pdf" ? ".pdf" : ".jpg";
    std::filesystem::path target;
    // Numbers are counted per extension: with 0.jpg and 1.jpg waiting, the next image becomes
    // 2.jpg, while a first PDF becomes 0.pdf.
    for (int n = 0;; ++n) {
        target = inbox / (std::to_string(n) + ext);
        if (!std::filesystem::exists(target, ec)) break;
    }
    // With no copy options this fails if the target exists, so a file that appeared since the test
    // is not overwritten.
    return std::filesystem::copy_file(url.filePath(), target, ec);
}

bool inboxHasFiles() {
    std::error_code ec;
    auto inbox = DXShareExtensionInboxPath();
    // The folder's existence must be tested first: is_empty answers false on an error, so a
    // missing folder would otherwise count as having files.
    return std::filesystem::exists(inbox, ec) && !std::filesystem::is_empty(inbox, ec);
}

}  // namespace

std::filesystem::path DXShareExtensionInboxPath() {
    return pf::Sandbox::shared().appGroupContainer(kShareGroup) / kShareInboxFolder;
}

AppMainServices AppMainServices::defaults() {
    AppMainServices s;
    s.makeHomeViewController = [] {
        auto home = std::make_shared<AppStandInViewController>("DXHomeViewController", "Foliowright");
        // The home screen rebuilds the widget data once per run, when it
        // first comes on screen.
        home->onFirstAppearance = [] { DXWidgetKitManager::refreshWidgetKitData(); };
        return home;
    };
    s.isHomeViewController = [](const pf::ViewController& vc) { return vc.className() == "DXHomeViewController"; };
    s.openChallengeIfPending = [](pf::ViewController&) {};
    s.setPendingChallenge = [](bool) {};
    s.setPendingActivityComponents = [](const pf::URL&) {};
    s.makeNavigationController = [](pf::ViewControllerPtr root) {
        return std::static_pointer_cast<pf::NavigationController>(std::make_shared<DXBaseNavigationController>(std::move(root)));
    };
    s.applyAppearanceDefaults = [] { ApperanceDefineStartupTask::install(); };
    s.copyOpenedFile = copyIntoInbox;
    s.hasPendingInboxFiles = inboxHasFiles;
    // Without the import module the files stay in the inbox for it.
    s.importFromShareExtension = [] { pf::consoleLine("import of the share-extension inbox is not available"); };
    s.handleShareExtensionURL = [](const pf::URL& url) {
        if (url.scheme() != kShareExtensionScheme) return false;
        AppDeployer::useCustomTask([] { AppMainServices::shared().importFromShareExtension(); });
        return true;
    };
    s.isLeadUrl = [](const pf::URL& url) { return url.scheme() == kLeadScheme && url.host() == kLeadHost; };
    s.hasHandOverFolders = [] { return false; };
    s.isHandOverLoading = [] { return false; };
    s.importHandedOverDocuments = [] {};
    s.handleDropboxRedirect = [](const pf::URL&) {};
    s.handleOneDriveURL = [](const pf::URL&, const pf::Dictionary&) { return false; };
    s.isCameraScreenAlive = [] { return false; };
    s.makeScanCamera = [](bool importOnce, std::shared_ptr<DXImageFolderVirtual>) {
        return std::make_shared<AppStandInViewController>("DXScanMainCameraViewController",
                                                       importOnce ? "Scan (album import)" : "Scan");
    };
    s.preloadSegmentationModel = [] { pf::PersonSegmentation::sharedModel(); };
    s.showFailureToast = [](const std::string& text) {
        Log::warning("%@", text);
        DXToast2::failure(text);
    };
    return s;
}

AppMainServices& AppMainServices::shared() {
    // Built from the defaults on first use and returned by reference, so a hook replaced through
    // it is seen by later callers.
    static AppMainServices services = defaults();
    return services;
}
