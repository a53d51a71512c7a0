/*
 * Builds the views for picking a filter for each scanned page. A page cell centres its image at
 * the image's own aspect and can swap in a new image behind a shrinking copy of the old one while
 * a line travels down. Strip cells show a thumbnail with its name and switch between a plain and a
 * selected look. The paging layout turns the velocity of a swipe into a page index, keeps that
 * index and tells its delegate. The tip view places itself in a backdrop it creates, so its layout
 * has to run before it can be shown.
 */
#include "Modules/Scan/Filter/DXScanFilterCells.h"

#include "Platform/UI/GestureRecognizer.h"

#include <algorithm>

namespace {
pf::Color resourceColor(const char* name, pf::Color fallback) { return pf::Color::namedOr(name, fallback); }
}  // namespace

// ---- Page cell ----------------------------------------------------------------

DXScanFilterCell::DXScanFilterCell() {
    // Subviews added later draw on top, so the stack is the current image, then mask_ with a copy
    // of the outgoing image, then the line. The upper two are hidden except during a reveal.
    content_ = std::make_shared<pf::ImageView>();
    content_->setContentMode(pf::ContentMode::ScaleAspectFit);
    mask_ = std::make_shared<pf::View>();
    mask_->setClipsToBounds(true);
    mask_->setHidden(true);
    animateImageView_ = std::make_shared<pf::ImageView>();
    mask_->addSubview(animateImageView_);
    lineContainer_ = std::make_shared<pf::View>();
    lineContainer_->setHidden(true);
    line_ = std::make_shared<pf::ImageView>(pf::Image::named("scan_filter_line"));
    lineContainer_->addSubview(line_);
    contentView()->addSubview(content_);
    contentView()->addSubview(mask_);
    contentView()->addSubview(lineContainer_);
}

void DXScanFilterCell::layoutSubviews() {
    pf::CollectionViewCell::layoutSubviews();
    auto b = contentView()->bounds();
    pf::Rect c{(b.size.width - contentWidth_) / 2, (b.size.height - contentHeight_) / 2, contentWidth_, contentHeight_};
    content_->setFrame(c);
    // The mask keeps its own height here because startScanAnimation drives it. Taking the height
    // from c would undo a reveal in progress on the next layout pass.
    mask_->setFrame({c.origin.x, c.origin.y, c.size.width, mask_->frame().size.height});
    animateImageView_->setFrame({0, 0, c.size.width, c.size.height});
    lineContainer_->setFrame(c);
    line_->setFrame({0, -2, c.size.width, 4});
}

// Computes the largest size with the image's aspect that fits, using the smaller of the two scale
// factors. A 1000x2000 image in a 300x400 cell gives rh 0.2 and rw 0.3, so the height is the limit
// and the result is 200x400. A zero image dimension counts as factor 1 instead of dividing by
// zero. With no image the previous size stays.
void DXScanFilterCell::fitContent(pf::Size size) {
    if (!image) return;
    auto s = image->size();
    double rh = s.height != 0 ? size.height / s.height : 1;
    double rw = s.width != 0 ? size.width / s.width : 1;
    if (rh < rw) {
        contentWidth_ = (s.height != 0 ? s.width / s.height : 1) * size.height;
        contentHeight_ = size.height;
    } else {
        contentWidth_ = size.width;
        contentHeight_ = (s.width != 0 ? s.height / s.width : 1) * size.width;
    }
    // Layout is forced at once because startScanAnimation reads the height of content_ straight
    // after this.
    setNeedsLayout();
    layoutIfNeeded();
}

