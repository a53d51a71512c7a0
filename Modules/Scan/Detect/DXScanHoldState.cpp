/*
 * Keeps the previous outline and the time its steady period began, so each hold report is compared
 * with the one just before it.
 */
#include "Modules/Scan/Detect/DXScanHoldState.h"

#include "Modules/Scan/Detect/DXScanDetectViewController.h"
#include "Platform/Foundation/Console.h"

bool DXScanHoldState::updateHoldState(long status, const QuadrilateralPtr& quad, double now) {
    if (status != kHoldStatus) {
        lastDetectedTime_ = 0;
        lastDetectedQuad_.reset();
        pf::consoleLine("needChanged=NIL");
        return false;
    }
    bool unchanged = lastDetectedQuad_ && lastDetectedTime_ > 0 &&
                     !DXScanDetectViewController::checkFrameRectChangedBefore(lastDetectedQuad_, quad);
    // Hold reports at 10.0, 10.2 and 10.4 with a still outline leave this at 10.0.
    if (!unchanged) lastDetectedTime_ = now;
    lastDetectedQuad_ = quad;
    pf::consoleLine(std::string("needChanged=") + (unchanged ? "false" : "true"));
    return unchanged;
}

void DXScanHoldState::reset() {
    lastDetectedQuad_.reset();
    lastDetectedTime_ = 0;
}
