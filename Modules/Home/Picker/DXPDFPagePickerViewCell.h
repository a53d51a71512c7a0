#pragma once
// One row of the PDF page picker: the rendered page, its number and a
// selection mark, laid out as the rows of the documents' page picker. The
// page is drawn off the main thread; a late image is shown only while the
// cell still shows the page it was asked for.

#include "Modules/Home/Picker/DXFolderImagePickerCollectionViewCell.h"
#include "Modules/Home/Picker/DXPDFPageImage.h"

#include <memory>
#include <string>

class DXPDFPagePickerViewCell : public DXFolderImagePickerCollectionViewCell {
public:
    static constexpr const char* kReuseIdentifier = "DXPDFPagePickerViewCell";

    std::string className() const override { return kReuseIdentifier; }

    // Shows the page's number and asks for its image.
    void configure(const DXPDFPageImagePtr& page);
    const DXPDFPageImagePtr& page() const { return page_; }

private:
    DXPDFPageImagePtr page_;
};
