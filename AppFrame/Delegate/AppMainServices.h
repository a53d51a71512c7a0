#pragma once
// What the main sub-application needs of the screens and services that live
// above this layer (home, scan, import, preview, cloud drives, activities).
// Each module installs its part when it is linked into the app; until then
// the defaults are thin stand-ins, so the app launches and routes on its own.

#include "Platform/Foundation/URL.h"
#include "Platform/Foundation/Value.h"
#include "Platform/UI/ViewController.h"

#include <functional>
#include <memory>
#include <string>

struct AppMainServices {
    // Home screen (a labelled stand-in by default).
    std::function<pf::ViewControllerPtr()> makeHomeViewController;
    std::function<bool(const pf::ViewController&)> isHomeViewController;
    std::function<void(pf::ViewController& home)> openChallengeIfPending;
    std::function<void(bool)> setPendingChallenge;
    std::function<void(const pf::URL& components)> setPendingActivityComponents;
    // The app's navigation controller around a root screen.
    std::function<std::shared_ptr<pf::NavigationController>(pf::ViewControllerPtr root)> makeNavigationController;
    // Appearance defaults applied before any screen is made.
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
    std::function<pf::ViewControllerPtr(bool importOnceAfterAppeared)> makeScanCamera;
    std::function<void()> preloadSegmentationModel;

    // Messages the user sees.
    std::function<void(const std::string& text)> showFailureToast;

    // Thin stand-ins for every hook.
    static AppMainServices defaults();
    static AppMainServices& shared();
};

// Where opened files wait to be imported: "<app group>/ShareExtension/Inbox".
std::filesystem::path DXShareExtensionInboxPath();
