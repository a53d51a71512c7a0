// The first form of the PDF page picking behind "PDF to long image": until
// the page picking lands, a picked PDF is refused with the tools' failure
// text, so the tool never appears to succeed.

#include "Modules/Home/Main/DXHomeViewController.h"
#include "Modules/Home/Main/DXHomeViewControllerSupport.h"

#include "Cellarbase/Sources/DevKit/Toast/DXToast2.h"
#include "Platform/Foundation/Console.h"

void DXHomeViewController::importPDFDocument(const std::optional<std::vector<pf::URL>>& urls) {
    if (!urls || urls->empty()) return;
    pf::consoleLine("PDF to long image: PDF page picking is not available in this build");
    DXToast2::failure(homesupport::localized("some errors happened"));
}
