#pragma once
// A developer screen that runs two page-outline detection methods side by
// side on photos, one row per photo, each result the photo with the outline
// drawn in red; two pickers choose the methods from a fixed list of six.
// No screen of the app opens it; the host opens it for developers.

#include "Platform/Photos/PHAsset.h"
#include "Platform/UI/CollectionView.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/SimpleControls.h"
#include "Platform/UI/ViewController.h"
#include "Utils/KPImagePicker/Controllers/KPAlbumImagesController.h"

#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

// One row of a method picker: a fixed list of names, one selected.
class DXImageDebugPickerView : public pf::View {
public:
    explicit DXImageDebugPickerView(pf::Rect frame = {});
    std::string className() const override { return "DXImageDebugPickerView"; }
    void setRows(std::vector<std::string> rows);
    long numberOfRows() const { return long(rows_.size()); }
    long selectedRow() const { return selected_; }
    void selectRow(long row, bool animated = false);
    // The user picks a row: the screen is told.
    std::function<void(DXImageDebugPickerView&, long)> onSelect;
    void pick(long row);
    const std::shared_ptr<pf::Label>& label() const { return label_; }

private:
    std::vector<std::string> rows_;
    long selected_ = 0;
    std::shared_ptr<pf::Label> label_;
};

class DXImageDebugCollectionViewCell : public pf::CollectionViewCell {
public:
    DXImageDebugCollectionViewCell();
    std::string className() const override { return "DXImageDebugCollectionViewCell"; }
    const std::shared_ptr<pf::ImageView>& first() const { return first_; }
    const std::shared_ptr<pf::ImageView>& second() const { return second_; }
    std::function<void(pf::ImageView&)> tapBlock;
    void layoutSubviews() override;
    void onFirstSave() { save(*first_); }
    void onSecondSave() { save(*second_); }
    // Adds the image view's image to the photo library; nothing without one.
    static void save(pf::ImageView& view);

private:
    std::shared_ptr<pf::ImageView> first_, second_;
};

class DXCropDebugViewController : public pf::ViewController,
                                  public pf::CollectionViewDataSource,
                                  public pf::CollectionViewDelegate,
                                  public KPAlbumImagesControllerDelegate {
public:
    static constexpr const char* kSavedText = "图片保存成功";
    static constexpr const char* kSaveFailedText = "图片保存失败";
    static constexpr const char* kCellIdentifier = "DXImageDebugCollectionViewCell";

    // A detection method: the photo in, the photo with its outline (or
    // nothing) out, on any thread; some methods never answer for a photo
    // without a bitmap.
    struct DXImageDebugItem {
        std::string name;
        std::function<void(const pf::ImagePtr&, std::function<void(pf::ImagePtr)>)> filterBlock;
    };
    using ListItem = std::variant<std::string, pf::PHAssetPtr>;

    // The six methods, in picker order.
    static std::vector<DXImageDebugItem> methods();
    // The photo with the normalised polylines (origin bottom left) stroked
    // in red, 5 pixels wide.
    static pf::ImagePtr drawPaths(const pf::ImagePtr& photo, const std::vector<std::vector<pf::Point>>& paths);

    std::string className() const override { return "DXCropDebugViewController"; }

    long current() const { return current_; }
    const std::vector<ListItem>& list() const { return list_; }
    long leftFilterIndex() const { return leftFilterIndex_; }
    long rightFilterIndex() const { return rightFilterIndex_; }
    const std::vector<DXImageDebugItem>& filters() const { return filters_; }
    const std::shared_ptr<pf::CollectionView>& collectionView() const { return collectionView_; }
    const std::shared_ptr<DXImageDebugPickerView>& leftPickerView() const { return leftPickerView_; }
    const std::shared_ptr<DXImageDebugPickerView>& rightPickerView() const { return rightPickerView_; }
    const std::shared_ptr<pf::Switch>& preprocessSwitch() const { return preprocessSwitch_; }
    // Results shown per row, for callers waiting on them: number of image
    // views that received a result since the last generation.
    long deliveredCount() const { return delivered_; }

    // Rows from files (the host's developer option).
    void setPaths(const std::vector<std::string>& paths);

    void viewDidLoad() override;
    void closePage();
    void importImage();
    void reloadList();
    void pickerViewDidSelectRow(DXImageDebugPickerView& picker, long row);

    long numberOfItems(pf::CollectionView& cv, long section) override;
    pf::CollectionViewCellPtr cellForItem(pf::CollectionView& cv, pf::IndexPath path) override;

    bool kp_onShouldImportFinshWithImages(const std::vector<pf::PHAssetPtr>&, KPAlbumImagesController&) override {
        return true;
    }
    void kp_onImportFinishWithImages(const std::vector<pf::PHAssetPtr>& images,
                                     KPAlbumImagesController& controller) override;
    // A developer screen: closing the picker keeps the rows, and its picks
    // and events are not reported.
    void kp_onCloseWithController(KPAlbumImagesController&) override {}
    void kp_onAnalysisEventWithEvent(const std::string&, const std::optional<pf::Dictionary>&) override {}
    void kp_onSelectWithImages(const std::vector<pf::PHAssetPtr>&, KPAlbumImagesController&) override {}

private:
    void loadImage(pf::ImageView& view, long row, long method);
    void showFullScreen(pf::ImageView& view);

    std::shared_ptr<pf::CollectionView> collectionView_;
    std::shared_ptr<DXImageDebugPickerView> leftPickerView_, rightPickerView_;
    std::shared_ptr<pf::Switch> preprocessSwitch_;
    long current_ = 0;
    std::vector<ListItem> list_;
    long leftFilterIndex_ = 3;
    long rightFilterIndex_ = 4;
    std::vector<DXImageDebugItem> filters_;
    std::shared_ptr<pf::ImageView> imagePreviewView_;
    long delivered_ = 0;
};
