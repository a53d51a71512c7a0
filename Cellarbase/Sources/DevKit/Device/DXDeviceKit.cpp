#include "Cellarbase/Sources/DevKit/Device/DXDeviceKit.h"

#include "Cellarbase/Sources/DevKit/KeyChain/DXKeyChainStore.h"
#include "Platform/Foundation/Console.h"
#include "Platform/Foundation/Device.h"

#include <openssl/rand.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <random>

DXDeviceKit& DXDeviceKit::shared() {
    static DXDeviceKit kit;
    return kit;
}

std::string DXDeviceKit::makeUUIDString() {
    std::array<std::uint8_t, 16> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        std::random_device device;
        for (auto& b : bytes) b = static_cast<std::uint8_t>(device());
    }
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    char text[37];
    std::snprintf(text, sizeof text,
                  "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", bytes[0],
                  bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9],
                  bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return text;
}

std::string DXDeviceKit::getUUID() {
    std::lock_guard lock(mutex_);
    if (identifier_) return *identifier_;

    // An empty stored text is no identifier: treat it like a missing item.
    if (auto stored = DXKeyChainStore::stringForKey(DXKeyChainStore::uuidKey()); stored && !stored->empty()) {
        identifier_ = *stored;
        return *identifier_;
    }

    isFreshMan_.store(true);
    std::string identifier = makeUUIDString();
    // Kept for the run even when the keychain refuses it, so that the app
    // does not hand out a different identifier at every call.
    if (!DXKeyChainStore::setStringForKey(identifier, DXKeyChainStore::uuidKey())) {
        pf::consoleLine("device identifier could not be stored in the keychain");
    }
    identifier_ = identifier;
    return identifier;
}

std::string DXDeviceKit::deviceModel() {
    return pf::Device::current().hardwareModel;
}
