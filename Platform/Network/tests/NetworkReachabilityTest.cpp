/*
 * Checks the rule that turns interface facts into a status, then the shared monitor on the real
 * host. The first part uses made-up interfaces and needs no network; the second compares the
 * monitor with a fresh measurement, so it passes online or offline.
 */
#include "Platform/Network/NetworkReachability.h"

#include "Platform/Foundation/NotificationCenter.h"

#include <gtest/gtest.h>

namespace {

using pf::NetworkInterfaceFacts;
using pf::NetworkReachability;
using pf::ReachabilityStatus;

TEST(NetworkReachability, OnlyARunningNonLoopbackInterfaceWithAnAddressReaches) {
    // The four flags are up, running, loopback and address, in that order. Only the loopback flag
    // keeps this one from counting.
    const NetworkInterfaceFacts lo{"lo", true, true, true, true};
    const NetworkInterfaceFacts eth{"eth0", true, true, false, true};
    struct Case {
        std::vector<NetworkInterfaceFacts> interfaces;
        ReachabilityStatus status;
    } cases[] = {
        {{}, ReachabilityStatus::NotReachable},
        {{lo}, ReachabilityStatus::NotReachable},
        {{lo, eth}, ReachabilityStatus::ReachableViaWiFi},
        {{{"eth0", false, false, false, true}}, ReachabilityStatus::NotReachable},  // down
        {{{"eth0", true, false, false, true}}, ReachabilityStatus::NotReachable},   // no carrier
        {{{"eth0", true, true, false, false}}, ReachabilityStatus::NotReachable},   // no address
    };
    for (const auto& c : cases)
        EXPECT_EQ(NetworkReachability::statusForInterfaces(c.interfaces), c.status) << c.interfaces.size();
}

TEST(NetworkReachability, StartingMeasuresOnceAndPostsTheFirstStatus) {
    auto& monitor = NetworkReachability::shared();
    // The monitor lives as long as the process, so this holds only if nothing has started it
    // before.
    EXPECT_EQ(monitor.status(), ReachabilityStatus::Unknown);
    int changes = 0;
    // The observer refers to the local counter, so it has to be removed before the test returns.
    auto id = pf::NotificationCenter::defaultCenter().addObserver(pf::kNetworkReachabilityDidChangeNotification, nullptr,
                                                                   [&](const pf::Notification&) { ++changes; });
    monitor.startMonitoring();
    EXPECT_TRUE(monitor.isMonitoring());
    EXPECT_EQ(monitor.status(), NetworkReachability::statusForInterfaces(NetworkReachability::currentInterfaces()));
    // A measurement never gives Unknown, so the first one always differs from the initial status
    // and posts, even with no network.
    EXPECT_EQ(changes, 1);
    monitor.refresh();  // nothing changed on the host in between
    EXPECT_EQ(changes, 1);
    monitor.stopMonitoring();
    pf::NotificationCenter::defaultCenter().removeObserver(id);
}

}  // namespace
