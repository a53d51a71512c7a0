/*
 * Runs a PIN entry from first key to answer. createPasswordViewIn() finds or makes the panel and
 * sizes its dot row, and a showPasswordViewInView() overload then fades it in and takes the
 * keyboard. Keys reach insertText(), which grows text, redraws the dots and hands a full entry to
 * completeEntry(); that compares, asks the check block or moves on to the confirm page. Success,
 * closing and lost focus end in fadeOut(), whose continuation reports the outcome. viewType holds
 * the mode asked for and currentType the step reached, so they differ while a new PIN is being
 * confirmed.
 */
#include "Modules/Preview/Password/DXPreviewPasswordView.h"

#include "Cellarbase/Sources/DevKit/UIDesign/DXUIDesign.h"
#include "Platform/Foundation/Dispatch.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Graphics/Image.h"
#include "Platform/UI/TextField.h"
#include "Platform/UI/Window.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kDotSize = 20;
constexpr double kCardWidth = 300;
constexpr double kCardHeight = 200;
constexpr double kShakeOffset = 15;
constexpr double kShakeFirstStep = 0.1;
constexpr double kShakeStepDecrease = 0.02;
// Floor for the length of a shake step. Steps 0 to 4 stay above it (the shortest lasts 0.02), and
// the final return to centre takes twice this value.
constexpr double kShakeMinimumStep = 0.01;
constexpr int kShakeSteps = 4;
constexpr double kSpringDamping = 0.8;
constexpr double kSpringVelocity = 0.9;

// The platform posts this name when the keyboard's frame changes; the
// headless keyboard only shows and hides, so its did-show counts as a change.
constexpr const char* kKeyboardDidChangeFrameNotification = "UIKeyboardDidChangeFrameNotification";

// Counts UTF-8 characters by skipping continuation bytes (10xxxxxx), so a two-byte letter such as
// é fills one dot.
std::size_t characterCount(const std::string& s) {
    std::size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// Pops bytes up to and including the lead byte of the last UTF-8 character, so no half character
// stays behind. An empty string comes back unchanged.
std::string dropLastCharacter(std::string s) {
    while (!s.empty()) {
        unsigned char c = static_cast<unsigned char>(s.back());
        s.pop_back();
        if ((c & 0xC0) != 0x80) break;
    }
    return s;
}

// Depth-first search that includes root itself. The type is tested along with the tag, which makes
// the static cast in createPasswordViewIn() valid; another kind of view with the same tag is
// passed over, but its subviews are still searched.
pf::View* findTagged(pf::View& root, int tag) {
    if (root.tag() == tag && dynamic_cast<DXPreviewPasswordView*>(&root)) return &root;
    for (const auto& sub : root.subviews())
        if (auto* found = findTagged(*sub, tag)) return found;
    return nullptr;
}

}  // namespace

DXPreviewPasswordView::DXPreviewPasswordView() { buildSubviews(); }

// The notification handlers hold a plain this, so they must be removed here or a later keyboard
// event would call a destroyed panel. An id of 0 means nothing was registered.
DXPreviewPasswordView::~DXPreviewPasswordView() {
    if (keyboardObserver_) pf::NotificationCenter::defaultCenter().removeObserver(keyboardObserver_);
    if (keyboardShowObserver_) pf::NotificationCenter::defaultCenter().removeObserver(keyboardShowObserver_);
}

// The gap shrinks as the row grows, to save width on the 300-wide card: 6 dots take 6 * 20 + 5 *
// 20 = 220, 8 take 8 * 20 + 7 * 10 = 230, and 10 take 10 * 20 + 9 * 2 = 218.
double DXPreviewPasswordView::dotSpacing(int positions) {
    if (positions < 7) return 20;
    if (positions <= 8) return 10;
    return 2;
}

