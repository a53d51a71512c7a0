#pragma once
// The auto-capture hold test over the live detector's reports: a hold is
// reported from the second consecutive "Hold still" report whose outline did
// not move (the detector's moved test), and for every further one; any move
// or any other status breaks it.

#include "Model/Quadrilateral.h"

class DXScanHoldState {
public:
    static constexpr long kHoldStatus = 2;

    // The next report (status, normalised quad) at time `now`; true when it
    // is a hold. Writes the "needChanged=" console line.
    bool updateHoldState(long status, const QuadrilateralPtr& quad, double now);
    // Forgets the steady period (the screen disappeared).
    void reset();

    const QuadrilateralPtr& lastDetectedQuad() const { return lastDetectedQuad_; }
    double lastDetectedTime() const { return lastDetectedTime_; }
    void clearLastDetectedTime() { lastDetectedTime_ = 0; }

private:
    QuadrilateralPtr lastDetectedQuad_;
    double lastDetectedTime_ = 0;
};
