/*
 * Provides the grid's measurements, the selection mark and the two kinds of cell, one for a
 * document and one for a virtual folder. configure() fills a cell completely, so a reused cell
 * carries over no text or mark from its last item, and it stores the look in selectState for later
 * background changes. A document's cover arrives later from a background queue and is matched
 * against the cell's tag, whereas a folder's cover is fetched directly. Taps on the title and the
 * line below go to onTitleTapBlock outside selection mode; during selection those labels stop
 * taking touches.
 */
#include "Modules/Home/Main/DXHomeFolderCollectionViewCell.h"

#include "Platform/Foundation/Dispatch.h"
#include "Platform/Graphics/AttributedString.h"
#include "Platform/Graphics/Image.h"
#include "Platform/UI/GestureRecognizer.h"

#include <atomic>
#include <cstdio>

namespace {

constexpr double kColumnsBreakpoint = 600;
constexpr double kGap = 16;
constexpr double kExtraMargin = 8;
constexpr double kItemAspect = 202.0 / 150.0;
// The cover's area inside a document cell: in by 20 left, 11 top, 40
// narrower and 66 lower than the cell.
constexpr double kCoverLeft = 20, kCoverTop = 11, kCoverWidthInset = 40, kCoverHeightInset = 66;
constexpr double kFolderTitleArea = 55;

// Shared by all document cells and atomic, so it can be read from any thread.
std::atomic<int> gCoverLoads{0};

pf::Color named(const char* name, pf::Color fallback) { return pf::Color::namedOr(name, fallback); }

// The recognizer keeps the action for as long as the label has it. The callers capture their cell
// by raw pointer, because the cell owns the label and a shared pointer would form a cycle.
void addTitleTap(const std::shared_ptr<pf::Label>& label, std::function<void()> action) {
    auto tap = std::make_shared<pf::TapGestureRecognizer>();
    tap->addTarget([action](pf::GestureRecognizer&) { action(); });
    label->addGestureRecognizer(tap);
}

}  // namespace

std::shared_ptr<pf::Button> DXMakeSelectionMark(double size) {
    auto mark = std::make_shared<pf::Button>(pf::ButtonType::Custom);
    mark->setImage(pf::Image::named("home_unselect"));
    mark->setImage(pf::Image::named("home_selected"), pf::ControlStateSelected);
    // The mark is a button merely for its two state images; with interaction off it does not
    // swallow the tap meant for the cell.
    mark->setUserInteractionEnabled(false);
    mark->setCornerRadius(size / 2);
    mark->setBorderWidth(1.5);
    mark->setBorderColor(named("fill_primary", pf::Color::blue()));
    return mark;
}

// Sets the state image and the fill together. Passing no colour when unselected removes the fill
// that an earlier selection left on a reused cell.
void DXSetSelectionMark(pf::Button& mark, bool selected) {
    mark.setSelected(selected);
    mark.setBackgroundColor(selected ? std::optional<pf::Color>(named("fill_primary", pf::Color::blue())) : std::nullopt);
}

// Two columns below a width of 600, four from there on. A width of 390 gives (390 - 8 - 48) / 2 =
// 167 by about 224.9, and 600 gives (600 - 8 - 80) / 4 = 128 by about 172.4. The width must exceed
// 56 for the two-column result to be positive.
pf::Size DXHomeGridItemSize(double width) {
    int columns = width >= kColumnsBreakpoint ? 4 : 2;
    // There is one more gap than there are columns because the left and right insets count too.
    // The extra 8 points stay unused, so rounding cannot push the last item of a row onto the next
    // one.
    double w = (width - kExtraMargin - kGap * (columns + 1)) / columns;
    return {w, w / 150.0 * 202.0};
}

std::shared_ptr<pf::CollectionViewFlowLayout> DXHomeGridLayout(double width) {
    auto layout = std::make_shared<pf::CollectionViewFlowLayout>();
    layout->itemSize = DXHomeGridItemSize(width);
    layout->minimumInteritemSpacing = kGap;
    layout->minimumLineSpacing = kGap;
    // The bottom inset is 72 instead of 16, so the last row can be scrolled further up from the
    // lower edge.
    layout->sectionInset = {kGap, kGap, kGap + 56, kGap};
    return layout;
}

