#pragma once
// Hands documents between this edition and its sibling through the shared
// app-group container (DXAppGroupDataCenter). Outgoing, one document is
// copied into the edition folder "free" ("home/<name>/", "original/…" and the
// lead arguments "args.plist") and the sibling is opened. Incoming, the
// document the sibling left in "zaza" becomes a new document of the library
// and opens in the preview; "zaza" is consumed either way.
//
// The incoming side trusts nothing in the container: every name must be one
// plain path component, the whole hand-over is checked before the first
// file is copied, and a failed import takes back exactly the files it copied.
// Entry points run on the main thread; copies run on a global queue.

#include "Model/DXImageFolderAgg.h"
#include "Platform/Foundation/Value.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class DXImageFolderGroupShareCenter {
public:
    static constexpr const char* argName = "args.plist";
    static constexpr const char* kLeadFromKey = "lead_from";
    static constexpr const char* kNotSet = "not_set";
    static constexpr const char* kLinkingText = "Linking to Foliowright-All in one";
    static constexpr const char* kErrorsText = "some errors happened";
    static constexpr const char* kNameExistsText = "This name already exists.";
    static constexpr const char* kSuccessEvent = "dx_0_zaza2folio_succ";
    static constexpr const char* kFirstSuccessEvent = "dx_0_zaza2folio_first_succ";
    static constexpr const char* kSameNameEvent = "dx_0_zaza2folio_samename";
    static constexpr const char* kReportedKey = "lead_track_is_reported";
    // The import's texts, its preview delay and view type are the other
    // imports' (DXShareExtensionManager). The loading indicator of an
    // outgoing hand-over stays up at least this long.
    static constexpr double kMinimumLinkingTime = 1.5;

    static DXImageFolderGroupShareCenter& shared();

    // Feature code of the editor that asked: 6 "lock", 12 "txt", 13 "stamp",
    // 14 "add_watermark"; none for any other.
    static std::optional<std::string> sourceForFeature(long featureCode);

    void handOverToSiblingApp(const DXImageFolderAggPtr& document, long featureCode);
    // True when the sibling's folder holds both "home" and "original".
    bool hasHandOverFolders() const;
    void importHandedOverDocuments();
    bool isLoading() const { return isLoading_; }

    // ---- Steps (public for tests) -------------------------------------------
    // Copies the document of that name and those pages into "free"; false
    // (and "free" removed) when a page's original or the document folder
    // could not be copied. Runs off the main thread.
    static bool copyDocumentOut(const std::string& name, const std::vector<std::string>& pages,
                                const std::string& source);
    // The document's page names in order, up to the first without a name.
    static std::vector<std::string> pageNames(const DXImageFolderAgg& document);
    static bool writeLeadArguments(const std::filesystem::path& editionFolder, const std::string& source);
    // The sibling's lead arguments; {"lead_from": "not_set"} when missing or
    // not all strings.
    static pf::Dictionary readLeadArguments();

    // Copies the named files from `from` into `to`, never over an existing
    // file; on the first failure takes back exactly the files it copied.
    static bool copyOriginalsIn(const std::filesystem::path& from, const std::vector<std::string>& names,
                                const std::filesystem::path& to);

private:
    struct Incoming;
    void waitAndOpenLead(bool result, std::optional<std::string> source, double startTime);
    void moveInDocument(const std::shared_ptr<Incoming>& run);
    void finishImport(bool success, const DXImageFolderAggPtr& document, const std::string& message);

    bool isLoading_ = false;
};
