#pragma once
// Imports pages from outside into a new document: the share-extension inbox
// (also where files opened in the app wait) and files picked in the file
// picker. Items are read one after the other through an item provider; an
// image becomes one page, a PDF one page per page (a locked PDF asks for its
// password first). The import ends in the library and the preview, or, when
// no page came in, in the failure message with its document deleted.
//
// Each import works on a document of its own, never the library's temporary
// document, so a scan in progress is left alone; imports run one at a time,
// a later one waiting for the running one to end. Main thread entry points.

#include "Model/DXImageFolderAgg.h"
#include "Modules/Scan/Import/DXPDFDocument.h"
#include "Platform/Foundation/URL.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class DXShareExtensionManager {
public:
    DXShareExtensionManager() = delete;

    enum class PageType { pdf = 0, jpg = 1, none = 2 };
    struct PageInfo {
        PageType type = PageType::none;
        std::optional<pf::URL> url;
    };
    // Index 0, 1, 2 … to the item; the list ends at the first item without
    // URL or of type none.
    using ItemProvider = std::function<PageInfo(long index)>;

    static constexpr const char* kURLScheme = "foliowright.zaza-ext";
    static constexpr const char* kProgressFormat = "Importing... %@";
    static constexpr const char* kSuccessText = "Import images success!";
    static constexpr const char* kFailureText = "Import images failed!";
    static constexpr const char* kUnlockTitle = "Unlock Document";
    static constexpr const char* kUnlockSubtitle = "Enter PIN to unlock";
    // The preview opens this long after the success toast.
    static constexpr double kShowDocumentDelay = 1.0;
    // The preview's view type for imported documents.
    static constexpr long kImportedViewType = 4;
    // An outside PDF's password may be of any length up to this.
    static constexpr int kPasswordCharacterLimit = 32;

    // True for the share extension's link, whose inbox import is then
    // queued as the deferred start-up task.
    static bool handleOpenURL(const pf::URL& url);
    // Imports the files waiting in the inbox; with none, does nothing.
    static void importFromShareExtension();
    // Returns the new document at once and imports the files into it; the
    // completion (main thread) hears whether pages came in.
    static DXImageFolderAggPtr importFiles(const std::vector<pf::URL>& urls, PageType type,
                                           std::function<void(bool success)> completion = nullptr);

    // Asks for a locked outside PDF's password (main thread) in the panel's
    // free-length mode; `answer` (main thread) hears whether the document is
    // now unlocked (false: cancelled). The panel goes once it has answered.
    static void askPDFPassword(const std::shared_ptr<DXPDFDocument>& pdf, std::function<void(bool unlocked)> answer);

    // Presents the imported document's preview over the top controller
    // (nothing without one); the sibling hand-over ends the same way.
    static void showImportedDocument(const DXImageFolderAggPtr& document);

    // True from the start of an import to its end step.
    static bool isImporting();
    // "Importing... 3" or "Importing... 0/10".
    static std::string progressText(long n, std::optional<long> pageCount = std::nullopt);
};
