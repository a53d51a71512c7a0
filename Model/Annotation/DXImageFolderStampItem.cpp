/*
 * Converts placed stamps to and from JSON text and writes their pictures to disk in the
 * background. saveImage picks the file name at once but leaves encoding and writing to one serial
 * queue, which removeImage and afterPendingImageTasks share. Tasks therefore run in the order they
 * were requested, and a caller that needs the files in place has to go through
 * afterPendingImageTasks.
 */
#include "Model/Annotation/DXImageFolderStampItem.h"

#include "Model/Annotation/DXAnnotationJSON.h"
#include "Model/Support/DXModelSupport.h"
#include "Platform/Foundation/Dispatch.h"

#include <filesystem>
#include <system_error>

namespace {

std::shared_ptr<pf::DispatchQueue> stampImageQueue() {
    // The static is created on first use and shared by all items. A queue for each item would lose
    // the order between tasks of different items.
    static auto queue = pf::DispatchQueue::serial("scanner.edit.stamp.item.image.io");
    return queue;
}

}  // namespace

nlohmann::ordered_json DXImageFolderStampItem::toJson() const {
    nlohmann::ordered_json j;
    j[ItemCodingKey::name] = name;
    j[ItemCodingKey::frame] = pf::toString(frame);
    j[ItemCodingKey::angle] = angle;
    j[ItemCodingKey::visionCode] = visionCode;
    return j;
}

// Angle and name are required; without a usable frame or visionCode the item keeps its defaults.
// The visionCode has to be a whole number, so 1.0 is passed over.
DXImageFolderStampItemPtr DXImageFolderStampItem::fromJson(const nlohmann::json& o) {
    if (!o.is_object()) return nullptr;
    auto item = std::make_shared<DXImageFolderStampItem>();
    if (auto it = o.find(ItemCodingKey::frame); it != o.end() && it->is_string())
        item->frame = pf::rectFromString(it->get<std::string>());
    auto angle = o.find(ItemCodingKey::angle);
    if (angle == o.end() || !angle->is_number()) return nullptr;
    item->angle = angle->get<double>();
    auto name = o.find(ItemCodingKey::name);
    if (name == o.end() || !name->is_string()) return nullptr;
    item->name = name->get<std::string>();
    if (auto it = o.find(ItemCodingKey::visionCode); it != o.end() && it->is_number_integer())
        item->visionCode = it->get<std::int64_t>();
    return item;
}

std::vector<DXImageFolderStampItemPtr> DXImageFolderStampItem::arrayFromConfig(const std::optional<std::string>& text) {
    return dxannotation::itemsFromJSONText<DXImageFolderStampItemPtr>(text, [](const nlohmann::json& e) { return fromJson(e); });
}

std::string DXImageFolderStampItem::configFromArray(const std::vector<DXImageFolderStampItemPtr>& items) {
    // The try covers building as well as dump, which throws on a name that is not valid UTF-8. An
    // empty list gives "[]", a failure the empty string.
    try {
        auto array = nlohmann::ordered_json::array();
        for (const auto& item : items) {
            if (!item) continue;
            // A single non-finite angle gives up the whole text. It would be written as null,
            // which fromJson refuses as an angle.
            if (!std::isfinite(item->angle)) return {};
            array.push_back(item->toJson());
        }
        return array.dump();
    } catch (const std::exception&) {
        return {};
    }
}

// With size 1000 x 2000, a frame of (100, 200, 500, 400) becomes (0.1, 0.1, 0.5, 0.2). Returns
// true only if the frame was converted; visionCode 1 then blocks a second division.
bool DXImageFolderStampItem::correctForOldVersionItemWithImageSize(pf::Size size) {
    if (visionCode > 0 || size.width <= 0 || size.height <= 0) return false;
    frame = pf::Rect(frame.origin.x / size.width, frame.origin.y / size.height, frame.size.width / size.width,
                     frame.size.height / size.height);
    visionCode = 1;
    return true;
}

std::string DXImageFolderStampItem::imagePath(const std::string& folderPath) const {
    if (folderPath.empty() || !dxmodel::isSafePathComponent(name)) return {};
    return folderPath + "/" + name;
}

void DXImageFolderStampItem::saveImage(const pf::ImagePtr& image, const std::string& folderPath) {
    if (!image) return;
    auto size = image->size();
    // Leaving here, as for a null image, keeps the old name, so the item still points to its
    // earlier file.
    if (size.width < 1 || size.height < 1) return;
    // Names made in the same millisecond take the next free value.
    std::error_code ec;
    // If 1000.png and 1001.png exist and the clock gives 1000, the loop settles on 1002. A failed
    // exists() returns false, so an unreadable folder ends the loop.
    std::int64_t ms = dxmodel::uniqueMilliseconds();
    while (!folderPath.empty() && std::filesystem::exists(folderPath + "/" + std::to_string(ms) + ".png", ec)) ++ms;
    // Set before the task is queued, so the item can be stored right after this call even though
    // its file appears later.
    name = std::to_string(ms) + ".png";
    std::string path = imagePath(folderPath);
    // Captures copies and not this: the item may be renamed or destroyed before the task runs, and
    // the shared pointer keeps the picture alive.
    stampImageQueue()->async([image, folderPath, path] {
        if (path.empty()) return;
        std::error_code ec2;
        if (!std::filesystem::exists(folderPath, ec2)) std::filesystem::create_directories(folderPath, ec2);
        auto png = image->pngData();
        if (!png.empty()) dxmodel::writeFileReplacing(path, png);
    });
}

void DXImageFolderStampItem::removeImage(const std::string& folderPath) const {
    // The path is fixed now, from the current name. Queued behind an earlier save of the same
    // file, the removal runs after that write, so the file does not reappear.
    std::string path = imagePath(folderPath);
    stampImageQueue()->async([path] {
        if (!path.empty()) dxmodel::removeQuietly(path);
    });
}

// done runs on the image queue, not on the caller's thread, once the tasks queued before it have
// finished; later ones are not waited for.
void DXImageFolderStampItem::afterPendingImageTasks(std::function<void()> done) {
    stampImageQueue()->async(std::move(done));
}