void DXPreviewPasswordView::buildSubviews() {
    setBackgroundColor(pf::Color::white(0, 0.4));
    contentView = std::make_shared<pf::View>(pf::Rect{0, 0, kCardWidth, kCardHeight});
    contentView->setBackgroundColor(pf::Color::namedOr("fill_neutrals_f", pf::Color::white()));
    addSubview(contentView);

    // Both pages cover the whole card at the same place, so one of them has to be hidden at rest;
    // slidePage() swaps them.
    auto makePage = [&](std::shared_ptr<pf::Label>& title, std::shared_ptr<pf::Label>& subtitle) {
        auto page = std::make_shared<pf::View>(pf::Rect{0, 0, kCardWidth, kCardHeight});
        title = std::make_shared<pf::Label>(pf::Rect{16, 36, kCardWidth - 32, 26});
        title->setFont(pf::Font::systemFont(18, pf::FontWeight::Semibold));
        title->setTextAlignment(pf::TextAlignment::Center);
        subtitle = std::make_shared<pf::Label>(pf::Rect{16, 66, kCardWidth - 32, 20});
        subtitle->setFont(pf::Font::systemFont(14));
        subtitle->setTextAlignment(pf::TextAlignment::Center);
        page->addSubview(title);
        page->addSubview(subtitle);
        contentView->addSubview(page);
        return page;
    };
    createPinView = makePage(titleLabel, subTitleLabel);
    confirmPinView = makePage(confirmLabel, subConfirmLabel);
    confirmLabel->setText("Confirm PIN");
    subConfirmLabel->setText("Enter the PIN again");
    confirmPinView->setHidden(true);

    // The dot row belongs to the card and not to a page, so it stays put while the pages slide. It
    // must exist before rebuildDots() below, and its width stays 0 until layoutSubviews() sets it.
    passwordView = std::make_shared<pf::View>(pf::Rect{0, 120, 0, kDotSize + 8});
    contentView->addSubview(passwordView);

    closeButton = std::make_shared<pf::Button>(pf::ButtonType::Custom, pf::Rect{kCardWidth - 44, 0, 44, 44});
    closeButton->setImage(pf::Image::named("basic_close"));
    closeButton->setAccessibilityIdentifier("password.close");
    closeButton->addTarget([this](pf::Control&, pf::ControlEvents) { closeAction(); }, pf::ControlEventTouchUpInside);
    contentView->addSubview(closeButton);
    rebuildDots(characterLimit);
    awakeFromNib();
}

void DXPreviewPasswordView::awakeFromNib() {
    View::awakeFromNib();
    // The constructor already runs this method, so a further call must not add a second pair of
    // observers: the first ids would be overwritten and could no longer be removed.
    if (keyboardObserver_) return;
    auto handler = [this](const pf::Notification& n) {
        pf::Rect frame;
        if (auto it = n.userInfo.find(pf::kKeyboardFrameEndUserInfoKey); it != n.userInfo.end() && it->second.isString())
            frame = pf::rectFromString(it->second.asString());
        keyboardDidChangeFrame(frame);
    };
    keyboardObserver_ = pf::NotificationCenter::defaultCenter().addObserver(kKeyboardDidChangeFrameNotification, nullptr, handler);
    keyboardShowObserver_ = pf::NotificationCenter::defaultCenter().addObserver(pf::kKeyboardDidShowNotification, nullptr, handler);
}

void DXPreviewPasswordView::layoutSubviews() {
    View::layoutSubviews();
    // The card stays centred; keyboard avoidance moves it by its transform.
    contentView->setCenter({bounds().midX(), bounds().midY()});
    double count = double(buttons.size());
    double spacing = dotSpacing(int(buttons.size()));
    // Four dots give 4 * 20 + 3 * 20 = 140, so the row starts at x = (300 - 140) / 2 = 80 and its
    // dots sit at 0, 40, 80 and 120 inside it. Without dots the width is 0, as the formula would
    // give a negative one.
    double width = count > 0 ? count * kDotSize + (count - 1) * spacing : 0;
    passwordView->setFrame({(kCardWidth - width) / 2, 120, width, kDotSize + 8});
    for (std::size_t i = 0; i < buttons.size(); ++i)
        buttons[i]->setFrame({double(i) * (kDotSize + spacing), 4, kDotSize, kDotSize});
}

