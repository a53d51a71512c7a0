/*
 * Builds a menu of three choices and a close button whose places are computed from a few plain
 * numbers. show() sets those numbers to a collapsed state, lays out once, then changes them to the
 * design values inside a spring, and dismiss() springs them back and removes the menu. Both
 * therefore work through layoutSubviews, and a new animated value has to be read there too. The
 * close button and the choices all end in dismiss(), whose switched-off user interaction also
 * serves as the flag that closing has begun. Menus should come from loadFromNib(), because the
 * event hooks are installed in awakeFromNib() and not in the constructor.
 */
#include "Modules/Home/ImportMenu/DXHomeImportMenuView.h"

#include "Cellarbase/Sources/DevKit/Language/DXLanguageTool.h"
#include "Modules/Home/TopBar/DXAddButtonView.h"
#include "Platform/Graphics/Image.h"

namespace {
constexpr double kChoiceHeight = 52;
constexpr double kSpringDamping = 0.6;   // bounciness 5, speed 10
constexpr double kSpringVelocity = 10;
constexpr double kBackdropStartAlpha = 0.1;

// Makes one choice button; key is looked up as a localized title, while identifier is set as given
// and so does not change with the language.
std::shared_ptr<pf::Button> choice(const char* key, const char* image, const char* identifier) {
    auto b = std::make_shared<pf::Button>(pf::ButtonType::Custom);
    b->setTitle(DXLanguageTool::localeWithKey(key));
    b->setImage(pf::Image::named(image));
    b->setTitleColor(pf::Color::namedOr("font_neutrals_3", pf::Color::black()));
    b->titleLabel()->setFont(pf::Font::systemFont(16, pf::FontWeight::Semibold));
    b->setBackgroundColor(pf::Color::namedOr("fill_neutrals_f", pf::Color::white()));
    // Half of the fixed height of 52 gives a radius of 26, which makes the ends full half circles.
    // A different height in layoutSubviews would need the same constant.
    b->setCornerRadius(kChoiceHeight / 2);
    b->setClipsToBounds(true);
    b->setAccessibilityIdentifier(identifier);
    return b;
}
}  // namespace

std::shared_ptr<DXHomeImportMenuView> DXHomeImportMenuView::loadFromNib() {
    auto menu = std::make_shared<DXHomeImportMenuView>();
    menu->awakeFromNib();
    return menu;
}

DXHomeImportMenuView::DXHomeImportMenuView() {
    backgroundView = std::make_shared<pf::View>();
    backgroundView->setBackgroundColor(pf::Color::namedOr("fill_neutrals_3_10", pf::Color::white(0.1, 0.55)));
    addSubview(backgroundView);
    photosButton = choice("Photos", "home_import_photos", "import.photos");
    filesButton = choice("Files", "home_import_files", "import.files");
    cameraButton = choice("Camera", "home_import_camera", "import.camera");
    addButton = DXMakeAddButton("home_add_button", kAddButtonSize);
    addButton->setAccessibilityIdentifier("import.close");
    for (const auto& b : {photosButton, filesButton, cameraButton, addButton}) addSubview(b);
    for (const auto& b : {photosButton, filesButton, cameraButton}) {
        // The handler keeps a raw pointer because the button stores the handler; a shared pointer
        // here would make the button own itself.
        pf::Button* raw = b.get();
        b->addTarget([this, raw](pf::Control&, pf::ControlEvents) { onImportButtonClickWithSender(raw); },
                     pf::ControlEventTouchUpInside);
    }
    // The menu starts out with its opened measures; show() replaces them with zeros before it
    // animates.
    photosButtonY = kPhotosDesignY;
    filesButtonCenterY = kFilesDesignCenterY;
    cameraButtonCenterY = kCameraDesignCenterY;
    photosButtonWidth = filesButtonWidth = cameraButtonWidth = kChoiceDesignWidth;
}

void DXHomeImportMenuView::awakeFromNib() {
    View::awakeFromNib();
    // A second call stops here, so the hooks are not added twice and one tap does not run them
    // twice. closeEvent() dereferences this pointer, so it must not be called before the first
    // awakening.
    if (closeEvent_) return;
    closeEvent_ = ::clickEvent(*addButton, pf::ControlEventTouchUpInside);
    // shared_from_this() needs an existing shared owner, which is why this cannot happen in the
    // constructor.
    auto self = std::static_pointer_cast<DXHomeImportMenuView>(shared_from_this());
    closeEvent_->addBefore(self, [](DXHomeImportMenuView& menu) { menu.dismiss(); });
    clickEvent_.addBefore(self, [](DXHomeImportMenuView& menu, ActionType) { menu.dismiss(); });
}

