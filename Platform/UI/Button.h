#pragma once
// A button: title, title colour, image and background image per state (a
// state without its own falls back to normal), laid out as image then title,
// placed in the content rectangle by the horizontal alignment and moved by
// the edge insets. An image larger than the content rectangle is shrunk,
// keeping its proportions, until it fits.

#include "Platform/Graphics/Image.h"
#include "Platform/UI/Control.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"

#include <map>
#include <optional>
#include <string>

namespace pf {

enum class ButtonType { Custom, System };

class Button : public Control {
public:
    explicit Button(ButtonType type = ButtonType::Custom, Rect frame = {});
    ButtonType buttonType() const { return type_; }

    std::optional<std::string> titleForState(unsigned state) const;
    void setTitle(std::optional<std::string> title, unsigned state = ControlStateNormal);
    std::optional<Color> titleColorForState(unsigned state) const;
    void setTitleColor(std::optional<Color> color, unsigned state = ControlStateNormal);
    ImagePtr imageForState(unsigned state) const;
    void setImage(ImagePtr image, unsigned state = ControlStateNormal);
    ImagePtr backgroundImageForState(unsigned state) const;
    void setBackgroundImage(ImagePtr image, unsigned state = ControlStateNormal);

    std::optional<std::string> currentTitle() const { return titleForState(state()); }
    ImagePtr currentImage() const { return imageForState(state()); }

    const std::shared_ptr<Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ImageView>& imageView() const { return imageView_; }

    EdgeInsets contentEdgeInsets() const { return contentInsets_; }
    void setContentEdgeInsets(EdgeInsets e) { contentInsets_ = e; setNeedsLayout(); }
    EdgeInsets titleEdgeInsets() const { return titleInsets_; }
    void setTitleEdgeInsets(EdgeInsets e) { titleInsets_ = e; setNeedsLayout(); }
    EdgeInsets imageEdgeInsets() const { return imageInsets_; }
    void setImageEdgeInsets(EdgeInsets e) { imageInsets_ = e; setNeedsLayout(); }

    void setEnabled(bool e) override;
    void setSelected(bool s) override;
    void setHighlighted(bool h) override;

    void layoutSubviews() override;
    Size intrinsicContentSize(double widthLimit = 0) const override;
    Size sizeThatFits(Size size) const override;
    void draw(GraphicsContext& ctx, const Rect& rect) const override;

private:
    void updateContent();
    template <class T>
    static std::optional<T> lookup(const std::map<unsigned, T>& m, unsigned state);

    ButtonType type_;
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<ImageView> imageView_;
    std::map<unsigned, std::string> titles_;
    std::map<unsigned, Color> titleColors_;
    std::map<unsigned, ImagePtr> images_, backgrounds_;
    EdgeInsets contentInsets_, titleInsets_, imageInsets_;
};

}  // namespace pf
