#pragma once
// The home-screen widget's data: a JSON list of {"name", "path", "url"}
// entries under "dx_widget_data" in the widget's app-group suite, one image
// file per entry at the top of the group's container, and the widget's links
// "dxwidget://preview?name=<document name>", which open that document.
//
// The library and the preview screen live above this layer: the document
// model's installer registers a provider of the library's items (none: an
// empty library), and the preview module may register how a document's
// preview is presented (none: a labelled stand-in preview in the app's
// navigation controller). Main thread only.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pf {
class URL;
}

inline constexpr const char* kDXWidgetAppGroup = "group.quillstack.app.zaza.widgetkit";
inline constexpr const char* kDXWidgetDataKey = "dx_widget_data";
inline constexpr const char* kDXWidgetScheme = "dxwidget";
inline constexpr const char* kDXWidgetPreviewHost = "preview";

struct DXDocumentWidgetData {
    std::string name;
    std::string path;
    std::string url;
    bool operator==(const DXDocumentWidgetData&) const = default;
};

// One document of the library as the widget sees it.
struct DXWidgetLibraryDocument {
    std::string name;
    // The first page's thumbnail file; nothing for a document without pages.
    std::optional<std::filesystem::path> firstPageThumbnail;
    // A PIN-locked document's pages never leave the app's own folders.
    bool pinLocked = false;
    // The model object, handed back to the preview presenter.
    std::shared_ptr<void> model;
};

struct DXWidgetLibraryItem {
    enum class Kind { Document, VirtualFolder, Other };
    Kind kind = Kind::Other;
    DXWidgetLibraryDocument document;                 // Kind::Document
    std::vector<DXWidgetLibraryDocument> documents;  // Kind::VirtualFolder, in its order
};

class DXWidgetKitDataCenter {
public:
    DXWidgetKitDataCenter() = delete;
    static std::filesystem::path containerURL();
    // Copies one image file into the container under `name`.
    static void copyItem(const std::filesystem::path& src, const std::string& name);
    static void saveWidgetData(const std::vector<DXDocumentWidgetData>& list);
    static std::vector<DXDocumentWidgetData> loadWidgetData();  // what the widget would read

    // Reloads of the widget's timelines asked so far (the widget host).
    static int reloadCount();
};

class DXWidgetKitManager {
public:
    DXWidgetKitManager() = delete;

    using LibraryProvider = std::function<std::vector<DXWidgetLibraryItem>()>;
    using PreviewPresenter = std::function<void(const DXWidgetLibraryDocument&)>;

    // At most this many items, from the end of the library's list.
    static constexpr std::size_t kWindowSize = 9;

    static void setLibraryProvider(LibraryProvider provider);
    // Nothing restores the stand-in preview.
    static void setPreviewPresenter(PreviewPresenter presenter);

    static void refreshWidgetKitData();
    // True when the URL is a widget link naming an existing document; opening
    // it has then been queued as the deferred start-up task.
    static bool routerFromWidgetKitWithUrl(const pf::URL& url);
    static void presentDocumentPreview(const DXWidgetLibraryDocument& document);

    // "dxwidget://preview?name=<name>", the name percent-encoded for a query
    // value ("&", "=" and "+" included); "" when no valid link results.
    static std::string widgetLinkForName(const std::string& name);
};