void DXHomeImportMenuView::layoutSubviews() {
    View::layoutSubviews();
    pf::Rect b = bounds();
    backgroundView->setFrame(b);
    // The add button's bottom edge sits addButtonY above the menu's bottom,
    // 16 points in from the trailing edge; the choices stand above it.
    addButton->setBounds({0, 0, kAddButtonSize, kAddButtonSize});
    addButton->setCenter({b.width() - 16 - kAddButtonSize / 2, b.height() - addButtonY - kAddButtonSize / 2});
    // The button is placed by bounds and centre because the frame of a rotated view is the box
    // around it and would not give the button's own size.
    addButton->setTransform(pf::AffineTransform::rotation(addButtonRotation));
    double right = b.width() - 16;
    double base = b.height() - addButtonY - kAddButtonSize;
    photosButton->setFrame({right - photosButtonWidth, base - photosButtonY + kAddButtonSize - kChoiceHeight - 80,
                            photosButtonWidth, kChoiceHeight});
    filesButton->setFrame({right - filesButtonWidth, base - filesButtonCenterY + kAddButtonSize - kChoiceHeight / 2,
                           filesButtonWidth, kChoiceHeight});
    // The button's centre ends up cameraButtonCenterY above the add button's bottom edge. In a
    // menu 800 high with addButtonY 40, base is 696, so a value of 330 gives a top of 696 - 330 +
    // 64 - 26 = 404 and a centre of 430, which is 800 - 40 - 330.
    cameraButton->setFrame({right - cameraButtonWidth, base - cameraButtonCenterY + kAddButtonSize - kChoiceHeight / 2,
                            cameraButtonWidth, kChoiceHeight});
}

void DXHomeImportMenuView::onImportButtonClickWithSender(const pf::View* sender) {
    // Once dismiss() has started, a late call, even a direct one, reports no further choice.
    if (!isUserInteractionEnabled()) return;
    if (sender == photosButton.get()) clickEvent_.trigger(ActionType::photos);
    else if (sender == filesButton.get()) clickEvent_.trigger(ActionType::files);
    else if (sender == cameraButton.get()) clickEvent_.trigger(ActionType::camera);
}

void DXHomeImportMenuView::show(const pf::ViewPtr& container, const pf::View& originatingButton) {
    if (!container) return;
    // From here the container holds the menu too, so the caller need not keep its own pointer
    // while the menu is on screen.
    container->addSubview(shared_from_this());
    pinEdges(container);
    setFrame(container->bounds());
    backgroundView->setFrame(container->bounds());
    // Centre the menu's add button at the height of the caller's button.
    pf::Point origin = originatingButton.superview()
                           ? originatingButton.superview()->convertPointTo(originatingButton.frame().origin, container.get())
                           : originatingButton.frame().origin;
    // For a container 800 high and a caller's button 64 high at y 700, the centre is at 732 and
    // addButtonY becomes 800 - 732 - 32 = 36. Just the height follows the caller; the horizontal
    // place stays fixed by layoutSubviews.
    addButtonY = container->bounds().height() - (origin.y + originatingButton.bounds().height() / 2) - kAddButtonSize / 2;
    photosButtonY = filesButtonCenterY = cameraButtonCenterY = 0;
    photosButtonWidth = filesButtonWidth = cameraButtonWidth = 0;
    addButton->setAlpha(0);
    backgroundView->setAlpha(kBackdropStartAlpha);
    // Applies the collapsed state at once, so that the spring has a starting point to grow from.
    layoutIfNeeded();
    View::animate(kFadeDuration, [this] { addButton->setAlpha(1); });
    View::animateWithSpring(kSpringDuration, 0, kSpringDamping, kSpringVelocity, {}, [this] {
        addButtonRotation = kOpenRotation;
        filesButtonCenterY = kFilesDesignCenterY;
        filesButtonWidth = kChoiceDesignWidth;
        photosButtonY = kPhotosDesignY;
        photosButtonWidth = kChoiceDesignWidth;
        cameraButtonCenterY = kCameraDesignCenterY;
        cameraButtonWidth = kChoiceDesignWidth;
        backgroundView->setAlpha(1);
        // Changing the numbers moves nothing by itself; the layout has to run inside this block
        // for the new frames to be animated.
        setNeedsLayout();
        layoutIfNeeded();
    });
}

void DXHomeImportMenuView::dismiss() {
    if (!isUserInteractionEnabled()) return;
    // Blocks a second dismiss() and further choices during the animation. Nothing in this class
    // switches it back on, so a closed menu is finished and the next opening needs a fresh one.
    setUserInteractionEnabled(false);
    ++closeAnimations_;
    // The completion may run after the menu has been released elsewhere; the weak pointer then
    // yields nothing and the removal is skipped.
    std::weak_ptr<pf::View> weak = weak_from_this();
    View::animate(kFadeDuration, [this] { addButton->setAlpha(0); });
    View::animateWithSpring(kSpringDuration, 0, kSpringDamping, kSpringVelocity, {}, [this] {
        filesButtonCenterY = filesButtonWidth = 0;
        photosButtonY = photosButtonWidth = 0;
        cameraButtonCenterY = cameraButtonWidth = 0;
        backgroundView->setAlpha(kBackdropStartAlpha);
        // The button turns on in the same direction, from 225 to 270 degrees, instead of back to
        // zero.
        addButtonRotation = kCloseRotation;
        setNeedsLayout();
        layoutIfNeeded();
    }, [weak](bool) {
        if (auto self = weak.lock()) self->removeFromSuperview();
    });
}
