/*
 * Provides simple working screens and services: a titled page with a way out, a share sheet, a
 * fixed list of export formats and a pop-up. The page builds its views when loaded, while the
 * pop-up builds them in its constructor and has them filled by show. Results travel back through
 * callbacks: a weakly held delegate for the share sheet, a stored function for the pop-up. The
 * sheet counter and the applied format are shared by the whole process.
 */
#include "Modules/Home/Neighbours/DXHomeNeighbourScreens.h"

#include "Cellarbase/Sources/DevKit/Language/DXLanguageTool.h"
#include "Cellarbase/Sources/DevKit/Log/Log.h"
#include "Model/DXImageFolderArrayAgg.h"
#include "Platform/Foundation/Dispatch.h"
#include "Platform/Graphics/Image.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/SystemSheets.h"

#include <atomic>

namespace {
// Counts calls to showSheet, including those that return early because there is no presenting
// controller.
std::atomic<int> gSheets{0};
// Empty until the first applyFormatSetting; each later call replaces the value, and nothing here
// clears it.
std::optional<DXExportFormatSetting> gAppliedFormat;
}  // namespace

// The title is a language key and is translated here, whereas detail is kept exactly as given, so
// a caller who wants it translated must do that first.
DXPlainNeighbourScreen::DXPlainNeighbourScreen(std::string className, std::string title, std::string detail)
    : className_(std::move(className)), detail_(std::move(detail)) {
    setTitle(DXLanguageTool::localeWithKey(title));
}

void DXPlainNeighbourScreen::viewDidLoad() {
    auto root = view();
    root->setBackgroundColor(pf::Color::namedOr("fill_neutrals_f", pf::Color::white()));
    auto label = std::make_shared<pf::Label>();
    // Without a detail the already translated title fills the page, so the label is blank only if
    // both are.
    label->setText(detail_.empty() ? title() : detail_);
    label->setNumberOfLines(0);
    label->setTextAlignment(pf::TextAlignment::Center);
    root->addSubview(label);
    // The inset of 80 keeps the text below the Close button, which runs from 16 to 56.
    label->pinEdges(root, {80, 16, 80, 16});
    auto close = std::make_shared<pf::Button>(pf::ButtonType::System);
    close->setTitle(DXLanguageTool::localeWithKey("Close"));
    close->setAccessibilityIdentifier("neighbour.close");
    // The controller owns the view, which owns the button and its handler; a strong capture would
    // close that loop and keep the screen alive for good.
    std::weak_ptr<pf::ViewController> weak = weak_from_this();
    close->addTarget([weak](pf::Control&, pf::ControlEvents) {
        auto self = weak.lock();
        if (!self) return;
        auto* nav = self->navigationController();
        // With two or more controllers on the stack the screen was pushed, so one is popped. As
        // the only one on the stack, or with no navigation controller, it is dismissed instead.
        if (nav && nav->viewControllers().size() > 1) nav->popViewControllerAnimated(true);
        else self->dismissViewController(true);
    }, pf::ControlEventTouchUpInside);
    root->addSubview(close);
    close->constrain(pf::LayoutAttribute::Top, root, pf::LayoutAttribute::Top, 16);
    close->constrain(pf::LayoutAttribute::Left, root, pf::LayoutAttribute::Left, 16);
    close->constrain(pf::LayoutAttribute::Width, 80);
    close->constrain(pf::LayoutAttribute::Height, 40);
}

void DXShareDocumentViewController::showSheet(const pf::ViewControllerPtr& from,
                                              const std::vector<DXImageFolderAggPtr>& documents,
                                              const std::string& type, const std::string& formatName,
                                              const std::string&, const std::weak_ptr<DXShareDocumentViewDelegate>& delegate) {
    // These fields and the counter are updated before the presenter is checked, so they change
    // even when no sheet appears. Only the exact string "jpg" selects the JPG prefix: "jpg" with
    // "Original" gives "JPG Original", and anything else gives "PDF ".
    shareType = type;
    shareFormat = (type == "jpg" ? "JPG " : "PDF ") + formatName;
    ++gSheets;
    if (!from) return;
    std::vector<pf::ActivityItem> items;
    // Pages are added document by document in page order. A page without a composed image path is
    // skipped, so documents of 3 and 2 pages with one path absent yield 4 items. Entries must not
    // be null, as each is dereferenced.
    for (const auto& d : documents)
        for (std::size_t i = 0; i < d->pageCount(); ++i)
            if (auto path = d->composedImagePath(long(i))) items.push_back(pf::URL::fileURL(*path));
    auto sheet = std::make_shared<pf::ActivityViewController>(std::move(items));
    // The weak capture lets the delegate go away while the sheet is open. When it is still there,
    // the click is reported before the result, and both calls are made even if completed is false.
    sheet->completionWithItemsHandler = [delegate](std::optional<std::string>, bool completed) {
        if (auto d = delegate.lock()) {
            d->onShareViewClick();
            d->onShareOperationFinishedWithResult(completed);
        }
    };
    from->presentViewController(sheet, true);
}

