#pragma once
// Local stand-in for the anonymous authentication service. The signed-in user
// (uid, ID token, refresh token and expiry) is kept in the keychain, so it
// survives launches until signed out. Sign-in and token refresh are POSTs to
// the "auth_url" setting:
//   <auth_url>/signInAnonymously  {}                       -> {"uid", "idToken", "refreshToken", "expiresIn"}
//   <auth_url>/refreshToken       {"refresh_token": ...}   -> {"idToken", "expiresIn"[, "refreshToken"]}
// with "x-api-key" from the "auth_api_key" setting when set. Without an
// endpoint every sign-in and refresh fails. Completions run on the main
// queue, never inside the call. Tokens are never logged.

#include "Platform/Foundation/Error.h"

#include <functional>
#include <mutex>
#include <optional>
#include <string>

inline constexpr const char* kDXAuthErrorDomain = "DXAuthErrorDomain";

class DXAuthService {
public:
    using SignInCompletion = std::function<void(std::optional<std::string> uid, std::optional<pf::Error> error)>;
    using TokenCompletion = std::function<void(std::optional<std::string> token, std::optional<pf::Error> error)>;

    static constexpr double kRequestTimeoutSeconds = 30;

    static DXAuthService& shared();

    std::optional<std::string> currentUserUID() const;
    void signInAnonymously(SignInCompletion completion);
    // The current user's ID token, refreshed when forced or expired. Fails
    // when no user is signed in.
    void getIDToken(bool forceRefresh, TokenCompletion completion);
    // Forgets the current user; false (with the error) when the keychain
    // could not be updated.
    bool signOut(pf::Error* error = nullptr);

    // Re-reads the stored user (tests switching sandboxes).
    void reload();

private:
    DXAuthService();
    struct User {
        std::string uid, idToken, refreshToken;
        double expiresAt = 0;  // seconds since 1970
    };
    void store(const std::optional<User>& user);
    mutable std::mutex mutex_;
    std::optional<User> user_;
};
