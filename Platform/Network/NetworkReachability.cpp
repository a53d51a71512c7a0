/*
 * Derives one reachability status from the host's interface list and announces changes to it.
 * Starting and refreshing both measure through the same path, which ends in a comparison with the
 * stored status. Nothing polls in between, so a change on the host goes unnoticed until the next
 * call.
 */
#include "Platform/Network/NetworkReachability.h"

#include "Platform/Foundation/NotificationCenter.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

#include <algorithm>
#include <map>

namespace pf {

NetworkReachability& NetworkReachability::shared() {
    static NetworkReachability monitor;
    return monitor;
}

void NetworkReachability::startMonitoring() {
    monitoring_ = true;
    apply(statusForInterfaces(currentInterfaces()));
}

// The last measured status stays readable; only refresh() stops having an effect.
void NetworkReachability::stopMonitoring() { monitoring_ = false; }

void NetworkReachability::refresh() {
    if (monitoring_) apply(statusForInterfaces(currentInterfaces()));
}

void NetworkReachability::apply(ReachabilityStatus status) {
    if (status == status_) return;
    // Stored before posting, so an observer that asks for the status gets the new one.
    status_ = status;
    NotificationCenter::defaultCenter().post(kNetworkReachabilityDidChangeNotification);
}

ReachabilityStatus NetworkReachability::statusForInterfaces(const std::vector<NetworkInterfaceFacts>& interfaces) {
    bool reachable = std::any_of(interfaces.begin(), interfaces.end(), [](const NetworkInterfaceFacts& i) {
        return i.up && i.running && !i.loopback && i.hasInternetAddress;
    });
    return reachable ? ReachabilityStatus::ReachableViaWiFi : ReachabilityStatus::NotReachable;
}

std::vector<NetworkInterfaceFacts> NetworkReachability::currentInterfaces() {
    std::map<std::string, NetworkInterfaceFacts> byName;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return {};
    // getifaddrs gives one entry per address, so eth0 with an IPv4 and an IPv6 address appears at
    // least twice. Entries are merged by name, and a flag or address seen in one of them counts
    // for the interface.
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_name) continue;
        auto& facts = byName[a->ifa_name];
        facts.name = a->ifa_name;
        facts.up = facts.up || (a->ifa_flags & IFF_UP);
        facts.running = facts.running || (a->ifa_flags & IFF_RUNNING);
        facts.loopback = facts.loopback || (a->ifa_flags & IFF_LOOPBACK);
        if (a->ifa_addr && (a->ifa_addr->sa_family == AF_INET || a->ifa_addr->sa_family == AF_INET6))
            facts.hasInternetAddress = true;
    }
    freeifaddrs(list);
    std::vector<NetworkInterfaceFacts> out;
    for (auto& [name, facts] : byName) out.push_back(facts);
    return out;
}

}  // namespace pf
