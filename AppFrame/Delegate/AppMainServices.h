#pragma once
// What the main sub-application needs of the screens and services that live
// above this layer (home, scan, import, preview, cloud drives, activities).
// The defaults are what a launch uses: this layer's own components where they
// exist (the app's navigation controller, the appearance defaults, the
// failure toast) and labelled stand-ins for screens of modules not linked
// in. A module above this layer replaces its hooks from its installer, which
// the host runs at start (AppModules.h); tests may replace hooks directly.

#include "Platform/Foundation/URL.h"
#include "Platform/Foundation/Value.h"
#include "Platform/UI/ViewController.h"

#include <functional>
#include <memory>
#include <string>

class DXImageFolderVirtual;

struct AppMainServices {
    // Home screen (a labelled stand-in by default, which rebuilds the widget
    // data when it first comes on screen).
    std::function<pf::ViewControllerPtr()> makeHomeViewController;
    std::function<bool(const pf::ViewController&)> isHomeViewController;
    std::function<void(pf::ViewController& home)> openChallengeIfPending;
    std::function<void(bool)> setPendingChallenge;
    std::function<void(const pf::URL& components)> setPendingActivityComponents;
    // Opens the home screen's tools part and starts the tool of that action
    // name ("onConvertImageToPDF", …); false when there is no such tool.
    // Unset without a home module.
    std::function<bool(pf::ViewController& home, const std::string& tool)> runHomeTool;
    // The app's navigation controller around a root screen
    // (DXBaseNavigationController).
    std::function<std::shared_ptr<pf::NavigationController>(pf::ViewControllerPtr root)> makeNavigationController;
    // Appearance defaults applied before any screen is made
    // (ApperanceDefineStartupTask).
    std::function<void()> applyAppearanceDefaults;

    // Import: a file opened in the app is copied into the share-extension
    // inbox (false: refused, nothing copied), then imported as a document.
    std::function<bool(const pf::URL& fileURL)> copyOpenedFile;
    std::function<bool()> hasPendingInboxFiles;
    std::function<void()> importFromShareExtension;
    // True for the share extension's link, after parking its import.
    std::function<bool(const pf::URL&)> handleShareExtensionURL;
    // The sibling edition's hand-over.
    std::function<bool(const pf::URL&)> isLeadUrl;
    std::function<bool()> hasHandOverFolders;
    std::function<bool()> isHandOverLoading;
    std::function<void()> importHandedOverDocuments;

    // Cloud-drive sign-in redirects.
    std::function<void(const pf::URL&)> handleDropboxRedirect;
    std::function<bool(const pf::URL&, const pf::Dictionary& options)> handleOneDriveURL;

    // Scanning.
    std::function<bool()> isCameraScreenAlive;
    // The scanning screen. With a folder, the scan's new document is filed
    // at the top of that virtual folder; without one, at the library's top.
    std::function<pf::ViewControllerPtr(bool importOnceAfterAppeared, std::shared_ptr<DXImageFolderVirtual> folder)>
        makeScanCamera;
    std::function<void()> preloadSegmentationModel;

    // Messages the user sees: the failure alert of the kit's toasts, also
    // written to the log.
    std::function<void(const std::string& text)> showFailureToast;

    // The hooks a launch uses when no module replaced them.
    static AppMainServices defaults();
    static AppMainServices& shared();
};

// Where opened files and the share extension's files wait to be imported:
// the folder "images" of the app group "group.quillstack.app.zaza.shareextension".
std::filesystem::path DXShareExtensionInboxPath();
