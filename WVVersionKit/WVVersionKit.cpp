/*
 * Compares the running app's version with the last online version kept in the user defaults, and
 * refreshes that version when needed. A check first compares with the stored value and stops if
 * the app is older or the same. Otherwise it asks the service, stores the answer and compares
 * again, and only this second comparison can send a report. The answer is handled on the session's
 * thread, so the status is atomic and the uuid is guarded by a mutex.
 */
#include "WVVersionKit/WVVersionKit.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/UserDefaults.h"

#include <cctype>

namespace {

constexpr const char* kOnlineVersionsPath = "/appsOnlineVersions";
constexpr const char* kReportChannelPath = "/reportAppChannelVersion";
constexpr const char* kDistributionChannel = "appstore";

std::optional<std::string> bundleIdentifier() {
    auto id = pf::Bundle::main().bundleIdentifier();
    if (!id || id->empty()) return std::nullopt;
    return id;
}

std::optional<std::string> shortVersion() {
    auto v = pf::Bundle::main().shortVersionString();
    if (v.empty()) return std::nullopt;
    return v;
}

}  // namespace

std::optional<WVVersionStatus> WVVersionStatusFromRawValue(int rawValue) {
    // The bounds mirror the enum's first and last values and must change with them.
    if (rawValue < 0 || rawValue > 3) return std::nullopt;
    return static_cast<WVVersionStatus>(rawValue);
}

WVVersionKit::WVVersionKit(std::shared_ptr<WVHTTPClient> client) : httpClient(std::move(client)) {}

WVVersionKit& WVVersionKit::shared() {
    static std::shared_ptr<WVVersionKit> instance = create();
    return *instance;
}

std::shared_ptr<WVVersionKit> WVVersionKit::create(std::shared_ptr<WVHTTPClient> client) {
    if (!client) client = WVHTTPClient::create();
    return std::shared_ptr<WVVersionKit>(new WVVersionKit(std::move(client)));
}

std::optional<std::string> WVVersionKit::uuidStr() const {
    std::lock_guard lock(mutex_);
    return uuidStr_;
}

// Walks both strings together, comparing digit runs as numbers and other characters by byte. For
// "2.10" and "2.9" the "2" and "." match, then "10" beats "9" because it has more digits.
int WVVersionKit::compareVersions(const std::string& a, const std::string& b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        bool da = std::isdigit(static_cast<unsigned char>(a[i])), db = std::isdigit(static_cast<unsigned char>(b[j]));
        if (da && db) {
            std::size_t si = i, sj = j;
            while (i < a.size() && std::isdigit(static_cast<unsigned char>(a[i]))) ++i;
            while (j < b.size() && std::isdigit(static_cast<unsigned char>(b[j]))) ++j;
            std::string na = a.substr(si, i - si), nb = b.substr(sj, j - sj);
            // Without leading zeros the longer run is the larger number, so no integer conversion
            // can overflow. A run of zeros becomes empty, which makes "0" equal "00" and smaller
            // than other numbers.
            na.erase(0, std::min(na.find_first_not_of('0'), na.size()));
            nb.erase(0, std::min(nb.find_first_not_of('0'), nb.size()));
            if (na.size() != nb.size()) return na.size() < nb.size() ? -1 : 1;
            if (int c = na.compare(nb); c != 0) return c < 0 ? -1 : 1;
            continue;
        }
        if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
        ++i, ++j;
    }
    // One string is a prefix of the other here, and the longer one is greater: "1.0" ranks below
    // "1.0.0", not equal to it.
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

void WVVersionKit::compareOnlineVersion(bool report) {
    auto appVersion = shortVersion();
    if (!appVersion) return;
    auto online = pf::UserDefaults::standard().objectForKey(kOnlineVersionKey);
    // Without a stored string the status keeps its former value.
    if (!online.isString()) return;
    int order = compareVersions(*appVersion, online.asString());
    if (order > 0) {
        setVersionStatus(WVVersionStatus::newer);
        if (report) reportChannelVersion();
    } else if (order == 0) {
        setVersionStatus(WVVersionStatus::same);
    } else {
        setVersionStatus(WVVersionStatus::older);
    }
}

void WVVersionKit::checkVersion(const std::optional<std::string>& uuid) {
    compareOnlineVersion(false);
    auto status = versionStatus();
    // Only unchecked and newer go on to fetch.
    if (status == WVVersionStatus::older || status == WVVersionStatus::same) return;
    auto identifier = bundleIdentifier();
    if (!identifier) return;
    {
        // Stored before the request goes out, because the report reads it when the answer arrives.
        // A later check replaces it for an answer still pending.
        std::lock_guard lock(mutex_);
        uuidStr_ = uuid;
    }
    std::weak_ptr<WVVersionKit> weakSelf = weak_from_this();
    httpClient->request(true, kOnlineVersionsPath,
                        pf::Dictionary{{"app_dist_channel", kDistributionChannel}, {"app_package_name", *identifier}},
                        std::nullopt,
                        [weakSelf](long status, std::optional<pf::Dictionary> dict, std::optional<std::string>,
                                   std::optional<pf::Error>) {
                            if (status != 200 || !dict) return;
                            const pf::Value reply(std::move(*dict));
                            const pf::Value& version = reply["data"]["version"];
                            if (!version.isString()) return;
                            // Has to be stored before the comparison, which reads the online
                            // version back from the defaults.
                            pf::UserDefaults::standard().setString(version.asString(), kOnlineVersionKey);
                            if (auto self = weakSelf.lock()) self->compareOnlineVersion(true);
                        });
}

void WVVersionKit::reportChannelVersion() {
    auto uuid = uuidStr();
    auto identifier = bundleIdentifier();
    auto version = shortVersion();
    // An empty uuid still counts as present; only a missing one stops the report.
    if (!uuid || !identifier || !version) return;
    httpClient->request(true, kReportChannelPath,
                        pf::Dictionary{{"app_dist_channel", kDistributionChannel},
                                       {"app_uuid", *uuid},
                                       {"app_package_name", *identifier},
                                       {"app_version", *version}},
                        std::nullopt, nullptr);
}