// Turns "2024-03-05 14:07" into "Mar 5, 2024"; the time has to be present and in range although it
// is not shown. Any other shape gives an empty string, which leaves the label blank.
std::string displayDate(const std::string& createTime) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0;
    char tail = 0;
    // The trailing %c catches leftovers: "2024-03-05 14:07:30" fills six fields, not five, and is
    // refused, as is a date without a time, which fills three.
    if (std::sscanf(createTime.c_str(), "%4d-%2d-%2d %2d:%2d%c", &y, &mo, &d, &h, &mi, &tail) != 5) return {};
    // The month check also guards the index into months. The day is checked against 31 for all
    // months, so February 31 passes.
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59) return {};
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    return std::string(months[mo - 1]) + " " + std::to_string(d) + ", " + std::to_string(y);
}

// ---- Document cell -----------------------------------------------------------

int DXHomeFolderCollectionViewCell::coverLoadCount() { return gCoverLoads.load(); }

DXHomeFolderCollectionViewCell::DXHomeFolderCollectionViewCell() {
    setCornerRadius(8);
    setClipsToBounds(true);
    setBackgroundColor(named("fill_neutrals_f", pf::Color::white()));
    coverBackgroundView = std::make_shared<pf::View>();
    coverBackgroundView->setBackgroundColor(named("fill_neutrals_0_10", pf::Color::white(0.93)));
    coverBackgroundView->setCornerRadius(4);
    coverImageView = std::make_shared<pf::ImageView>();
    coverImageView->setContentMode(pf::ContentMode::ScaleAspectFill);
    coverImageView->setCornerRadius(4);
    coverImageView->setClipsToBounds(true);
    titleLabel = std::make_shared<pf::Label>();
    titleLabel->setFont(pf::Font::systemFont(16, pf::FontWeight::Medium));
    titleLabel->setTextColor(named("font_neutrals_3", pf::Color::black()));
    timeLabel = std::make_shared<pf::Label>();
    timeLabel->setFont(pf::Font::systemFont(12));
    timeLabel->setTextColor(named("font_neutrals_6", pf::Color::gray()));
    pageCountImageView = std::make_shared<pf::ImageView>(pf::Image::named("home_page_count"));
    pageCountLabel = std::make_shared<pf::Label>();
    pageCountLabel->setFont(pf::Font::systemFont(12, pf::FontWeight::Medium));
    pageCountLabel->setTextAlignment(pf::TextAlignment::Right);
    selectStatusView = DXMakeSelectionMark(22);
    draftFlagView = std::make_shared<pf::View>();
    draftFlagView->setBackgroundColor(pf::Color(1.0, 0.49, 0.28));
    draftFlagView->setCornerRadius(3);
    // Later subviews are drawn on top, so the draft flag and the selection mark have to come after
    // the cover they may overlap.
    for (const pf::ViewPtr& v : std::initializer_list<pf::ViewPtr>{coverBackgroundView, coverImageView, titleLabel, timeLabel,
                                                                   pageCountImageView, pageCountLabel, draftFlagView,
                                                                   selectStatusView})
        contentView()->addSubview(v);
    addTitleTap(titleLabel, [this] { onTitleTapWithSender(); });
    addTitleTap(timeLabel, [this] { onTitleTapWithSender(); });
}

void DXHomeFolderCollectionViewCell::layoutSubviews() {
    CollectionViewCell::layoutSubviews();
    pf::Rect b = bounds();
    // In a cell of 150 by 202 the cover is 110 by 136 and ends at 147, three points above the
    // title, which starts at 202 - 52 = 150. Changing the insets or the title's offset alone would
    // close that gap.
    pf::Rect cover{kCoverLeft, kCoverTop, b.width() - kCoverWidthInset, b.height() - kCoverHeightInset};
    coverBackgroundView->setFrame(cover);
    coverImageView->setFrame(cover);
    titleLabel->setFrame({10, b.height() - 52, b.width() - 20, 22});
    timeLabel->setFrame({10, b.height() - 28, b.width() - 60, 18});
    pageCountLabel->setFrame({b.width() - 50, b.height() - 28, 40, 18});
    pageCountImageView->setFrame({b.width() - 62, b.height() - 26, 14, 14});
    selectStatusView->setFrame({b.width() - 32, 8, 22, 22});
    draftFlagView->setFrame({kCoverLeft, kCoverTop, 10, 10});
}

