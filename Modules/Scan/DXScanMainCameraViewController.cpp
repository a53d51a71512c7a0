/*
 * Runs the main camera screen: it routes frames, touches and capture events to the current scan
 * mode and turns photos into pages of one document. Frames go to the mode if it takes them itself,
 * otherwise to the base class for detection. A photo passes through pageStep, which tells the
 * mode, stores the page on the main queue and then reports back. The start index separates pages
 * that were there before from those of this scan, and the ownership flag tells whether cancelling
 * may delete the whole document. The document and the mode pointer each have a mutex, held briefly
 * so that other threads can read them.
 */
#include "Modules/Scan/DXScanMainCameraViewController.h"

#include "AppFrame/Delegate/AppStandInViewController.h"
#include "AppFrame/Statistic/DXStatisticTool.h"
#include "Cellarbase/Sources/DevKit/NibLocalization/UIViewLocalize.h"
#include "Cellarbase/Sources/DevKit/Toast/DXToast2.h"
#include "Cellarbase/Sources/DevKit/UIDesign/DXUIDesign.h"
#include "DXPhotoEngine/DXFilter.h"
#include "DXPhotoEngine/DXImageFolderEffectMaker.h"
#include "DXPhotoEngine/DXFilterType.h"
#include "Model/DXImageFolderArrayAgg.h"
#include "Modules/Rate/DXRateModuleApi.h"
#include "Platform/Foundation/Console.h"
#include "Platform/Foundation/Device.h"
#include "Platform/Foundation/Dispatch.h"
#include "Platform/Foundation/SystemVersion.h"
#include "Platform/Foundation/UserActivity.h"
#include "Platform/UI/NavigationController.h"

#include <algorithm>

namespace {

// The root view: every hit test goes through the screen, so the current
// mode's full-screen view and the mode bar's background never swallow
// touches meant for the preview and the tool bar behind them.
class MyView : public pf::View {
public:
    using pf::View::View;
    std::string className() const override { return "DXScanMainCameraRootView"; }
    // Weak because the screen owns this view as its root; a strong pointer back would keep both
    // alive forever.
    std::weak_ptr<DXScanMainCameraViewController> delegate;
    pf::View* hitTest(pf::Point p) override {
        auto d = delegate.lock();
        // A hidden or disabled root, a point outside it, or a screen that has gone gives null, so
        // the touch finds nothing here.
        if (!d || isHidden() || !isUserInteractionEnabled() || !pointInside(p)) return nullptr;
        return d->hitTestRoot(*this, p);
    }
};

std::string L(const char* key) { return UIViewLocalize::localized(key); }

}  // namespace

DXScanMainCameraViewController::DXScanMainCameraViewController() = default;
DXScanMainCameraViewController::~DXScanMainCameraViewController() = default;

// Needs the screen to be held by a shared_ptr already, so neither this nor anything that uses it,
// such as modeManager(), can run from the constructor.
std::shared_ptr<DXScanMainCameraViewController> DXScanMainCameraViewController::self() {
    return std::static_pointer_cast<DXScanMainCameraViewController>(shared_from_this());
}

DXScanMainCameraViewController::PreviewOpener& DXScanMainCameraViewController::previewOpener() {
    static PreviewOpener opener;
    return opener;
}

// Returns a copy of the pointer taken under the lock and never creates a document; imageFolder()
// is the call that does. Null means nothing has been stored or set yet.
DXImageFolderAggPtr DXScanMainCameraViewController::model() const {
    std::lock_guard<std::mutex> guard(modelMutex_);
    return model_;
}

// A document handed in from outside is never owned, so cancelling removes pages from it but does
// not delete it. The start index is not touched here; updateInitialCount() takes it from the new
// document.
void DXScanMainCameraViewController::setModel(DXImageFolderAggPtr model) {
    std::lock_guard<std::mutex> guard(modelMutex_);
    model_ = std::move(model);
    ownsModel_ = false;
}

// ---- Layout ----------------------------------------------------------------------------

