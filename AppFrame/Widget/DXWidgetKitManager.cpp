/*
 * Feeds a home-screen widget from the document library and opens the document its links name. A
 * refresh takes the last items the library provider returns, writes one picture per document into
 * the shared app-group folder, removes pictures no longer used and then stores the list as JSON.
 * In the other direction, a widget link is checked, its name is looked up in the library, and the
 * match goes to the preview presenter. The provider and the presenter are replaceable hooks kept
 * for the whole process, and without a provider the library counts as empty.
 */
#include "AppFrame/Widget/DXWidgetKitManager.h"

#include "AppFrame/Delegate/AppStandInViewController.h"
#include "AppFrame/Toolbox/DXBaseNavigationController.h"
#include "Cellarbase/Sources/DevKit/AppDeployer/AppDeployer.h"
#include "Platform/Foundation/Console.h"
#include "Platform/Foundation/Json.h"
#include "Platform/Foundation/Sandbox.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Foundation/UserDefaults.h"

#include <opencv2/imgcodecs.hpp>

#include <atomic>
#include <regex>
#include <set>

namespace {

// Query characters that may stay unescaped in a name. "&", "=" and "+" are
// escaped too: they would split the query item or read back as a space.
constexpr const char* kNameAllowed = "!$'()*,;:@/?";
constexpr const char* kImageExtension = ".jpg";
// Image files this code writes: "<n>.jpg", or "<n>_<k>.jpg" for the further
// documents of a virtual folder item.
const std::regex& imageNamePattern() {
    // Compiled once, on first use. The anchors and the digits-only stem keep other files in the
    // shared folder from matching during the clean-up.
    static const std::regex pattern("^[0-9]+(_[0-9]+)?\\.jpg$");
    return pattern;
}

std::atomic<int> reloads{0};

// Holding the hook inside a function creates it on first use, so it is ready even if another
// file's static initialiser sets it.
DXWidgetKitManager::LibraryProvider& libraryProvider() {
    static DXWidgetKitManager::LibraryProvider provider;
    return provider;
}

constexpr const char* kPreviewClassName = "DXPreviewController";

// The document's preview as the widget link opens it, until the preview
// module installs its own presenter: a labelled stand-in preview in the app's
// navigation controller, presented full screen over the top screen, unless
// that document's preview is already on top.
void presentThinPreview(const DXWidgetLibraryDocument& document) {
    auto top = GetCurrentViewController::getCurrentTopPresentedVC();
    if (!top) return;
    pf::ViewController* shown = top.get();
    // Looks inside a navigation controller, because previews are presented wrapped in one. An
    // empty controller gives null, which the cast below turns into "not a preview".
    if (auto* navigation = dynamic_cast<pf::NavigationController*>(shown)) shown = navigation->topViewController().get();
    if (auto* preview = dynamic_cast<AppStandInViewController*>(shown);
        preview && preview->className() == kPreviewClassName && preview->subject() == document.name)
        return;
    auto preview = std::make_shared<AppStandInViewController>(kPreviewClassName, document.name, document.name);
    auto navigation = std::make_shared<DXBaseNavigationController>(preview);
    navigation->setModalPresentationStyle(pf::ModalPresentationStyle::FullScreen);
    top->presentViewController(navigation, true);
}

DXWidgetKitManager::PreviewPresenter& previewPresenter() {
    static DXWidgetKitManager::PreviewPresenter presenter = presentThinPreview;
    return presenter;
}

std::vector<DXWidgetLibraryItem> libraryItems() {
    return libraryProvider() ? libraryProvider()() : std::vector<DXWidgetLibraryItem>{};
}

// A neutral grey picture for entries whose pages must not or cannot be
// shown: PIN-locked documents and documents without pages.
const std::vector<unsigned char>& placeholderJPEG() {
    // Encoded once and then shared by all placeholders.
    static const std::vector<unsigned char> bytes = [] {
        std::vector<unsigned char> out;
        // Rows come first, so this is a portrait picture, 120 wide and 160 high.
        cv::Mat image(160, 120, CV_8UC3, cv::Scalar(236, 236, 236));
        cv::imencode(".jpg", image, out);
        return out;
    }();
    return bytes;
}

bool writePlaceholder(const std::string& name) {
    auto target = DXWidgetKitDataCenter::containerURL() / name;
    std::error_code ec;
    std::filesystem::remove(target, ec);
    const auto& bytes = placeholderJPEG();
    FILE* file = std::fopen(target.c_str(), "wb");
    if (!file) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Closing can fail too, since buffered bytes may reach the disk only then. The file is closed
    // even after a short write.
    return std::fclose(file) == 0 && ok;
}

}  // namespace

