#pragma once
// The mode list's cells: the vertical cell of the full-screen side column
// (a rounded name that fills with the primary colour when chosen) and the
// horizontal cell (a name with a small dot under it when chosen).

#include "Platform/UI/CollectionView.h"
#include "Platform/UI/Label.h"

#include <string>

class DXScanModeStateVerticalCell : public pf::CollectionViewCell {
public:
    static constexpr const char* kReuseIdentifier = "DXScanModeStateVerticalCell";
    static constexpr double kLabelHeight = 40;
    DXScanModeStateVerticalCell();
    std::string className() const override { return kReuseIdentifier; }
    const std::shared_ptr<pf::Label>& contentLabel() const { return contentLabel_; }
    void setSelected(bool selected) override;

private:
    std::shared_ptr<pf::Label> contentLabel_;
};

class DXScanModeStateHorizontalCell : public pf::CollectionViewCell {
public:
    static constexpr const char* kReuseIdentifier = "DXScanModeStateHorizontalCell";
    DXScanModeStateHorizontalCell();
    std::string className() const override { return kReuseIdentifier; }
    const std::shared_ptr<pf::Label>& contentLabel() const { return contentLabel_; }
    const pf::ViewPtr& pointView() const { return pointView_; }
    // The name, with the label as wide as the name (at most 200 points).
    void configTitle(const std::string& title);
    // The width the cell wants for its name.
    double fittingWidth() const;
    void setSelected(bool selected) override;

private:
    std::shared_ptr<pf::Label> contentLabel_;
    pf::ViewPtr pointView_;
    pf::ConstraintPtr labelWidth_;
};