void DXScanFilterCell::startScanAnimation(std::function<void()> completion) {
    if (isAnimating) return;
    // The copy has to be taken while content_ still holds the outgoing image; setImage replaces it
    // right after this method returns.
    animateImageView_->setImage(content_->image());
    mask_->setHidden(false);
    lineContainer_->setHidden(false);
    double h = content_->frame().size.height;
    if (h <= 0) {
        // Nothing to reveal: the line stays hidden in this cell from now on.
        mask_->setHidden(true);
        line_->setHidden(true);
        return;
    }
    auto f = mask_->frame();
    mask_->setFrame({f.origin.x, f.origin.y, f.size.width, h});
    // The previous run left the line moved down by the page height plus the overshoot, so it is
    // brought back to the top first.
    line_->setTransform(pf::AffineTransform::identity());
    isAnimating = true;
    std::weak_ptr<DXScanFilterCell> weak = std::static_pointer_cast<DXScanFilterCell>(shared_from_this());
    pf::View::animate(
        kRevealSeconds,
        [this, h, f] {
            mask_->setFrame({f.origin.x, f.origin.y, f.size.width, 0.01});
            line_->setTransform(line_->transform().translatedBy(0, h));
        },
        [weak, h, completion](bool) {
            // With h at 400 the line covers 400 points in 0.8 s, and the 99 extra points take 0.8
            // * 99 / 400 = 0.198 s. The first stage holds the cell weakly, while the second keeps
            // it alive until the flags are reset.
            auto self = weak.lock();
            if (!self) return;
            // The line goes on past the page at the same speed.
            pf::View::animate(
                kRevealSeconds * kLineOvershoot / h,
                [self] { self->line_->setTransform(self->line_->transform().translatedBy(0, kLineOvershoot)); },
                [self, completion](bool) {
                    self->mask_->setHidden(true);
                    self->lineContainer_->setHidden(true);
                    self->isAnimating = false;
                    if (completion) completion();
                });
        });
}

void DXScanFilterCell::setImage(const pf::ImagePtr& newImage, bool animated, std::function<void()> completion) {
    image = newImage;
    // The order matters: the size comes first, since the reveal needs a height, then the reveal
    // copies the old image, and the new image goes in underneath it last.
    fitContent(frame().size);
    if (animated) {
        startScanAnimation(std::move(completion));
        content_->setImage(newImage);
    } else {
        content_->setImage(newImage);
        if (completion) completion();
    }
}

// ---- Strip cell ----------------------------------------------------------------

DXScanFilterItemCell::DXScanFilterItemCell() {
    filterImageView_ = std::make_shared<pf::ImageView>();
    filterImageView_->setCornerRadius(8);
    filterImageView_->setClipsToBounds(true);
    coverImageView_ = std::make_shared<pf::ImageView>();
    coverImageView_->setCornerRadius(8);
    coverImageView_->setClipsToBounds(true);
    selectedCoverView_ = std::make_shared<pf::ImageView>(pf::Image::named(DXEditFilterTypesConfig::kSelectedAssetName));
    selectedCoverView_->setHidden(true);
    nameLabel_ = std::make_shared<pf::Label>();
    nameLabel_->setFont(pf::Font::systemFont(10, pf::FontWeight::Medium));
    nameLabel_->setTextColor(resourceColor("font_neutrals_6", pf::Color::white(0.4)));
    nameLabel_->setTextAlignment(pf::TextAlignment::Center);
    // The order of this list is the drawing order: the frame image covers the thumbnail, and the
    // selection mark covers both.
    for (const auto& v : std::vector<pf::ViewPtr>{filterImageView_, nameLabel_, coverImageView_, selectedCoverView_})
        contentView()->addSubview(v);
    setFrame({0, 0, 56, 68});
}

void DXScanFilterItemCell::configure(const DXFilterItemViewData& data, const pf::ImagePtr& image) {
    filterImageView_->setImage(image);
    coverImageView_->setImage(data.frameImage);
    nameLabel_->setText(data.title);
    auto b = bounds();
    // In a 56x68 cell the thumbnail starts at x = (56 - 48) / 2 = 4 and leaves 68 - 48 = 20 points
    // for the name. In a cell shorter than the thumbnail the name gets height 0, not a negative
    // one.
    pf::Rect thumb{(b.size.width - kThumbSide) / 2, 0, kThumbSide, kThumbSide};
    filterImageView_->setFrame(thumb);
    coverImageView_->setFrame(thumb);
    selectedCoverView_->setFrame(thumb);
    nameLabel_->setFrame({0, kThumbSide, b.size.width, std::max(0.0, b.size.height - kThumbSide)});
}

void DXScanFilterItemCell::updateSelectedState(bool selected) {
    nameLabel_->setTextColor(selected ? resourceColor("font_primary", pf::Color{0.2, 0.4, 1, 1})
                                      : resourceColor("font_neutrals_6", pf::Color::white(0.4)));
    selectedCoverView_->setHidden(!selected);
}

void DXScanFilterItemCell::setSelected(bool selected) {
    pf::CollectionViewCell::setSelected(selected);
    updateSelectedState(selected);
}

// ---- Paging layout ---------------------------------------------------------------