std::filesystem::path DXWidgetKitDataCenter::containerURL() {
    return pf::Sandbox::shared().appGroupContainer(kDXWidgetAppGroup);
}

void DXWidgetKitDataCenter::copyItem(const std::filesystem::path& src, const std::string& name) {
    auto container = containerURL();
    if (container.empty() || src.empty() || !src.is_absolute() || name.empty()) {
        pf::consoleLine("copyItem none src=" + src.string() + " name=" + name);
        return;
    }
    auto target = container / name;
    std::error_code ec;
    // copy_file without an overwrite option fails when the target exists, so the old picture has
    // to go first. The error code keeps a missing file from throwing.
    std::filesystem::remove(target, ec);
    if (!std::filesystem::copy_file(src, target, ec)) pf::consoleLine("copyItem error = " + ec.message());
}

void DXWidgetKitDataCenter::saveWidgetData(const std::vector<DXDocumentWidgetData>& list) {
    pf::Array entries;
    for (const auto& entry : list)
        entries.push_back(pf::Dictionary{{"name", entry.name}, {"path", entry.path}, {"url", entry.url}});
    std::string encoded;
    try {
        // Encoding comes before the store is touched, so a failure leaves the previous list in
        // place.
        encoded = pf::json::toJson(pf::Value(entries)).dump();
    } catch (const std::exception&) {
        return;  // a name that is not valid UTF-8: nothing stored, no reload
    }
    if (auto suite = pf::UserDefaults::suite(kDXWidgetAppGroup)) {
        suite->setObject(pf::Value(pf::Data{std::vector<std::uint8_t>(encoded.begin(), encoded.end())}), kDXWidgetDataKey);
    }
    ++reloads;
}

std::vector<DXDocumentWidgetData> DXWidgetKitDataCenter::loadWidgetData() {
    std::vector<DXDocumentWidgetData> list;
    auto suite = pf::UserDefaults::suite(kDXWidgetAppGroup);
    if (!suite) return list;
    const pf::Value stored = suite->objectForKey(kDXWidgetDataKey);
    const auto& bytes = stored.asData().bytes;
    // Stored bytes that do not parse as JSON give an empty list, not an error.
    auto parsed = pf::json::parse(std::string(bytes.begin(), bytes.end()));
    if (!parsed) return list;
    for (const auto& e : parsed->asArray())
        list.push_back({e["name"].asString(), e["path"].asString(), e["url"].asString()});
    return list;
}

int DXWidgetKitDataCenter::reloadCount() { return reloads.load(); }

void DXWidgetKitManager::setLibraryProvider(LibraryProvider provider) { libraryProvider() = std::move(provider); }

void DXWidgetKitManager::setPreviewPresenter(PreviewPresenter presenter) {
    // An empty function restores the built-in preview, so the presenter can be called without a
    // check.
    previewPresenter() = presenter ? std::move(presenter) : PreviewPresenter(presentThinPreview);
}

std::string DXWidgetKitManager::widgetLinkForName(const std::string& name) {
    // A name such as "a&b" is written as "a%26b"; otherwise the query would be split and the
    // lookup would search for "a". A link that does not parse becomes an empty string.
    std::string link = std::string(kDXWidgetScheme) + "://" + kDXWidgetPreviewHost + "?name=" + pf::percentEncode(name, kNameAllowed);
    return pf::URL::parse(link) ? link : std::string();
}

