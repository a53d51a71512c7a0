/*
 * Turns the library's top level into the items the home-screen widget shows. install registers
 * widgetItems as the widget's provider, and each call walks the shared list again, so the result
 * follows the library's present content and order.
 */
#include "Model/DXLibraryAppModule.h"

#include "Model/DXImageFolderArrayAgg.h"

namespace {

DXWidgetLibraryDocument widgetDocument(const DXImageFolderAggPtr& document) {
    DXWidgetLibraryDocument out;
    out.name = document->name();
    // Without a page at index 0, or with an empty thumbnail path, firstPageThumbnail keeps its
    // initial value.
    if (auto first = document->nameWithIndex(0)) {
        std::string thumbnail = document->thumbImagePath(*first);
        if (!thumbnail.empty()) out.firstPageThumbnail = thumbnail;
    }
    out.pinLocked = document->isLocked();
    out.model = document;
    return out;
}

}  // namespace

void DXLibraryAppModule::install(AppMainServices&) { DXWidgetKitManager::setLibraryProvider(widgetItems); }

std::vector<DXWidgetLibraryItem> DXLibraryAppModule::widgetItems() {
    std::vector<DXWidgetLibraryItem> items;
    for (const auto& entry : DXImageFolderArrayAgg::shared().list) {
        DXWidgetLibraryItem item;
        if (auto document = std::dynamic_pointer_cast<DXImageFolderAgg>(entry)) {
            item.kind = DXWidgetLibraryItem::Kind::Document;
            item.document = widgetDocument(document);
        } else if (auto folder = std::dynamic_pointer_cast<DXImageFolderVirtual>(entry)) {
            item.kind = DXWidgetLibraryItem::Kind::VirtualFolder;
            // Null documents are left out, so the widget's list can be shorter than the folder's.
            for (const auto& document : folder->folders)
                if (document) item.documents.push_back(widgetDocument(document));
        }
        items.push_back(std::move(item));
    }
    return items;
}