std::shared_ptr<DXPreviewPasswordView> DXPreviewPasswordView::createPasswordViewIn(const pf::ViewPtr& host,
                                                                                   int characterLimit) {
    std::shared_ptr<DXPreviewPasswordView> panel;
    if (host) {
        if (auto* found = findTagged(*host, kViewTag))
            panel = std::static_pointer_cast<DXPreviewPasswordView>(found->shared_from_this());
    }
    if (!panel) panel = std::make_shared<DXPreviewPasswordView>();
    panel->contentView->setClipsToBounds(true);
    panel->contentView->setCornerRadius(14);
    panel->viewType = panel->currentType = DXPasswordViewType::create;
    panel->setTag(kViewTag);
    panel->setAlpha(0);
    panel->setHidden(true);
    panel->alwaysCheck = false;
    if (host) panel->attachTo(host);
    panel->characterLimit = characterLimit;
    // A new panel is built with four dots, so a limit of 4 keeps them and a limit of 6 rebuilds
    // the row. A reused panel keeps its dots when the limit is unchanged.
    if (int(panel->buttons.size()) != characterLimit) panel->rebuildDots(characterLimit);
    return panel;
}

// Does nothing when the panel already sits in this host. Otherwise the old constraints go before
// new ones pin it to the new host. The panel must be owned by a shared_ptr, since
// shared_from_this() throws without one.
void DXPreviewPasswordView::attachTo(const pf::ViewPtr& host) {
    if (superview() == host.get()) return;
    removeFromSuperview();
    removeAllConstraints();
    host->addSubview(shared_from_this());
    pinEdges(host);
    setFrame(host->bounds());
}

void DXPreviewPasswordView::rebuildDots(int count) {
    for (auto& b : buttons) b->removeFromSuperview();
    buttons.clear();
    auto normal = pf::Image::named(kDotImage), selected = pf::Image::named(kDotInputImage);
    for (int i = 0; i < count; ++i) {
        auto dot = std::make_shared<pf::Button>(pf::ButtonType::Custom, pf::Rect{0, 0, kDotSize, kDotSize});
        dot->setTitle(std::string());
        dot->setImage(normal);
        dot->setImage(selected, pf::ControlStateSelected);
        // Without the artwork the dots are drawn as rings and discs.
        dot->setCornerRadius(kDotSize / 2);
        dot->setBorderWidth(1.5);
        dot->setBorderColor(pf::Color::namedOr("fill_primary", pf::Color::gray()));
        // The tag is the dot's position from 0, which applyDotRule() compares with the number of
        // characters typed.
        dot->setTag(i);
        dot->setUserInteractionEnabled(false);
        passwordView->addSubview(dot);
        buttons.push_back(dot);
    }
    applyDotRule();
    setNeedsLayout();
}

// Brings the dots in line with text: with two characters typed, tags 0 and 1 are filled and the
// rest are empty. Under alwaysCheck the empty ones are hidden, so the row doesn't show how long
// the entry may get. Changing text doesn't redraw anything by itself, so this has to be called
// afterwards.
void DXPreviewPasswordView::applyDotRule() {
    std::size_t typed = text ? characterCount(*text) : 0;
    auto fill = pf::Color::namedOr("fill_primary", pf::Color::gray());
    for (auto& dot : buttons) {
        bool on = std::size_t(dot->tag()) < typed;
        dot->setSelected(on);
        dot->setBackgroundColor(on ? std::optional<pf::Color>(fill) : std::nullopt);
        dot->setHidden(alwaysCheck && !on);
    }
}

void DXPreviewPasswordView::showPasswordViewInView(const pf::ViewPtr& host, DXPasswordViewType type,
                                                   const std::optional<std::string>& check, const std::string& title,
                                                   const std::string& subtitle, CompleteBlock completeBack) {
    // An earlier caller still waiting hears cancel before the panel is taken.
    if (awaiting_ && completeBlock) {
        // Moved to a local so that the block stays alive while it runs, even if it changes
        // completeBlock.
        auto previous = std::move(completeBlock);
        awaiting_ = false;
        previous(DXPasswordViewBackType::cancel, std::string());
    }
    completeBlock = std::move(completeBack);
    show(host, type, check, title, subtitle);
}

