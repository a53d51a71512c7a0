#pragma once
// The HTTP client's shared network-reachability monitor. The app starts it
// at launch; screens read the status and observe its change notification.
//
// On this host the network is reachable when an interface other than the
// loopback is up and running with an IPv4 or IPv6 address (reported as
// ReachableViaWiFi; there is no cellular link). The status is measured when
// monitoring starts and again at each refresh(), which posts
// kNetworkReachabilityDidChangeNotification on the main thread when the
// status changed. Main thread only.

#include <string>
#include <vector>

namespace pf {

inline constexpr const char* kNetworkReachabilityDidChangeNotification = "pf.NetworkReachabilityDidChange";

enum class ReachabilityStatus { Unknown = -1, NotReachable = 0, ReachableViaWWAN = 1, ReachableViaWiFi = 2 };

// One network interface as the system lists it.
struct NetworkInterfaceFacts {
    std::string name;
    bool up = false;
    bool running = false;
    bool loopback = false;
    bool hasInternetAddress = false;  // an IPv4 or IPv6 address
};

class NetworkReachability {
public:
    static NetworkReachability& shared();

    void startMonitoring();
    void stopMonitoring();
    bool isMonitoring() const { return monitoring_; }
    // Unknown until monitoring first starts.
    ReachabilityStatus status() const { return status_; }
    bool isReachable() const {
        return status_ == ReachabilityStatus::ReachableViaWiFi || status_ == ReachabilityStatus::ReachableViaWWAN;
    }
    // Measures again while monitoring; posts the change notification when
    // the status changed.
    void refresh();

    // The status a set of interfaces gives.
    static ReachabilityStatus statusForInterfaces(const std::vector<NetworkInterfaceFacts>& interfaces);
    // The host's interfaces now.
    static std::vector<NetworkInterfaceFacts> currentInterfaces();

private:
    NetworkReachability() = default;
    void apply(ReachabilityStatus status);

    bool monitoring_ = false;
    ReachabilityStatus status_ = ReachabilityStatus::Unknown;
};

}  // namespace pf
