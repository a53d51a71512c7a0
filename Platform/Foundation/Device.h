#pragma once
// Facts about the device, read from the Linux system and injectable by tests.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pf {

struct DeviceFacts {
    std::vector<std::string> preferredLanguages;  // e.g. {"en-US"} from LANGUAGE/LC_ALL/LANG
    std::string localeCountry;                    // "US"; "" when unknown
    std::string carrierCountry;                   // ISO code of the cellular carrier; "" (none here)
    std::string osVersion;                        // kernel release
    std::string hardwareModel;                    // uname machine ("x86_64")
    std::uint64_t physicalMemory = 0;             // bytes
    std::string deviceName;                       // host name
    bool isPad = false;
};

// BCP-47 tag of a POSIX locale name: "pt_BR.UTF-8" gives "pt-BR",
// "zh_TW" gives "zh-Hant-TW"; "C", "POSIX" and malformed names give nothing.
std::optional<std::string> languageTagFromPosixLocale(const std::string& name);

class Device {
public:
    static const DeviceFacts& current();
    // Replace the facts (tests) or go back to the system's.
    static void override(const DeviceFacts& facts);
    static void reset();
    static DeviceFacts readSystem();
};

}  // namespace pf