// Takes a check block and leaves completeBlock as it is; report() still sends the outcome there if
// one is set.
void DXPreviewPasswordView::showPasswordViewInView(const pf::ViewPtr& host, DXPasswordViewType type,
                                                   const std::string& title, const std::string& subtitle,
                                                   CheckHideBlock check) {
    if (awaiting_ && completeBlock) {
        awaiting_ = false;
        completeBlock(DXPasswordViewBackType::cancel, std::string());
    }
    checkHideBlock = std::move(check);
    show(host, type, std::string(), title, subtitle);
}

// Common end of both overloads. A null host leaves the panel under its present superview. From
// here on awaiting_ is true until report() delivers a done or cancel.
void DXPreviewPasswordView::show(const pf::ViewPtr& host, DXPasswordViewType type,
                                 const std::optional<std::string>& check, const std::string& title,
                                 const std::string& subtitle) {
    checkString = check;
    viewType = currentType = type;
    titleLabel->setText(title);
    subTitleLabel->setText(subtitle);
    if (host) attachTo(host);
    applyDotRule();
    layoutIfNeeded();
    setHidden(false);
    if (superview()) superview()->bringSubviewToFront(this);
    setAlpha(0);
    awaiting_ = true;
    hiding_ = false;
    std::weak_ptr<pf::View> weak = weak_from_this();
    View::animateWithSpring(kFadeDuration, 0, kSpringDamping, kSpringVelocity, {}, [this] { setAlpha(1); },
                            [weak](bool) {
                                auto self = std::static_pointer_cast<DXPreviewPasswordView>(weak.lock());
                                if (!self) return;
                                // A fade-out that was still running when the panel was shown may
                                // have hidden it in the meantime. Focus is taken only now, after
                                // the fade-in.
                                if (self->isHidden()) self->setHidden(false);
                                self->becomeFirstResponder();
                            });
}

bool DXPreviewPasswordView::becomeFirstResponder() { return pf::keyboard::becomeFirstResponder(*this); }

bool DXPreviewPasswordView::isFirstResponder() const { return window() && window()->firstResponder() == this; }

bool DXPreviewPasswordView::resignFirstResponder() {
    // hidePasswordView() clears needHide before it gives up focus, so only a loss of focus from
    // elsewhere starts this fade; a hide already under way keeps its own outcome.
    if (needHide && isFirstResponder()) {
        // Focus lost by other means than hiding: closes as a cancel.
        std::weak_ptr<pf::View> weak = weak_from_this();
        fadeOut(false, [weak] {
            if (auto self = std::static_pointer_cast<DXPreviewPasswordView>(weak.lock()))
                self->report(DXPasswordViewBackType::cancel, std::string());
        });
    }
    pf::keyboard::resignFirstResponder(*this);
    return true;
}

// Input is dropped while a wrong entry shakes and once the limit is reached. The second test also
// blocks typing between a full entry and its delayed clearing. A limit of 0 or less accepts
// nothing.
void DXPreviewPasswordView::insertText(const std::string& s) {
    if (!editAble) return;
    std::size_t typed = text ? characterCount(*text) : 0;
    if (typed >= std::size_t(std::max(characterLimit, 0))) return;
    text = text ? *text + s : s;
    applyDotRule();
    std::size_t count = characterCount(*text);
    // With alwaysCheck the outside check is asked from the fourth character on, so a shorter PIN
    // can pass before the limit. With a limit of 8, a five-character PIN is refused at 4 without a
    // shake and accepted at 5. completeEntry() then asks the block again, so it must give the same
    // answer twice for one entry.
    bool externalEarly = alwaysCheck && currentType == DXPasswordViewType::externalCheck && count >= 4 &&
                         checkHideBlock && checkHideBlock(true, *text);
    if (externalEarly || count == std::size_t(characterLimit)) completeEntry(*text);
}

void DXPreviewPasswordView::deleteBackward() {
    if (!text || text->empty()) return;
    text = dropLastCharacter(*text);
    applyDotRule();
}

