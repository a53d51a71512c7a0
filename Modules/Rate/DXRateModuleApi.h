#pragma once
// The rating module: the user action that led to the rate prompt. Screens
// record their operation here ("scan", "preview", "save", "share", "ocr")
// and the rating events report it as their "operation" property.

#include <string>

class DXRateModuleApi {
public:
    // Made on first use and kept for the run; main thread only.
    static DXRateModuleApi& shared();

    // Empty until a screen sets it.
    std::string operationType;
    void updateWithOperation(const std::string& operation) { operationType = operation; }

private:
    DXRateModuleApi() = default;
};