DXScanLayoutInfo DXScanMainCameraViewController::calculateLayoutInfo() {
    // Room of 98 gives a bottom height of 64, with the side layout on a pad only; 118 also gives
    // 64, without it. From 119 on the height grows with the room: 119 - 44 = 75.
    double available = availableBottomRoom();
    if (available < 99) return {pf::Device::current().isPad, 64, available};
    if (available < 119) return {false, 64, available};
    return {false, available - 44, available};
}

double DXScanMainCameraViewController::modeScrollViewHeight() {
    // Worked out once and then kept, so the bar and the insets use the same number. Spare height
    // 118 leaves 83 and gives 35; 119 leaves 84 and gives 44, the same 44 that calculateLayoutInfo
    // subtracts, so the two heights fill the room exactly.
    if (!modeScrollViewHeight_) modeScrollViewHeight_ = layoutInfo().bottomSpareHeight - 35 < 84 ? 35 : 44;
    return *modeScrollViewHeight_;
}

pf::EdgeInsets DXScanMainCameraViewController::modeToolInsets() {
    // In the full layout the tools take a strip at the side, so nothing is reserved at the bottom;
    // otherwise the bottom tools and the mode bar are stacked there.
    if (layoutInfo().isFull) return {0, 0, 0, sideToolWidth};
    return {0, 0, layoutInfo().bottomHeight + modeScrollViewHeight(), 0};
}

// Built on first use with the heights of that moment, starting in batch mode. Code that must not
// build the bar as a side effect tests the member operateToolView_ instead.
const std::shared_ptr<DXScanOperationView>& DXScanMainCameraViewController::operateToolView() {
    if (!operateToolView_)
        operateToolView_ = DXScanOperationView::makeWithIsFullScreen(isPreviewFullScreen(), long(DXScanMode::batch),
                                                                     modeScrollViewHeight(), bottomHeight());
    return operateToolView_;
}

const std::shared_ptr<DXScanModeManager>& DXScanMainCameraViewController::modeManager() {
    if (!modeManager_) {
        modeManager_ = std::make_shared<DXScanModeManager>();
        modeManager_->changeDelegate = std::static_pointer_cast<DXScanModeChangedDelegate>(self());
        modeManager_->modeDelegate = std::static_pointer_cast<DXScanCameraModeViewDelegate>(self());
    }
    return modeManager_;
}

// The mode bar decides which mode is current; before it exists the answer is batch. Callers such
// as updateInitialCount() use the result unchecked, so the manager must have a controller for
// every mode the bar can report.
std::shared_ptr<DXScanBasicModeViewController> DXScanMainCameraViewController::currentModeController() {
    long m = operateToolView_ ? operateToolView_->currentMode() : long(DXScanMode::batch);
    return modeManager()->viewControllerWithMode(m);
}

// Stores the mode for the frame and photo paths, which copy this pointer under the lock rather
// than ask the views through currentModeController().
void DXScanMainCameraViewController::setCurrentModeController(const std::shared_ptr<DXScanBasicModeViewController>& vc) {
    std::lock_guard<std::mutex> guard(currentModeMutex_);
    currentMode_ = vc;
}

void DXScanMainCameraViewController::setupOperationView() {
    DXScanBasicCameraViewController::setupOperationView();
    auto bar = operateToolView();
    auto root = view();
    root->addSubview(bar);
    if (isPreviewFullScreen()) {
        auto op = operationView();
        bar->constrain(pf::LayoutAttribute::Top, op, pf::LayoutAttribute::Top);
        bar->constrain(pf::LayoutAttribute::Bottom, op, pf::LayoutAttribute::Bottom);
        bar->constrain(pf::LayoutAttribute::Leading, op, pf::LayoutAttribute::Leading);
        bar->constrain(pf::LayoutAttribute::Trailing, op, pf::LayoutAttribute::Trailing);
    } else {
        bar->constrain(pf::LayoutAttribute::Height, modeScrollViewHeight());
        bar->constrain(pf::LayoutAttribute::Leading, root, pf::LayoutAttribute::Leading);
        bar->constrain(pf::LayoutAttribute::Trailing, root, pf::LayoutAttribute::Trailing);
        // The bar's top sits above the root's bottom by the safe area plus both tool heights. With
        // a safe area of 34, tools of 75 and a bar of 44 that is 153, so below the bar the 75 for
        // the tools and the safe area stay free.
        bar->constrain(pf::LayoutAttribute::Top, root, pf::LayoutAttribute::Bottom,
                       -(DXUIDesign::safeAeraInsets().bottom + modeToolInsets().bottom));
    }
}

