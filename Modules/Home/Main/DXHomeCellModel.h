#pragma once
// One item of a document grid: a document or a virtual folder of the
// library, and whether it is chosen in selection mode. Screens change the
// choice in place, so the model is a shared object.

#include "Model/DXImageFolderProtocol.h"

#include <memory>

class DXHomeCellModel {
public:
    DXHomeCellModel(DXImageFolderItemPtr folder, bool isChoosed) : folderModel(std::move(folder)), isChoosed(isChoosed) {}
    static std::shared_ptr<DXHomeCellModel> initWithFolder(DXImageFolderItemPtr folder, bool isChoosed) {
        return std::make_shared<DXHomeCellModel>(std::move(folder), isChoosed);
    }
    DXImageFolderItemPtr folderModel;
    bool isChoosed = false;
};
using DXHomeCellModelPtr = std::shared_ptr<DXHomeCellModel>;
