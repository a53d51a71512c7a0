/*
 * Shows one decoded text and offers actions on it. The static show sets shareText before the
 * screen appears, viewDidLoad builds the views from it once, and the click handlers read the same
 * string later. Copying takes any text, while open and share first pass it through webLink and do
 * nothing when that returns none.
 */
#include "Modules/Scan/ScanMode/QRCodeMode/DXScanQRCodeResultViewController.h"

#include "AppFrame/Statistic/DXStatisticTool.h"
#include "Cellarbase/Sources/DevKit/NibLocalization/UIViewLocalize.h"
#include "Cellarbase/Sources/DevKit/Toast/DXToast2.h"
#include "Cellarbase/Sources/DevKit/UIDesign/DXUIDesign.h"
#include "Modules/Scan/ScanMode/QRCodeMode/DXScanQRCodeReader.h"
#include "Platform/Foundation/Dispatch.h"
#include "Platform/Foundation/URL.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/GestureRecognizer.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/SystemSheets.h"

namespace {

// Open and share take only web links: a decoded code is outside input, and
// other schemes would hand it to whatever app claims them.
std::optional<pf::URL> webLink(const std::string& text) {
    // The scheme must be http or https and a host must be present, so a plain word, a mailto text
    // or an http text without a host gives nothing.
    auto url = pf::URL::parse(text);
    if (!url || (url->scheme() != "http" && url->scheme() != "https") || url->host().empty()) return std::nullopt;
    return url;
}

constexpr double kPushSeconds = 0.35;

}  // namespace

// The completion is optional in both branches. The caller uses it to clear what lies beneath, so
// it should not run before this screen covers the presenter.
std::shared_ptr<DXScanQRCodeResultViewController> DXScanQRCodeResultViewController::show(
    const std::string& text, std::function<void()> completion, pf::ViewController& presenter) {
    auto screen = std::make_shared<DXScanQRCodeResultViewController>();
    // This must be set before the view loads, because viewDidLoad reads it once for the code and
    // the label; a later change would reach only the click handlers.
    screen->shareText = text;
    if (auto* nav = presenter.navigationController()) {
        nav->pushViewController(screen, true);
        // The push animation's length; the completion runs once after it.
        if (completion) pf::DispatchQueue::main()->asyncAfter(kPushSeconds, completion);
    } else {
        screen->setModalPresentationStyle(pf::ModalPresentationStyle::FullScreen);
        presenter.presentViewController(screen, true, completion);
    }
    return screen;
}

