#pragma once
// How the one-shot capture screen reports to whoever opened it: the opener
// processes the photo with its quad and answers through the completion
// exactly once, learns the outcome, may relayout a fixed capture area, and
// decides about closing.

#include "Model/Quadrilateral.h"
#include "Platform/Graphics/Image.h"

#include <functional>

class DXScanEasyCameraViewController;

class DXScanEasyCameraViewControllerDelegate {
public:
    virtual ~DXScanEasyCameraViewControllerDelegate() = default;
    virtual void scannerWillProcess(DXScanEasyCameraViewController& scanner, const pf::ImagePtr& image,
                                    const Quadrilateral& quad, std::function<void(bool)> completion) = 0;
    virtual void scannerDidFinish(DXScanEasyCameraViewController& scanner, bool finished, bool isImport) = 0;
    virtual void scannerWillLayoutTo(DXScanEasyCameraViewController& scanner, pf::Size size) = 0;
    // True lets the screen close itself.
    virtual bool scannerShouldClose(DXScanEasyCameraViewController& scanner) = 0;
    virtual void scannerDidLoadView(DXScanEasyCameraViewController& scanner) = 0;
};