// Decides what a finished entry means for the current step. When creating, a first 1234 becomes
// checkString and the step turns to confirm; a second 1234 then reports done with 1234, while 1235
// goes to wrongEntry(). An absent checkString never matches.
void DXPreviewPasswordView::completeEntry(const std::string& entered) {
    std::weak_ptr<pf::View> weak = weak_from_this();
    auto selfOf = [](const std::weak_ptr<pf::View>& w) {
        return std::static_pointer_cast<DXPreviewPasswordView>(w.lock());
    };
    switch (currentType) {
        case DXPasswordViewType::confirm:
        case DXPasswordViewType::check:
            if (checkString && entered == *checkString) {
                // A plain check hands no PIN back, while confirm and create return it. The value
                // is copied, because entered refers to text and the report comes only after the
                // fade.
                std::string result = viewType == DXPasswordViewType::check ? std::string() : entered;
                hidePasswordView([weak, selfOf, result] {
                    if (auto self = selfOf(weak)) self->report(DXPasswordViewBackType::done, result);
                });
            } else {
                wrongEntry();
            }
            break;
        case DXPasswordViewType::create:
            // viewType stays create, which is how wrongEntry() later knows to return to the first
            // page.
            currentType = DXPasswordViewType::confirm;
            checkString = entered;
            slidePage(true);
            clearEntryLater(kClearDelay);
            break;
        case DXPasswordViewType::externalCheck:
            // Without a check block nothing can be decided, so the full entry just stays until a
            // character is deleted.
            if (!checkHideBlock) return;
            if (checkHideBlock(true, entered)) {
                hidePasswordView([weak, selfOf, entered] {
                    if (auto self = selfOf(weak)) self->report(DXPasswordViewBackType::done, entered);
                });
            } else {
                wrongEntry();
            }
            break;
    }
}

// Empties text at once but leaves the dots filled until the shake ends, where shake() redraws
// them. Typing stays locked until then. In create mode the first entry is dropped too and the user
// starts over; the other modes keep their checkString for another try.
void DXPreviewPasswordView::wrongEntry() {
    editAble = false;
    text = std::string();
    // The alert sound of a wrong entry has no headless counterpart.
    std::weak_ptr<pf::View> weak = weak_from_this();
    shake(0, [weak] {
        auto self = std::static_pointer_cast<DXPreviewPasswordView>(weak.lock());
        if (!self) return;
        self->editAble = true;
        if (self->viewType == DXPasswordViewType::create) {
            self->checkString = std::string();
            self->slidePage(false);
            self->currentType = DXPasswordViewType::create;
        }
    });
    // A wrong entry is reported at once, while the row shakes.
    if (completeBlock) completeBlock(DXPasswordViewBackType::fail, std::string());
}

// Each call plays one step and its completion starts the next. Steps 0 to 4 move the row to +15,
// -15, +15, -15 and +15, lasting 0.1, 0.08, 0.06, 0.04 and 0.02; step 5 redraws the dots, returns
// to centre and runs done. If the panel is gone between steps, done is not run.
void DXPreviewPasswordView::shake(int step, std::function<void()> done) {
    std::weak_ptr<pf::View> weak = weak_from_this();
    if (step > kShakeSteps) {
        applyDotRule();
        View::animate(kShakeMinimumStep * 2, [this] { passwordView->setTransform(pf::AffineTransform::identity()); },
                      [done](bool) { done(); });
        return;
    }
    double duration = std::max(kShakeFirstStep - kShakeStepDecrease * step, kShakeMinimumStep);
    double offset = (step % 2 == 0 ? 1 : -1) * kShakeOffset;
    View::animate(duration, [this, offset] { passwordView->setTransform(pf::AffineTransform::translation(offset, 0)); },
                  [weak, step, done](bool) {
                      if (auto self = std::static_pointer_cast<DXPreviewPasswordView>(weak.lock())) self->shake(step + 1, done);
                  });
}

