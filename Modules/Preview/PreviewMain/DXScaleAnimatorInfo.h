#pragma once
// How a screen describes its end of a zoom transition: a snapshot of the
// whole screen, a snapshot of the view that flies between the ends, and
// where that view sits on this end.

#include "Platform/Graphics/Geometry.h"
#include "Platform/UI/View.h"

#include <functional>
#include <memory>

class DXScaleAnimatorInfo {
public:
    DXScaleAnimatorInfo(pf::ViewPtr vcSnapshotView, pf::ViewPtr viewSnapshotView, pf::Rect viewFrame)
        : vcSnapshotView(std::move(vcSnapshotView)), viewSnapshotView(std::move(viewSnapshotView)), viewFrame(viewFrame) {}
    pf::ViewPtr vcSnapshotView;
    pf::ViewPtr viewSnapshotView;
    pf::Rect viewFrame;
    std::function<void()> completion = [] {};
};

class DXScaleAnimatorProtocol {
public:
    virtual ~DXScaleAnimatorProtocol() = default;
    virtual DXScaleAnimatorInfo animatorOriginalInfo() = 0;
    virtual DXScaleAnimatorInfo animatorTargetInfo() = 0;
};