// Walks the subviews from front to back. A hit on the mode view or the bar itself is skipped and
// the search goes on behind it, while a hit on one of their children counts. It must not call the
// root's own hitTest, which leads back here and would never end.
pf::View* DXScanMainCameraViewController::hitTestRoot(pf::View& root, pf::Point point) {
    pf::View* modeView = nullptr;
    // The loaded check keeps a mere touch from loading the mode's view.
    if (auto c = currentModeController(); c && c->isViewLoaded()) modeView = c->view().get();
    const auto subviews = root.subviews();
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) {
        pf::View& s = **it;
        pf::View* hit = s.hitTest(s.convertPointFrom(point, &root));
        if (hit && hit != modeView && hit != operateToolView_.get()) return hit;
    }
    return &root;
}

// ---- Lifecycle -------------------------------------------------------------------------

void DXScanMainCameraViewController::loadView() {
    auto root = pf::makeView<MyView>(pf::Screen::main().bounds());
    // The delegate has to be set, since a root view without one refuses every touch.
    root->delegate = self();
    setView(root);
}

void DXScanMainCameraViewController::viewDidLoad() {
    DXScanBasicCameraViewController::viewDidLoad();
    updateInitialCount();
    auto& manager = modeManager();
    manager->gestureHost = view();
    manager->setupWithOperateView(operateToolView());
    long m = operateToolView_ ? operateToolView_->currentMode() : long(DXScanMode::batch);
    // Called by hand for the starting mode, so that its view is in place even if the manager
    // announced no change. A second call for the same mode does not insert the view again.
    dxScanModeDidChangedToMode(m, manager->viewControllerWithMode(m));
    offerShortcutActivity();
    DXRateModuleApi::shared().updateWithOperation(kRateOperation);
}

void DXScanMainCameraViewController::offerShortcutActivity() {
    auto activity = std::make_shared<pf::UserActivity>(kUserActivityType);
    activity->eligibleForSearch = true;
    // Suggestions by the voice assistant exist from system version 12 on.
    if (pf::systemMajorVersion() >= 12) {
        activity->eligibleForPrediction = true;
        activity->suggestedInvocationPhrase = L("Scan and save into your phone");
    }
    for (const char* key : {"siri_kw_scan_1", "siri_kw_scan_2", "siri_kw_scan_3", "siri_kw_scan_4", "siri_kw_scan_5"})
        activity->keywords.insert(L(key));
    activity->title = L("Is there any paper to scan?");
    // Held by the screen before it becomes current, because the local pointer ends with this
    // function.
    userActivity = activity;
    activity->becomeCurrent();
}

void DXScanMainCameraViewController::viewDidAppear(bool animated) {
    DXScanBasicCameraViewController::viewDidAppear(animated);
    if (importOnceAfterAppeared) {
        // Cleared before the import starts, so that a later appearance, for instance after the
        // album closes, does not open the album again.
        importOnceAfterAppeared = false;
        currentModeController()->importFromAlbumOnAppear();
    }
}

void DXScanMainCameraViewController::updateInitialCount() {
    auto m = model();
    // Pages from this index on belong to the current scan: a document with 3 pages gives 3, so the
    // first new page has index 3. No document counts as 0, and none is created just to count.
    pageStartIndex_ = m ? long(m->pageCount()) : 0;
    auto c = currentModeController();
    c->refreshViewDisplay();
    c->resetCurrentStatus();
}

