#pragma once
// The online version check: learns the store's current version of the app
// from the version service and reports a build that runs a newer version than
// that. The last comparison's result is kept in versionStatus; the online
// version is stored in the user default "WVVersionKitOnlineVersion".

#include "WVVersionKit/WVHTTPClient.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

enum class WVVersionStatus : int { unchecked = 0, newer = 1, older = 2, same = 3 };

// Nothing for a raw value outside 0...3.
std::optional<WVVersionStatus> WVVersionStatusFromRawValue(int rawValue);

class WVVersionKit : public std::enable_shared_from_this<WVVersionKit> {
public:
    static constexpr const char* kOnlineVersionKey = "WVVersionKitOnlineVersion";

    static WVVersionKit& shared();
    // A kit on its own client (tests); nullptr makes one from the settings.
    static std::shared_ptr<WVVersionKit> create(std::shared_ptr<WVHTTPClient> client = nullptr);

    WVVersionStatus versionStatus() const { return versionStatus_.load(); }
    void setVersionStatus(WVVersionStatus status) { versionStatus_.store(status); }

    // Compares with the stored online version and, unless that already says
    // the app is current or older, fetches the online version again. Returns
    // at once.
    void checkVersion(const std::optional<std::string>& uuid);

    std::optional<std::string> uuidStr() const;

    // Numeric string comparison: runs of digits compare by value, so "2.10"
    // is greater than "2.9". -1, 0 or 1.
    static int compareVersions(const std::string& a, const std::string& b);

private:
    explicit WVVersionKit(std::shared_ptr<WVHTTPClient> client);
    void compareOnlineVersion(bool report);
    void reportChannelVersion();

    std::atomic<WVVersionStatus> versionStatus_{WVVersionStatus::unchecked};
    std::shared_ptr<WVHTTPClient> httpClient;
    mutable std::mutex mutex_;
    std::optional<std::string> uuidStr_;
};
