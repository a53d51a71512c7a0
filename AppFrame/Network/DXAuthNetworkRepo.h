#pragma once
// Anonymous sign-in shared by concurrent callers, the registration of a
// freshly signed-in user under the device identifier, and the user's ID token.
// Callers that arrive while a sign-in is under way wait for it and receive
// the same uid, in the order they arrived. Failures reach waiters as no uid;
// the messages only reach the log.

#include "Platform/Foundation/Error.h"

#include <functional>
#include <optional>
#include <string>

class DXAuthNetworkRepo {
public:
    DXAuthNetworkRepo() = delete;

    using UidCompletion = std::function<void(std::optional<std::string> uid)>;
    using TokenCompletion = std::function<void(std::optional<std::string> token, std::optional<pf::Error> error)>;
    using ErrorCompletion = std::function<void(std::optional<pf::Error> error)>;

    // The cloud function of the device registration.
    static constexpr const char* kDevicePath = "device";

    static void signInIfNeeded(UidCompletion completion = nullptr);
    static void signInAnonymously(UidCompletion completion);
    static void updateDeviceInfo(UidCompletion completion);
    static void postDeviceInfo(const std::optional<std::string>& token, const std::optional<pf::Error>& error,
                               const std::string& deviceIdentifier, ErrorCompletion completion);
    static void getIDToken(const std::optional<std::string>& uid, bool forceRefresh, TokenCompletion completion);
    static void signOut();

    // Tests replace where the device identifier comes from (nullptr: the
    // device kit's persistent identifier).
    static void setDeviceIdentifierProvider(std::function<std::string()> provider);
};