void DXScanMainCameraViewController::dxScanModeDidChangedToMode(long,
                                                                const std::shared_ptr<DXScanBasicModeViewController>& vc) {
    if (!vc) return;
    // Stored first, so that frames arriving from now on already go to the new mode.
    setCurrentModeController(vc);
    auto modeView = vc->view();
    // A mode's view stays in the root once inserted, so coming back to the mode adds neither the
    // view nor its constraints twice. It goes below the bar to keep the bar's buttons reachable.
    if (!modeView->superview()) {
        auto root = view();
        root->insertSubviewBelow(modeView, operateToolView().get());
        modeView->constrain(pf::LayoutAttribute::Top, root, pf::LayoutAttribute::Top);
        modeView->constrain(pf::LayoutAttribute::Bottom, root, pf::LayoutAttribute::Bottom);
        modeView->constrain(pf::LayoutAttribute::Leading, root, pf::LayoutAttribute::Leading);
        modeView->constrain(pf::LayoutAttribute::Trailing, root, pf::LayoutAttribute::Trailing);
    }
    currentModeController()->refreshViewDisplay();
    resetCustomCropArea();
}

void DXScanMainCameraViewController::onOperationUserInterationEnableUpdate() {
    DXScanBasicCameraViewController::onOperationUserInterationEnableUpdate();
    bool on = operationUserInteractionEnable;
    // While the screen is locked to one mode, switching stays off: turning interaction back on
    // must not release the bar or the swipe that setCurrentModeOnly() disabled.
    if (!isCurrentModeOnly_) {
        modeManager()->isUserInteractionEnabled = on;
        operateToolView()->setUserInteractionEnabled(on);
        modeManager()->panGesture()->setEnabled(on);
    }
    auto c = currentModeController();
    c->userInteractionEnable = on;
    if (c->isViewLoaded()) c->view()->setUserInteractionEnabled(on);
}

void DXScanMainCameraViewController::setCurrentModeOnly(bool only) {
    isCurrentModeOnly_ = only;
    // Read before the bar changes its display, so that the mode it is told to show alone is the
    // one in use now.
    long m = currentMode();
    modeManager()->isUserInteractionEnabled = !only;
    modeManager()->panGesture()->setEnabled(!only);
    if (operateToolView_) {
        operateToolView_->setUserInteractionEnabled(!only);
        if (only) operateToolView_->showOnlyModeWithMode(m);
        else operateToolView_->resetAllModeDisplay();
    }
}

long DXScanMainCameraViewController::currentMode() { return currentModeController()->mode(); }

// ---- Frames, status and capture events ----------------------------------------------------

void DXScanMainCameraViewController::onCameraDidReceiveWithSampleBuffer(const pf::SampleBufferPtr& sampleBuffer,
                                                                         long orientation) {
    std::shared_ptr<DXScanBasicModeViewController> mode;
    {
        // Only the copy is made under the lock. The mode handles the frame after it is released,
        // so slow work there does not hold up a mode switch.
        std::lock_guard<std::mutex> guard(currentModeMutex_);
        mode = currentMode_;
    }
    // A mode that takes frames itself replaces base detection entirely: even an empty buffer ends
    // here and is not passed on to the base.
    if (mode && mode->handlesSampleBuffer()) {
        if (sampleBuffer) mode->onReceiveSampleBuffer(sampleBuffer);
        return;
    }
    DXScanBasicCameraViewController::onCameraDidReceiveWithSampleBuffer(sampleBuffer, orientation);
}

void DXScanMainCameraViewController::scanController(DXScanDetectViewController& controller, long status,
                                                    QuadrilateralPtr quad) {
    // A detection result that arrives while the mode handles its own frames is dropped, so the
    // base does not act on it.
    if (currentModeController()->handlesSampleBuffer()) return;
    DXScanBasicCameraViewController::scanController(controller, status, std::move(quad));
}

void DXScanMainCameraViewController::updateCaptureStateWithIsHold(bool isHold, unsigned long captureState,
                                                                  long detectStatus, const QuadrilateralPtr& quad) {
    currentModeController()->updateCaptureStateWithIsHold(isHold, captureState, detectStatus, quad);
}