// Fills the cell for one document and one look; a null folder gives empty texts, a count of 0 and
// no cover load. It runs again for a mere selection change, and an unlocked document's cover is
// then read again.
void DXHomeFolderCollectionViewCell::configure(const DXImageFolderAggPtr& folder, SelectStatus look,
                                               const std::string& keyword) {
    coverTransitionIdentifier = "cover." + (folder ? folder->nameWithIndex(0).value_or("") : std::string());
    // A new tag makes cover loads still under way for this cell out of date. If the cell showed A
    // under tag 5 and now shows B under 6, A's image arrives with 5 and is dropped. Other code
    // must therefore leave the tag alone.
    setTag(tag() + 1);
    const int token = tag();
    // Configuring the same document again (a selection change) keeps its
    // cover until the fresh one lands, so the grid does not flicker.
    const DXImageFolderAgg* previous = shownDocument_.lock().get();
    if (previous != folder.get()) coverImageView->setImage(nullptr);
    shownDocument_ = folder;
    if (folder && folder->isLocked()) {
        // The placeholder replaces the cover at once and no load is started. Since the tag has
        // already moved on, a cover requested before the document was locked cannot land over it.
        auto locked = pf::Image::named(kLockedCoverImageName);
        coverImageView->setImage(locked);
        coverBackgroundView->setBackgroundColor(named("fill_secondary_20", pf::Color(0.75, 0.8, 0.9)));
    } else if (folder) {
        coverBackgroundView->setBackgroundColor(named("fill_neutrals_0_10", pf::Color::white(0.93)));
        // Counts requested loads, including those whose image is later dropped.
        ++gCoverLoads;
        std::weak_ptr<pf::View> weak = weak_from_this();
        // Read and decoded off the main thread; set only while the cell
        // still shows this configuration.
        pf::DispatchQueue::global()->async([folder, weak, token] {
            // The captured folder pointer keeps the document alive until this read is done, even
            // if the grid has let go of it.
            auto image = folder->coverImage();
            pf::DispatchQueue::main()->async([weak, token, image] {
                auto self = std::static_pointer_cast<DXHomeFolderCollectionViewCell>(weak.lock());
                // Runs on the main queue, where configure() is expected to run too, so the tag
                // cannot change between this check and setting the image.
                if (self && self->tag() == token) self->coverImageView->setImage(image);
            });
        });
    }
    std::string name = folder ? folder->name() : std::string();
    if (!keyword.empty()) {
        pf::TextAttributes base;
        base.font = pf::Font::systemFont(16, pf::FontWeight::Medium);
        base.foregroundColor = named("font_neutrals_3", pf::Color::black());
        pf::AttributedString styled(name, base);
        // The search is case-sensitive and marks the first match alone; without a match the name
        // keeps the base style.
        if (auto at = name.find(keyword); at != std::string::npos) {
            pf::TextAttributes mark;
            mark.foregroundColor = pf::Color::named("fill_primary").value_or(pf::Color(0.2, 0.78, 0.35));
            // find() counts UTF-8 bytes, but the range is in UTF-16 units, so both numbers are
            // converted. For "Café bill" and the keyword "bill" the byte position is 6 while the
            // range is 5 with length 4.
            styled.addAttributes(mark, {pf::utf16Length(name.substr(0, at)), pf::utf16Length(keyword)});
        }
        titleLabel->setAttributedText(styled);
    } else {
        // Drops the highlighted text of an earlier search before the plain name is set on a reused
        // cell.
        titleLabel->setAttributedText(std::nullopt);
        titleLabel->setText(name);
    }
    timeLabel->setText(folder ? displayDate(folder->createTime()) : std::string());
    pageCountLabel->setText(folder ? std::to_string(folder->pageCount()) : "0");
    // In selection mode the labels let touches through, so a tap on the title chooses the cell
    // instead of running the title action.
    titleLabel->setUserInteractionEnabled(look == SelectStatus::none);
    timeLabel->setUserInteractionEnabled(look == SelectStatus::none);
    draftFlagView->setHidden(!(folder && folder->isDraft()));
    updateBackground(look == SelectStatus::selected);
    pageCountImageView->setHidden(look != SelectStatus::none);
    pageCountLabel->setHidden(look != SelectStatus::none);
    selectStatusView->setHidden(look == SelectStatus::none);
    DXSetSelectionMark(*selectStatusView, look == SelectStatus::selected);
    selectState = look;
    setNeedsLayout();
}

void DXHomeFolderCollectionViewCell::updateBackground(bool selected) {
    setBackgroundColor(selected ? named("fill_secondary_20", pf::Color(0.8, 0.85, 1.0))
                                : named("fill_neutrals_f", pf::Color::white()));
}

// Picks the background again from the stored look, so a chosen cell remains visibly chosen when
// the appearance changes.
void DXHomeFolderCollectionViewCell::traitCollectionDidChange(const pf::TraitCollection&) {
    updateBackground(selectState == SelectStatus::selected);
}

void DXHomeFolderCollectionViewCell::onTitleTapWithSender() {
    // The block is optional; without one the tap has no effect.
    if (onTitleTapBlock) onTitleTapBlock();
}

// ---- Virtual-folder cell -------------------------------------------------------

