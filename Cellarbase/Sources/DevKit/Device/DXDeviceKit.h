#pragma once
// The device's persistent identifier, kept in the keychain so that it
// survives reinstalling the app's files, and the hardware model code.

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

class DXDeviceKit {
public:
    static DXDeviceKit& shared();

    // The identifier: an upper-case UUID text (36 characters), made and
    // stored on first need and the same for the rest of the run. Made under
    // a lock, so concurrent first calls agree on one identifier.
    std::string getUUID();

    // True once getUUID made a new identifier in this run.
    bool isFreshMan() const { return isFreshMan_.load(); }
    void setIsFreshMan(bool value) { isFreshMan_.store(value); }

    // The hardware model code (the system's machine name, "x86_64").
    static std::string deviceModel();

    // A new random UUID in canonical upper-case text form.
    static std::string makeUUIDString();

    // Instances other than shared() serve tests that need a fresh run.
    DXDeviceKit() = default;
    DXDeviceKit(const DXDeviceKit&) = delete;
    DXDeviceKit& operator=(const DXDeviceKit&) = delete;

private:
    std::mutex mutex_;
    std::optional<std::string> identifier_;
    std::atomic<bool> isFreshMan_{false};
};