int DXShareDocumentViewController::sheetsShown() { return gSheets.load(); }

// Order matters: selectedFormatSetting returns the first entry, so moving another one to the front
// changes the default.
std::vector<DXExportFormatSetting> DXExportFormatSettingsVal::formatSettings() {
    return {{DXExportFormatSetting::Type::pdf, "A4"},
            {DXExportFormatSetting::Type::pdf, "Letter"},
            {DXExportFormatSetting::Type::jpg, "Original"}};
}

// Taking the front needs a list that is not empty, which the fixed list above guarantees. The
// argument has no effect on the answer.
DXExportFormatSetting DXExportFormatSettingsVal::selectedFormatSetting(bool) { return formatSettings().front(); }

void DXShareDocumentManager::applyFormatSetting(const DXExportFormatSetting& format) { gAppliedFormat = format; }

std::optional<DXExportFormatSetting> DXShareDocumentManager::appliedFormat() { return gAppliedFormat; }

DXActivityEasyImageAlertView::DXActivityEasyImageAlertView() {
    setBackgroundColor(pf::Color::white(0, 0.45));
    auto card = std::make_shared<pf::View>(pf::Rect{0, 0, 300, 220});
    card->setBackgroundColor(pf::Color::namedOr("fill_neutrals_f", pf::Color::white()));
    card->setCornerRadius(16);
    // show finds the card again by this tag, so the two numbers must stay equal.
    card->setTag(1);
    titleLabel = std::make_shared<pf::Label>(pf::Rect{16, 60, 268, 28});
    titleLabel->setFont(pf::Font::systemFont(18, pf::FontWeight::Semibold));
    titleLabel->setTextAlignment(pf::TextAlignment::Center);
    subtitleLabel = std::make_shared<pf::Label>(pf::Rect{16, 92, 268, 40});
    subtitleLabel->setNumberOfLines(2);
    subtitleLabel->setTextAlignment(pf::TextAlignment::Center);
    // The side margins of 40 center the button in the 300 wide card (40 + 220 + 40), and the
    // corner radius of 22, half its height, gives it round ends.
    createButton = std::make_shared<pf::Button>(pf::ButtonType::Custom, pf::Rect{40, 150, 220, 44});
    createButton->setBackgroundColor(pf::Color::namedOr("fill_primary", pf::Color::blue()));
    createButton->setTitleColor(pf::Color::white());
    createButton->setCornerRadius(22);
    createButton->setAccessibilityIdentifier("activity.create");
    closeButton = std::make_shared<pf::Button>(pf::ButtonType::Custom, pf::Rect{256, 4, 40, 40});
    closeButton->setImage(pf::Image::named("basic_close"));
    closeButton->setAccessibilityIdentifier("activity.close");
    // Capturing this rather than a shared pointer avoids a cycle, since the view owns the button
    // that owns the handler. The callback runs first, while the pop-up is still on its host, and
    // may be unset.
    createButton->addTarget([this](pf::Control&, pf::ControlEvents) {
        // The host may hold the last reference, so removal could destroy the view and this handler
        // while it is still running; keep delays that until the end.
        auto keep = shared_from_this();
        if (createButtonEvent) createButtonEvent();
        removeFromSuperview();
    }, pf::ControlEventTouchUpInside);
    closeButton->addTarget([this](pf::Control&, pf::ControlEvents) {
        auto keep = shared_from_this();
        removeFromSuperview();
    }, pf::ControlEventTouchUpInside);
    for (const pf::ViewPtr& v : std::initializer_list<pf::ViewPtr>{titleLabel, subtitleLabel, createButton, closeButton})
        card->addSubview(v);
    addSubview(card);
}

// The pop-up must already be owned by a shared pointer, because the host is given
// shared_from_this. Without a host nothing changes, not even the texts.
void DXActivityEasyImageAlertView::show(const pf::ViewPtr& host, const std::optional<pf::URL>& url,
                                        const std::string& title, const std::string& subtitle,
                                        const std::string& buttonTitle) {
    if (!host) return;
    imageUrl = url;  // the banner is loaded by the full pop-up; the placeholder stays here
    titleLabel->setText(title);
    subtitleLabel->setText(subtitle);
    createButton->setTitle(buttonTitle);
    host->addSubview(shared_from_this());
    pinEdges(host);
    // The frame is also set directly, so the pop-up has the host's size at once. On a 400 by 800
    // host the card is centered at (200, 400) and its left edge lies at 50.
    setFrame(host->bounds());
    if (auto* card = viewWithTag(1)) card->setCenter({host->bounds().midX(), host->bounds().midY()});
}

void DXChallengeHelper::updateChallengeFiles(bool, std::optional<long>, std::function<void(bool)> completion) {
    (void)completion;  // without a saved account nothing is reported
}