void DXWidgetKitManager::refreshWidgetKitData() {
    auto items = libraryItems();
    // Keeps the last kWindowSize items. With 10 items and a window of 4, first would be 6. The
    // comparison prevents the unsigned subtraction from wrapping when there are fewer.
    std::size_t first = items.size() > kWindowSize ? items.size() - kWindowSize : 0;
    std::vector<DXDocumentWidgetData> list;
    std::set<std::string> written;
    for (std::size_t i = first; i < items.size(); ++i) {
        const auto& item = items[i];
        // Pointers into items, which must not change while they are in use. An item of another
        // kind leaves this empty and adds no entry, though its position is still used up.
        std::vector<const DXWidgetLibraryDocument*> documents;
        if (item.kind == DXWidgetLibraryItem::Kind::Document) documents.push_back(&item.document);
        if (item.kind == DXWidgetLibraryItem::Kind::VirtualFolder)
            for (const auto& d : item.documents) documents.push_back(&d);
        // Counted from the start of the window, so names begin at 0 on each refresh. The third
        // item gets "2.jpg", and its second document "2_1.jpg".
        const std::size_t position = i - first;
        for (std::size_t k = 0; k < documents.size(); ++k) {
            const auto& document = *documents[k];
            // Each entry gets its own file, so documents of one folder item
            // do not overwrite each other's picture.
            std::string fileName = std::to_string(position) + (k == 0 ? "" : "_" + std::to_string(k)) + kImageExtension;
            // The lock is tested first, so a locked document gets the placeholder even when it has
            // a thumbnail.
            if (document.pinLocked || !document.firstPageThumbnail)
                writePlaceholder(fileName);
            else
                DXWidgetKitDataCenter::copyItem(*document.firstPageThumbnail, fileName);
            written.insert(fileName);
            list.push_back({document.name, fileName, widgetLinkForName(document.name)});
        }
    }
    // Pictures of entries that left the list would otherwise linger, and a
    // locked document's old page picture with them.
    std::error_code ec;
    // Runs after the loop above because written must hold the names of the whole list; a picture
    // not yet recorded would be deleted here.
    for (const auto& entry : std::filesystem::directory_iterator(DXWidgetKitDataCenter::containerURL(), ec)) {
        auto name = entry.path().filename().string();
        if (entry.is_regular_file() && std::regex_match(name, imageNamePattern()) && !written.count(name))
            std::filesystem::remove(entry.path(), ec);
    }
    // Stored last, once the picture files have been dealt with, because the entries refer to them
    // by name.
    DXWidgetKitDataCenter::saveWidgetData(list);
}

bool DXWidgetKitManager::routerFromWidgetKitWithUrl(const pf::URL& url) {
    // Returning false tells the caller that the link was not handled here; other schemes and hosts
    // leave at once.
    if (url.scheme() != kDXWidgetScheme || url.host() != kDXWidgetPreviewHost) return false;
    auto reparsed = pf::URL::parse(url.absoluteString());
    if (!reparsed) return false;
    std::optional<std::string> name;
    // Takes the first query item called "name" and ignores later ones. A missing or empty name is
    // refused.
    for (const auto& item : reparsed->queryItems()) {
        if (item.name == "name") {
            name = item.value;
            break;
        }
    }
    if (!name || name->empty()) return false;
    std::optional<DXWidgetLibraryDocument> match;
    // Searches the whole library, not just the window shown in the widget, so a link still works
    // after its document has left the list. With duplicate names the first in library order wins.
    for (const auto& item : libraryItems()) {
        if (item.kind == DXWidgetLibraryItem::Kind::Document && item.document.name == *name) match = item.document;
        if (item.kind == DXWidgetLibraryItem::Kind::VirtualFolder)
            for (const auto& d : item.documents)
                if (!match && d.name == *name) match = d;
        if (match) break;
    }
    if (!match) return false;
    // The task holds its own copy of the document, because match is gone once this method returns.
    // The result true means the preview was handed over, not that it is on screen.
    AppDeployer::useCustomTask([document = *match] { presentDocumentPreview(document); });
    return true;
}

void DXWidgetKitManager::presentDocumentPreview(const DXWidgetLibraryDocument& document) { previewPresenter()(document); }