// The layout is a chain downwards from the safe area. With a top inset of 47 the code starts at
// 111 and ends at 351, the text box spans 375 to 455, and the two buttons start at 479.
void DXScanQRCodeResultViewController::viewDidLoad() {
    auto root = view();
    root->setBackgroundColor(pf::Color::namedOr("style_neutrals_0", pf::Color::white()));
    double top = DXUIDesign::safeAeraInsets().top;
    std::weak_ptr<DXScanQRCodeResultViewController> weak =
        std::static_pointer_cast<DXScanQRCodeResultViewController>(shared_from_this());
    // Builds a button wired to a member function. The handler stores a weak pointer because the
    // screen owns the button, and a strong one would keep both alive. The reference to root is
    // used only during this call, not by the handler.
    auto button = [&](const char* title, const char* id, void (DXScanQRCodeResultViewController::*action)()) {
        auto b = pf::makeView<pf::Button>(pf::ButtonType::System);
        b->setTitle(UIViewLocalize::localized(title));
        b->setAccessibilityIdentifier(id);
        b->addTarget(weak, [weak, action](pf::Control&, pf::ControlEvents) {
            if (auto me = weak.lock()) ((*me).*action)();
        }, pf::ControlEventTouchUpInside);
        root->addSubview(b);
        return b;
    };
    closeButton_ = button("Close", "qrcode.close", &DXScanQRCodeResultViewController::onCloseClick);
    closeButton_->constrain(pf::LayoutAttribute::Top, root, pf::LayoutAttribute::Top, top);
    closeButton_->constrain(pf::LayoutAttribute::Leading, root, pf::LayoutAttribute::Leading, 16);

    imageView_ = pf::makeView<pf::ImageView>();
    imageView_->setContentMode(pf::ContentMode::ScaleAspectFit);
    // The code is drawn anew from the text, so it is sharp even if the scanned one was blurred. It
    // has 540 pixels a side for a box of 240 units; a text that cannot be encoded yields a null
    // image.
    imageView_->setImage(DXScanQRCodeReader::encode(shareText, kCodeSide));
    root->addSubview(imageView_);
    imageView_->constrain(pf::LayoutAttribute::Top, root, pf::LayoutAttribute::Top, top + 64);
    imageView_->constrain(pf::LayoutAttribute::CenterX, root, pf::LayoutAttribute::CenterX);
    imageView_->constrain(pf::LayoutAttribute::Width, 240);
    imageView_->constrain(pf::LayoutAttribute::Height, 240);

    // The box has a fixed height, so a long text, cut at three lines, does not push the buttons
    // down. It also carries the tap that copies, which makes the whole area respond and not just
    // the letters.
    auto textBox = pf::makeView<pf::View>();
    root->addSubview(textBox);
    textBox->constrain(pf::LayoutAttribute::Top, imageView_, pf::LayoutAttribute::Bottom, 24);
    textBox->constrain(pf::LayoutAttribute::Leading, root, pf::LayoutAttribute::Leading, 24);
    textBox->constrain(pf::LayoutAttribute::Trailing, root, pf::LayoutAttribute::Trailing, -24);
    textBox->constrain(pf::LayoutAttribute::Height, 80);
    urlLabel_ = pf::makeView<pf::Label>();
    urlLabel_->setText(shareText);
    urlLabel_->setNumberOfLines(3);
    urlLabel_->setTextAlignment(pf::TextAlignment::Center);
    textBox->addSubview(urlLabel_);
    urlLabel_->constrain(pf::LayoutAttribute::Top, textBox, pf::LayoutAttribute::Top);
    urlLabel_->constrain(pf::LayoutAttribute::Bottom, textBox, pf::LayoutAttribute::Bottom);
    urlLabel_->constrain(pf::LayoutAttribute::Leading, textBox, pf::LayoutAttribute::Leading);
    urlLabel_->constrain(pf::LayoutAttribute::Trailing, textBox, pf::LayoutAttribute::Trailing);
    textBox->addGestureRecognizer(std::make_shared<pf::TapGestureRecognizer>([weak](pf::GestureRecognizer&) {
        if (auto me = weak.lock()) me->onTextClick();
    }));

    openButton_ = button("Open", "qrcode.open", &DXScanQRCodeResultViewController::onOpenClick);
    openButton_->constrain(pf::LayoutAttribute::Top, textBox, pf::LayoutAttribute::Bottom, 24);
    // The offsets of -60 here and 60 for Share place the two centres 120 apart, evenly around the
    // middle.
    openButton_->constrain(pf::LayoutAttribute::CenterX, root, pf::LayoutAttribute::CenterX, -60);
    shareButton_ = button("Share", "qrcode.share", &DXScanQRCodeResultViewController::onShareClick);
    shareButton_->constrain(pf::LayoutAttribute::Top, textBox, pf::LayoutAttribute::Bottom, 24);
    shareButton_->constrain(pf::LayoutAttribute::CenterX, root, pf::LayoutAttribute::CenterX, 60);

    DXStatisticTool::trackEvent("dx_1_1_scan_qrcode_show");
}

// Done on each appearance and not once at load, so the bar is hidden again when the user comes
// back from a screen that showed it.
void DXScanQRCodeResultViewController::viewWillAppear(bool animated) {
    if (auto* nav = navigationController()) nav->setNavigationBarHidden(true, animated);
}

// The text is copied exactly as decoded, whether it is a link or not.
void DXScanQRCodeResultViewController::onTextClick() {
    pf::Pasteboard::general().setString(shareText);
    dxt_infoSuccess(*this, UIViewLocalize::localized("copied"));
}

void DXScanQRCodeResultViewController::onCloseClick() {
    // Mirrors the two ways in: a pushed screen is popped, a presented one dismissed. The count
    // must exceed 1 because the root of a navigation controller cannot be popped.
    if (auto* nav = navigationController(); nav && nav->viewControllers().size() > 1) nav->popViewControllerAnimated(true);
    else dismissViewController(true);
}

void DXScanQRCodeResultViewController::onOpenClick() {
    auto url = webLink(shareText);
    if (!url) return;
    // The parsed address is opened, not the raw text, and the event is sent only for texts that
    // pass the link check.
    pf::Application::shared().openURL(url->absoluteString());
    DXStatisticTool::trackEvent("dx_1_1_scan_qrcode_open");
}

void DXScanQRCodeResultViewController::onShareClick() {
    auto url = webLink(shareText);
    if (!url) return;
    // The sheet receives the URL object and not a string, so its targets can treat it as a link.
    auto sheet = std::make_shared<pf::ActivityViewController>(std::vector<pf::ActivityItem>{*url});
    sheet->completionWithItemsHandler = [](std::optional<std::string>, bool) {};
    presentViewController(sheet, true);
    DXStatisticTool::trackEvent("dx_1_1_scan_qrcode_share");
}