pf::Point DXScanFilterViewFlowLayout::targetContentOffsetForProposedContentOffset(pf::Point proposed,
                                                                                  pf::Point velocity) {
    // Decides the page from velocity alone and ignores the proposed x. The index moves by one at
    // most and stays between the first and the last item, so a fast swipe on the last page settles
    // back on it.
    long c = currentIndex;
    if (velocity.x > kSwipeVelocity && collectionView() && c < collectionView()->numberOfItems(0) - 1) ++c;
    if (velocity.x < -kSwipeVelocity && c > 0) --c;
    // Stored before the delegate is told, so a delegate that compares its page with currentIndex
    // already finds the new value. The delegate is also called when the page did not change.
    currentIndex = c;
    if (auto d = delegate.lock()) d->indexChanged(c);
    // One page step is the item width plus the spacing: 318 + 72 = 390 puts page 2 at x = 780. The
    // step has to match the one the layout uses, or pages would come to rest off centre.
    return {(itemSize.width + minimumInteritemSpacing) * double(c), proposed.y};
}

// ---- Tip ------------------------------------------------------------------------------

DXScanFilterTipView::DXScanFilterTipView(pf::Rect frame) : pf::View(frame) {}

// Creates the label on first use, so callers can style or read it before the tip is laid out.
const std::shared_ptr<pf::Label>& DXScanFilterTipView::contentLabel() {
    if (!contentLabel_) {
        contentLabel_ = std::make_shared<pf::Label>();
        contentLabel_->setNumberOfLines(2);
        contentLabel_->setTextColor(resourceColor("font_absolute_black_3", pf::Color::white(0.1)));
        contentLabel_->setFont(pf::Font::systemFont(12, pf::FontWeight::Semibold));
    }
    return contentLabel_;
}

void DXScanFilterTipView::setupLayoutIn(const std::shared_ptr<pf::View>& container,
                                        const std::shared_ptr<pf::View>& anchor, const std::string& text) {
    // The tip must already be owned by a shared_ptr here, because shared_from_this is used below.
    if (!container || !anchor) return;
    auto label = contentLabel();
    label->setText(text);
    pf::Size measured = label->sizeThatFits({400, 50});
    // Text wider than 100 points is cut to that width and gets the fixed height; shorter text
    // keeps its measured size.
    double w = std::min(measured.width, kMaxTextWidth);
    double h = measured.width > kMaxTextWidth ? kWideTextHeight : measured.height;

    backView_ = std::make_shared<pf::View>(container->bounds());
    std::weak_ptr<DXScanFilterTipView> weak = std::static_pointer_cast<DXScanFilterTipView>(shared_from_this());
    backView_->addGestureRecognizer(std::make_shared<pf::TapGestureRecognizer>([weak](pf::GestureRecognizer&) {
        if (auto self = weak.lock()) self->hide();
    }));
    container->addSubview(backView_);

    // The bubble's bottom edge sits on the anchor's top edge, its left edge
    // 34 points before the anchor's centre, as the container sees them.
    pf::Rect converted = anchor->convertRectTo(anchor->bounds(), container.get());
    double y = converted.origin.y;
    double x = converted.origin.x + converted.size.width / 2;
    if (!superview()) {
        // The 40 extra points each way leave room for the bubble around the text. The tip is a
        // child of the backdrop, so hiding the backdrop takes the tip off screen too.
        setFrame({x - 34, y - h - 40, w + 40, h + 40});
        backView_->addSubview(shared_from_this());
        setHidden(true);
    }
    auto bg = std::make_shared<pf::ImageView>(pf::Image::named("scan_dialog_bg"));
    bg->setFrame(bounds());
    addSubview(bg);
    // For w = 100 and h = 20 the bubble is 140x60 and the label is 105x20 at (17.5, 18): centred
    // across, and 2 points above the middle.
    label->setFrame({(w + 40 - (w + 5)) / 2, (h + 40) / 2 - 2 - h / 2, w + 5, h});
    addSubview(label);
    setBackgroundColor(pf::Color::clear());
}

void DXScanFilterTipView::showAnimation() {
    setAlpha(0);
    std::weak_ptr<DXScanFilterTipView> weak = std::static_pointer_cast<DXScanFilterTipView>(shared_from_this());
    pf::View::animate(kShowSeconds, [this] { setAlpha(1); }, [weak](bool) {
        if (auto self = weak.lock()) {
            self->setHidden(false);
            self->shown = true;
        }
    });
}

void DXScanFilterTipView::hide() {
    // The backdrop exists only after setupLayoutIn, hence the test. Calling hide again changes
    // nothing.
    if (backView_) backView_->setHidden(true);
    setHidden(true);
    shown = false;
}