void DXScanMainCameraViewController::onScanWillCaptureImageWithIsAuto(bool isAuto) {
    std::string flash;
    switch (toolView()->getCurrentFlashMode()) {
        case 0: flash = "no"; break;
        case 1: flash = "yes"; break;
        case 2: flash = "auto"; break;
        default: flash = "unknown"; break;
    }
    // Sent before the mode hears of the capture, so the event records the detection and capture
    // state as it was before the mode reacted.
    DXStatisticTool::trackEvent("dx_1_1_scan_succ", pf::Dictionary{
        {"is_auto", pf::Value(std::string(isAuto ? "YES" : "NO"))},
        {"is_recog", pf::Value(std::string(scanDetector()->isDetectEmpty() ? "NO" : "YES"))},
        {"is_capt", pf::Value(std::string(isCapturing() ? "YES" : "NO"))},
        {"flash", pf::Value(flash)},
    });
    currentModeController()->onScanWillCaptureWithIsAuto(isAuto);
}

void DXScanMainCameraViewController::processCaptureImage(const pf::ImagePtr& image, DXScanProcessStep process,
                                                         DXScanBoolCompletion completion) {
    std::weak_ptr<DXScanMainCameraViewController> weak = self();
    // On failure the mode's display is refreshed before the caller hears of it. The caller's
    // completion runs even if the screen has gone by then.
    DXScanBasicCameraViewController::processCaptureImage(image, std::move(process), [weak, completion](bool ok) {
        if (!ok)
            if (auto me = weak.lock()) me->currentModeController()->refreshViewDisplay();
        if (completion) completion(ok);
    });
}

void DXScanMainCameraViewController::resetCustomCropArea() {
    // Tests the member, not modeManager(), so a reset that comes before the manager exists does
    // nothing instead of building it.
    if (modeManager_) currentModeController()->resetCustomCropArea();
}

void DXScanMainCameraViewController::resumeDetect() {
    DXScanBasicCameraViewController::resumeDetect();
    if (enableDetect()) DXStatisticTool::trackEvent("dx_1_1_scanauto_start");
}

void DXScanMainCameraViewController::importsWithCompletion(DXScanImageCompletion completion) {
    DXStatisticTool::trackEvent("dx_1_2_import_click");
    DXScanBasicCameraViewController::importsWithCompletion(std::move(completion));
}

// ---- Photos to pages -------------------------------------------------------------------

DXImageFolderAggPtr DXScanMainCameraViewController::imageFolder() {
    // Held through the creation, so two photos arriving together share one document instead of
    // making two. The mutex is not recursive, so the library must not call back into model() from
    // here.
    std::lock_guard<std::mutex> guard(modelMutex_);
    if (!model_) {
        auto& library = DXImageFolderArrayAgg::shared();
        model_ = virtualModel ? library.createTempFolderWithSource(virtualModel->name()) : library.createTempFolder();
        // Marks the document as made by this scan, which lets clearModeWithCompletion() delete it
        // whole.
        ownsModel_ = true;
    }
    return model_;
}

// Builds the step that turns one photo and its quad into a page. It holds the screen and the mode
// weakly, and reports to the mode that was current when the photo arrived, even if the user
// switches while the page is being stored.
DXScanProcessStep DXScanMainCameraViewController::pageStep(bool isImport) {
    std::weak_ptr<DXScanMainCameraViewController> weak = self();
    return [weak, isImport](const pf::ImagePtr& image, const QuadrilateralPtr& quad, std::function<void(bool)> next) {
        auto me = weak.lock();
        // A missing image or quad answers false; if the screen itself is gone, next is not called
        // at all.
        if (!me || !image || !quad) {
            if (me && next) next(false);
            return;
        }
        std::shared_ptr<DXScanBasicModeViewController> mode;
        {
            std::lock_guard<std::mutex> guard(me->currentModeMutex_);
            mode = me->currentMode_;
        }
        std::weak_ptr<DXScanBasicModeViewController> weakMode = mode;
        // Queued before the store, so the mode hears of the photo first and of the appended page
        // later.
        pf::DispatchQueue::main()->async([weakMode, image, quad, isImport] {
            if (auto m = weakMode.lock()) m->onCaptureProcessedWithImage(image, quad, isImport);
        });
        auto record = std::make_shared<DXImageFolderImageInfoObj>();
        record->updateCornerInfoWithQuadrilateral(*quad);
        record->setFilterType(loadDefaultFilterType());
        record->setStyle(DXImageFolderImageInfoStyle::normal);
        auto document = me->imageFolder();
        // Gives up the strong reference early. The queued work holds the document itself, so the
        // page is still stored if the screen closes meanwhile.
        me.reset();
        pf::DispatchQueue::main()->async([weak, weakMode, document, image, quad, record, isImport, next] {
            document->addWithOriginalImage(image, nullptr, record, [weak, weakMode, image, quad, isImport, next](bool stored) {
                // Goes back to the main queue, whatever thread the document answers on, because
                // the mode and the message touch the interface. The mode is told before next runs,
                // so it already knows the page when the flow continues.
                pf::DispatchQueue::main()->async([weak, weakMode, image, quad, isImport, next, stored] {
                    auto me = weak.lock();
                    if (!me) return;  // the screen is gone: the result is dropped
                    if (stored) {
                        if (auto m = weakMode.lock()) m->onPageAppendedWithImage(image, quad, isImport);
                    } else {
                        dxt_infoMessage(*me, L(kInsufficientCapacity));
                    }
                    if (next) next(stored);
                });
            });
        });
    };
}

