#pragma once
// Scan-mode values, shared by the scan screens and the crop screen.

#include <string>

enum class DXScanMode : long { single = 1, batch = 2, idCard = 3, greetingCard = 4, qrCode = 5 };

// The "mode" property of analytics events.
inline std::string DXScanModeEventName(long mode) {
    switch (mode) {
        case 1: return "single";
        case 3: return "card_mode";
        case 5: return "qrcode";
        default: return "batch";
    }
}