// The new page comes in from the right and the old one leaves to the left, whichever way the step
// goes. The old page gets its identity transform back once hidden, because fadeOut() only flips
// the hidden flags and relies on both pages resting in place.
void DXPreviewPasswordView::slidePage(bool forward) {
    auto incoming = forward ? confirmPinView : createPinView;
    auto outgoing = forward ? createPinView : confirmPinView;
    double width = DXUIDesign::size().width;
    incoming->setTransform(pf::AffineTransform::translation(width, 0));
    incoming->setHidden(false);
    View::animate(kPageSlideDuration,
                  [incoming, outgoing, width] {
                      incoming->setTransform(pf::AffineTransform::identity());
                      outgoing->setTransform(pf::AffineTransform::translation(-width, 0));
                  },
                  [outgoing](bool) {
                      outgoing->setHidden(true);
                      outgoing->setTransform(pf::AffineTransform::identity());
                  });
}

void DXPreviewPasswordView::clearEntryLater(double delay) {
    std::weak_ptr<pf::View> weak = weak_from_this();
    // The wait is 0.1 shorter than asked: kClearDelay of 0.2 clears after 0.1, long enough for the
    // last dot to be seen filled.
    pf::DispatchQueue::main()->asyncAfter(std::max(delay - 0.1, 0.0), [weak] {
        if (auto self = std::static_pointer_cast<DXPreviewPasswordView>(weak.lock())) {
            self->text = std::string();
            self->applyDotRule();
        }
    });
}

void DXPreviewPasswordView::hidePasswordView(std::function<void()> continuation) {
    fadeOut(true, std::move(continuation));
}

// With resign set, needHide is cleared first so that giving up focus doesn't start a second fade
// through resignFirstResponder(). The completion sets it again.
void DXPreviewPasswordView::fadeOut(bool resign, std::function<void()> continuation) {
    if (resign) {
        needHide = false;
        pf::keyboard::resignFirstResponder(*this);
    }
    hiding_ = true;
    std::weak_ptr<pf::View> weak = weak_from_this();
    View::animateWithSpring(kFadeDuration, 0, kSpringDamping, kSpringVelocity, {}, [this] { setAlpha(0); },
                            [weak, continuation](bool) {
                                auto self = std::static_pointer_cast<DXPreviewPasswordView>(weak.lock());
                                if (!self) return;
                                self->setHidden(true);
                                self->hiding_ = false;
                                self->needHide = true;
                                self->confirmPinView->setHidden(true);
                                self->createPinView->setHidden(false);
                                self->clearEntryLater(kClearDelay);
                                self->currentType = self->viewType;
                                // Runs last, so the caller hears the outcome when the panel is
                                // hidden and back on its first page and step. It is not run if the
                                // panel has been destroyed.
                                if (continuation) continuation();
                            });
}

void DXPreviewPasswordView::closeAction() {
    std::weak_ptr<pf::View> weak = weak_from_this();
    hidePasswordView([weak] {
        if (auto self = std::static_pointer_cast<DXPreviewPasswordView>(weak.lock()))
            self->report(DXPasswordViewBackType::cancel, std::string());
    });
}

void DXPreviewPasswordView::updateViewState() {
    // A panel already fading out has its outcome pending, and closing it again would add a second
    // report.
    if (isHidden() || hiding_) return;
    closeAction();
}

void DXPreviewPasswordView::reportCancel() {
    if (completeBlock) completeBlock(DXPasswordViewBackType::cancel, std::string());
}

void DXPreviewPasswordView::report(DXPasswordViewBackType type, const std::string& value) {
    // Cleared before the block runs, so isAwaitingAnswer() already reads false inside it. A fail
    // is not a final answer and leaves it set.
    if (type != DXPasswordViewBackType::fail) awaiting_ = false;
    if (completeBlock) completeBlock(type, value);
}

// Centres the card in the space above the keyboard if the two overlap. A card at y 300 with height
// 200 and a keyboard top at 400 moves by (400 - 200) * 0.5 - 300 = -200, to y 100. A card that has
// already moved is left alone, since its frame would include the earlier shift.
void DXPreviewPasswordView::keyboardDidChangeFrame(const pf::Rect& keyboard) {
    if (!(contentView->transform() == pf::AffineTransform::identity())) return;
    pf::Rect r = contentView->frame();
    if (r.maxY() - keyboard.minY() > 0)
        contentView->setTransform(pf::AffineTransform::translation(0, (keyboard.minY() - r.height()) * 0.5 - r.minY()));
}