void DXScanMainCameraViewController::captureToModelWithIsAuto(bool isAuto, DXScanBoolCompletion completion) {
    // The wrapper gives the base a completion that can be called even when the caller passed none.
    captureFromCameraWithIsAuto(isAuto, pageStep(false), [completion](bool ok) {
        if (completion) completion(ok);
    });
}

void DXScanMainCameraViewController::importsToModelWithLimited(long limit, DXScanBoolCompletion completion) {
    importFromAlbumWithLimited(limit, pageStep(true), [completion](bool ok) {
        if (completion) completion(ok);
    });
}

void DXScanMainCameraViewController::appendWithImage(const pf::ImagePtr& image, const pf::ImagePtr& wrapImage,
                                                     const DXImageFolderImageInfoObjPtr& info,
                                                     DXScanBoolCompletion completion) {
    auto document = imageFolder();
    pf::ImagePtr page;
    if (wrapImage) {
        // The block writes to a local by reference and page is read right after, so this relies on
        // the filter answering before the call returns. Without a record, filter type 0 is used.
        DXImageFolderEffectMaker::shared().filterWithImage(wrapImage, info ? long(info->filterType()) : 0,
                                                           [&page](const pf::ImagePtr& image) { page = image; });
        // The effect maker answers an image without a bitmap when it cannot
        // filter; that empty page image is stored with the record.
    }
    // Unlike pageStep(), this path tells no mode about the page, and its completion still runs if
    // the screen has gone.
    pf::DispatchQueue::main()->async([document, image, page, info, completion] {
        document->addWithOriginalImage(image, page, info, [completion](bool ok) {
            if (completion) completion(ok);
        });
    });
}

// ---- Hand-offs -------------------------------------------------------------------------

void DXScanMainCameraViewController::openNextPageWithIsImport(bool isImport) {
    long m = operateToolView_ ? operateToolView_->currentMode() : long(DXScanMode::batch);
    auto document = model();
    // Counts only this scan's pages: 5 in the document with a start index of 3 gives 2. The crop
    // screen gets the same start index.
    long n = (document ? long(document->pageCount()) : 0) - pageStartIndex_;
    currentModeController()->onScanSuccessWithIsImport(isImport, n);
    if (!document) return;
    auto crop = std::make_shared<DXScanCropViewController>(document, pageStartIndex_, m, isImport);
    crop->delegate = std::static_pointer_cast<DXScanCropViewControllerDelegate>(self());
    if (auto* nav = navigationController()) nav->pushViewController(crop, true);
}

