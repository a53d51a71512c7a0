/*
 * Builds the guide picture, two labels and a round add button, and loops a white circle behind the
 * button through a scale pulse while empty mode is on. The constructor creates the views and wires
 * the tap to clickBlock, and setEmptyMode shows or hides everything but the button. Each pulse
 * step starts the next from its completion and carries the generation it began with. setEmptyMode
 * raises the shared counter, so steps of an earlier run stop by themselves.
 */
#include "Modules/Home/TopBar/DXAddButtonView.h"

#include "Cellarbase/Sources/DevKit/Language/DXLanguageTool.h"
#include "Platform/Graphics/Image.h"

#include <array>
#include <cmath>

namespace {
constexpr double kCircleSize = 75;
constexpr double kButtonSize = 79;
constexpr double kCircleTop = 79;
// Paired by index with kPulseTimes, so both need the same length. The first and last values match,
// which lets the cycle restart without a jump.
constexpr std::array<double, 5> kPulseValues{1, 1.1, 1, 1.2, 1};
constexpr std::array<double, 5> kPulseTimes{0, 0.15, 0.3, 0.7, 1};
}  // namespace

std::shared_ptr<pf::Button> DXMakeAddButton(const char* imageName, double size) {
    auto button = std::make_shared<pf::Button>(pf::ButtonType::Custom);
    button->setImage(pf::Image::named(imageName));
    // Drawn fallback for missing artwork. For a size of 79 the plus is set at 47.4 points and the
    // radius is 39.5, which makes a full circle.
    if (!button->imageForState(pf::ControlStateNormal)) {
        button->setTitle("+");
        button->titleLabel()->setFont(pf::Font::systemFont(size * 0.6, pf::FontWeight::Light));
        button->setTitleColor(pf::Color::white());
        button->setBackgroundColor(pf::Color::namedOr("fill_primary", pf::Color::blue()));
        button->setCornerRadius(size / 2);
    }
    return button;
}

DXAddButtonView::DXAddButtonView(std::function<void()> block) : clickBlock(std::move(block)) {
    bgImageView = std::make_shared<pf::ImageView>(pf::Image::named("img_guide_home"));
    tapLabel = std::make_shared<pf::Label>();
    tapLabel->setText(DXLanguageTool::localeWithKey("Tap"));
    tapLabel->setFont(pf::Font::boldSystemFont(20));
    tapLabel->setTextColor(pf::Color::namedOr("font_neutrals_3", pf::Color::black()));
    tapLabel->setTextAlignment(pf::TextAlignment::Center);
    startToScanLabel = std::make_shared<pf::Label>();
    startToScanLabel->setText(DXLanguageTool::localeWithKey("Start to scan"));
    startToScanLabel->setFont(pf::Font::boldSystemFont(16));
    startToScanLabel->setTextColor(pf::Color::namedOr("font_neutrals_3", pf::Color::black()));
    startToScanLabel->setTextAlignment(pf::TextAlignment::Center);
    buttonAnimationBGView = std::make_shared<pf::View>();
    buttonAnimationBGView->setBackgroundColor(pf::Color::white());
    buttonAnimationBGView->setCornerRadius(37);
    buttonAnimationBGView->setClipsToBounds(true);
    addButton = DXMakeAddButton("btn_add", kButtonSize);
    addButton->setAccessibilityIdentifier("home.emptyAdd");
    // weak_from_this() is still empty inside a constructor, so the handler captures `this` and
    // relies on the button not being used after the view is gone.
    addButton->addTarget([this](pf::Control&, pf::ControlEvents) { addButtonClicked(); }, pf::ControlEventTouchUpInside);
    for (const pf::ViewPtr& v :
         std::initializer_list<pf::ViewPtr>{bgImageView, tapLabel, startToScanLabel, buttonAnimationBGView, addButton})
        addSubview(v);
}