DXHomeFolderCell::DXHomeFolderCell() {
    setCornerRadius(8);
    setClipsToBounds(true);
    setBackgroundColor(named("fill_secondary_5", pf::Color(0.95, 0.96, 1.0)));
    contentBgImageView = std::make_shared<pf::ImageView>();
    imageView = std::make_shared<pf::ImageView>();
    imageView->setContentMode(pf::ContentMode::ScaleAspectFill);
    imageView->setCornerRadius(4);
    imageView->setClipsToBounds(true);
    titleLabel = std::make_shared<pf::Label>();
    titleLabel->setFont(pf::Font::systemFont(16, pf::FontWeight::Medium));
    titleLabel->setTextColor(named("font_neutrals_3", pf::Color::black()));
    titleLabel->setTextAlignment(pf::TextAlignment::Center);
    subTitleLabel = std::make_shared<pf::Label>();
    subTitleLabel->setFont(pf::Font::systemFont(12));
    subTitleLabel->setTextColor(named("font_neutrals_6", pf::Color::gray()));
    subTitleLabel->setTextAlignment(pf::TextAlignment::Center);
    stateButton = DXMakeSelectionMark(22);
    for (const pf::ViewPtr& v :
         std::initializer_list<pf::ViewPtr>{contentBgImageView, imageView, titleLabel, subTitleLabel, stateButton})
        contentView()->addSubview(v);
    addTitleTap(titleLabel, [this] { onTitleTapWithSender(); });
    addTitleTap(subTitleLabel, [this] { onTitleTapWithSender(); });
}

void DXHomeFolderCell::layoutSubviews() {
    CollectionViewCell::layoutSubviews();
    pf::Rect b = bounds();
    // The square is sized from the cell's width and centred in the height left above the 55 points
    // kept for the two labels.
    double s = b.width() * contentWidthRatio;
    pf::Rect square{(b.width() - s) / 2, (b.height() - kFolderTitleArea - s) / 2, s, s};
    contentBgImageView->setFrame(square);
    // The image covers the middle 80 percent, leaving a tenth of the square as a border on each
    // side where the background shows.
    imageView->setFrame({square.minX() + s * 0.1, square.minY() + s * 0.1, s * 0.8, s * 0.8});
    titleLabel->setFrame({8, b.height() - 50, b.width() - 16, 22});
    subTitleLabel->setFrame({8, b.height() - 26, b.width() - 16, 18});
    stateButton->setFrame({b.width() - 32, 8, 22, 22});
}

// Fills the cell for one virtual folder; a null model gives empty texts, no image and the look of
// an empty folder.
void DXHomeFolderCell::configure(const DXImageFolderVirtualPtr& model, SelectStatus look) {
    titleLabel->setText(model ? model->name() : std::string());
    subTitleLabel->setText(model ? model->subtitle() : std::string());
    // The cover is fetched on the calling thread, so no tag check is needed here, but a slow
    // coverImage() would hold up the grid.
    imageView->setImage(model ? model->coverImage() : nullptr);
    bool hasDocuments = model && !model->folders.empty();
    // An empty folder gets no background picture, just a greyer fill. Both values are set in
    // either case, so a reused cell does not keep those of its previous folder.
    contentBgImageView->setImage(hasDocuments ? pf::Image::named(kFolderBackgroundImageName) : nullptr);
    contentBgImageView->setBackgroundColor(hasDocuments ? std::optional<pf::Color>(pf::Color(0.85, 0.88, 0.97))
                                                        : std::optional<pf::Color>(pf::Color(0.9, 0.91, 0.95)));
    titleLabel->setUserInteractionEnabled(look == SelectStatus::none);
    subTitleLabel->setUserInteractionEnabled(look == SelectStatus::none);
    updateBackground(look == SelectStatus::selected);
    stateButton->setHidden(look == SelectStatus::none);
    DXSetSelectionMark(*stateButton, look == SelectStatus::selected);
    // Kept for traitCollectionDidChange(), which has no other record of whether the cell is
    // chosen.
    selectState = look;
    setNeedsLayout();
}

void DXHomeFolderCell::updateBackground(bool selected) {
    setBackgroundColor(selected ? named("fill_secondary_20", pf::Color(0.8, 0.85, 1.0))
                                : named("fill_secondary_5", pf::Color(0.95, 0.96, 1.0)));
}

void DXHomeFolderCell::traitCollectionDidChange(const pf::TraitCollection&) {
    updateBackground(selectState == SelectStatus::selected);
}

void DXHomeFolderCell::onTitleTapWithSender() {
    if (onTitleTapBlock) onTitleTapBlock();
}