void DXScanMainCameraViewController::onScanFlowFinished() {
    auto document = model();
    if (!document) return;
    if (pageStartIndex_ == 0 && document->pageCount() > 0) {
        // The draft flag is cleared before the info is written, so the saved record no longer says
        // draft; only then does the document move into the library. A document that already had
        // pages when the scan began skips all this.
        document->setIsDraft(false);
        document->saveModifiedInfo();
        DXImageFolderArrayAgg::shared().saveTempFolderWithModel(document);
        pf::consoleLine("scan: saved the document \"" + document->name() + "\" with " +
                        std::to_string(document->pageCount()) + " page(s) in " + document->folderPath());
    }
    {
        std::lock_guard<std::mutex> guard(modelMutex_);
        ownsModel_ = false;  // it is a library document now
    }
    previewVC = nullptr;
    // Moves the start index past the pages just kept: after 4 saved pages it is 4, so a later
    // cancel removes only pages added after them.
    updateInitialCount();
}

void DXScanMainCameraViewController::openPreviewPageWithIsImport(bool) {
    auto document = model();
    if (!document) return;
    previewVC = nullptr;
    // The preview opens on the last page: 4 pages give index 3, an empty document gives -1.
    long index = long(document->pageCount()) - 1;
    if (auto& opener = previewOpener()) {
        opener(*this, document, index);
        return;
    }
    auto preview = std::make_shared<AppStandInViewController>("DXPreviewController", document->name(), document->name());
    if (auto* nav = navigationController()) nav->pushViewController(preview, true);
}

void DXScanMainCameraViewController::exitScanPage() {
    DXStatisticTool::trackEvent("dx_1_1_scan_cancel");
    // With a preview to return to, leaving goes there and no page is removed; otherwise this
    // scan's pages are discarded before the screen is dismissed.
    if (previewVC) {
        pauseDetect();
        if (auto* nav = navigationController()) nav->pushViewController(previewVC, true);
        return;
    }
    std::weak_ptr<DXScanMainCameraViewController> weak = self();
    clearModeWithCompletion([weak] {
        auto me = weak.lock();
        if (!me) return;
        if (auto* nav = me->navigationController()) nav->dismissViewController(true);
        else me->dismissViewController(true);
    });
}

// Removes what this scan added and then calls the completion before returning. With a start index
// of 3 and 5 pages, the range is 2 pages from index 3.
void DXScanMainCameraViewController::clearModeWithCompletion(std::function<void()> completion) {
    auto document = model();
    long start = pageStartIndex_;
    if (start == 0) {
        // Only a document this scan made is deleted whole; one that existed
        // before (empty when the scan began) keeps everything but this scan's
        // pages.
        if (document && ownsModel_) {
            DXImageFolderArrayAgg::shared().deleteWithModel(document);
            // Locked only after the library has deleted the document, and released at the end of
            // this branch, so the refresh below can read the model without blocking.
            std::lock_guard<std::mutex> guard(modelMutex_);
            model_ = nullptr;
            ownsModel_ = false;
        } else if (document && document->pageCount() > 0) {
            document->removeImagesWithRange(0, long(document->pageCount()));
        }
        previewVC = nullptr;
    } else if (document) {
        long c = long(document->pageCount());
        if (c > start) document->removeImagesWithRange(start, c - start);
    }
    currentModeController()->refreshViewDisplay();
    if (completion) completion();
}

void DXScanMainCameraViewController::onCropEditFinish(DXScanCropViewController&) {
    if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
    currentModeController()->refreshViewDisplay();
    // Finishing the crop pauses detection, while onCropEditClose() returns to the camera without
    // changing it.
    pauseDetect();
}

void DXScanMainCameraViewController::onCropEditClose(DXScanCropViewController&) {
    if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
    currentModeController()->refreshViewDisplay();
}

void DXScanMainCameraViewController::onCropEditCancel(DXScanCropViewController&) {
    // Nothing is popped here, unlike in the other two endings; only the mode's display and status
    // are reset.
    auto c = currentModeController();
    c->refreshViewDisplay();
    c->resetCurrentStatus();
}

void DXScanMainCameraViewController::onCropEditUpdateModel() {
    auto document = model();
    long count = document ? long(document->pageCount()) : 0;
    // Acts only when none of this scan's pages are left. With a start index of 3, a count of 4
    // changes nothing, and a count of 3 puts the mode back to its starting state.
    if (count != pageStartIndex_) return;
    auto c = currentModeController();
    c->refreshViewDisplay();
    c->resetCurrentStatus();
}