void DXAddButtonView::layoutSubviews() {
    View::layoutSubviews();
    pf::Rect b = bounds();
    bgImageView->setFrame(b);
    auto tap = tapLabel->intrinsicContentSize();
    tapLabel->setFrame({(b.width() - tap.width) / 2, 16, tap.width, tap.height});
    auto start = startToScanLabel->intrinsicContentSize();
    startToScanLabel->setFrame({(b.width() - start.width) / 2, 16 + tap.height + 2, start.width, start.height});
    buttonAnimationBGView->setBounds({0, 0, kCircleSize, kCircleSize});
    // Bounds and centre are set instead of the frame, because the pulse may have a scale on this
    // view during layout. The centre lies at 79 + 37.5 = 116.5.
    buttonAnimationBGView->setCenter({b.width() / 2, kCircleTop + kCircleSize / 2});
    // The top works out as 79 + 37.5 + 4 - 39.5 = 81, putting the button's centre 4 points below
    // the circle's.
    addButton->setFrame({(b.width() - kButtonSize) / 2, kCircleTop + kCircleSize / 2 + 4 - kButtonSize / 2, kButtonSize,
                         kButtonSize});
}

bool DXAddButtonView::pointInside(pf::Point p) const {
    if (emptyMode_) return View::pointInside(p);
    // Touches outside the button fall through to whatever lies beneath this view.
    return addButton->frame().contains(p);
}

void DXAddButtonView::addButtonClicked() {
    if (clickBlock) clickBlock();
}

double DXAddButtonView::pulseScale(double t) {
    // Wraps to one cycle: 1.25 becomes 0.25 and -0.25 becomes 0.75.
    t = t - std::floor(t);
    for (std::size_t i = 1; i < kPulseTimes.size(); ++i) {
        if (t <= kPulseTimes[i]) {
            // For t = 0.5 the segment is 0.3 to 0.7, so u and eased are both 0.5 and the scale is
            // 1 + 0.2 * 0.5 = 1.1.
            double u = (t - kPulseTimes[i - 1]) / (kPulseTimes[i] - kPulseTimes[i - 1]);
            double eased = u * u * (3 - 2 * u);  // ease in, ease out
            return kPulseValues[i - 1] + (kPulseValues[i] - kPulseValues[i - 1]) * eased;
        }
    }
    return 1;
}

void DXAddButtonView::setEmptyMode(bool on) {
    emptyMode_ = on;
    for (const pf::ViewPtr& v : std::initializer_list<pf::ViewPtr>{bgImageView, tapLabel, startToScanLabel, buttonAnimationBGView})
        v->setHidden(!on);
    // Raised before the animations are removed, so a completion triggered by the removal can't
    // continue the old pulse.
    ++generation_;
    buttonAnimationBGView->removeAllAnimations();
    buttonAnimationBGView->setTransform(pf::AffineTransform::identity());
    pulsing_ = on;
    if (on) pulse(generation_, 1);
}

// The pulse walks its key frames on the run loop's clock and starts over,
// as long as this generation of empty mode lasts.
void DXAddButtonView::pulse(std::uint64_t generation, std::size_t frame) {
    if (generation_ != generation) return;
    // `frame` is the end of a segment and frame - 1 its start, so the wrap goes to 1, not 0.
    if (frame >= kPulseTimes.size()) frame = 1;
    // The third segment, for example, lasts (0.7 - 0.3) * 2 = 0.8 seconds.
    double duration = (kPulseTimes[frame] - kPulseTimes[frame - 1]) * kPulseDuration;
    double scale = kPulseValues[frame];
    std::weak_ptr<pf::View> weak = weak_from_this();
    View::animate(duration, 0, {}, [this, scale] {
        buttonAnimationBGView->setTransform(pf::AffineTransform::scale(scale, scale));
    }, [weak, generation, frame](bool finished) {
        auto self = std::static_pointer_cast<DXAddButtonView>(weak.lock());
        // An interrupted animation reports finished as false and ends the chain here.
        if (self && finished) self->pulse(generation, frame + 1);
    });
}
