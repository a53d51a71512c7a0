/*
 * Keeps one anonymous user with its tokens, in memory and in the keychain, and talks to the
 * authentication service over JSON posts. Sign-in and refresh go through postToAuth, check the
 * reply, and save through store, which writes both copies; reload reads the keychain copy back.
 * mutex_ guards user_ and is released during requests and before completions, so a completion may
 * call the service again. Results of requests and of getIDToken arrive on the main queue.
 */
#include "AppFrame/Network/DXAuthService.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Json.h"
#include "Platform/Foundation/Keychain.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Network/JSONBody.h"
#include "Platform/Network/ServiceSettings.h"
#include "Platform/Network/URLSession.h"

namespace {

constexpr const char* kAuthURLSetting = "auth_url";
constexpr const char* kAuthKeySetting = "auth_api_key";
constexpr const char* kUserKey = "anonymous_user";
// In seconds; used when a reply gives no usable "expiresIn".
constexpr double kDefaultTokenLifetime = 3600;
// A token this close to its expiry is refreshed before use.
constexpr double kExpiryMarginSeconds = 60;

// kBadReply covers a refused status as well as a body that is not a JSON object or lacks a
// required field; a missing service address is reported as kNetworkError.
enum AuthErrorCode : long { kNetworkError = 17020, kNoCurrentUser = 17011, kBadReply = 17999, kKeychainError = 17995 };

pf::Keychain keychain() { return pf::Keychain(pf::Bundle::main().bundleIdentifier().value_or("foliowright") + ".auth"); }

pf::Error authError(long code, const std::string& message) { return pf::Error::make(kDXAuthErrorDomain, code, message); }

// Used for answers known without a request, so that a completion does not run inside the call that
// was given it.
void onMain(pf::Task task) { pf::RunLoop::main().async(std::move(task)); }

// POSTs one JSON body to "<auth_url>/<path>" and hands the reply object (or
// the error) to `done` on the main queue.
void postToAuth(const std::string& path, const pf::Dictionary& body,
                std::function<void(std::optional<pf::Dictionary>, std::optional<pf::Error>)> done) {
    auto base = pf::ServiceSettings::value(kAuthURLSetting);
    if (!base) return onMain([done] { done(std::nullopt, authError(kNetworkError, "authentication service not configured")); });
    pf::URLRequest request;
    request.url = *base + "/" + path;
    request.method = "POST";
    request.timeoutSeconds = DXAuthService::kRequestTimeoutSeconds;
    request.body = pf::encodeJSONBody(pf::Value(body)).value_or("{}");
    request.setHeader("content-type", "application/json");
    // The key is optional: without the setting the request goes out with no such header.
    if (auto key = pf::ServiceSettings::value(kAuthKeySetting)) request.setHeader("x-api-key", *key);
    pf::URLSession::ephemeral(pf::URLSession::Delivery::MainQueue)
        ->dataTask(request, [done](std::optional<pf::Data> data, std::optional<pf::HTTPURLResponse> response,
                                   std::optional<pf::Error> error) {
            if (error) return done(std::nullopt, authError(kNetworkError, error->localizedDescription()));
            // Only 200 with a body passes; a 204 is refused as well. The message shows status 0
            // when there was no response at all.
            if (!response || response->statusCode != 200 || !data)
                return done(std::nullopt, authError(kBadReply, "authentication service refused the request (status " +
                                                                   std::to_string(response ? response->statusCode : 0) +
                                                                   ")"));
            auto parsed = pf::parseJSONBody(*data);
            if (!parsed || !parsed->isDictionary()) return done(std::nullopt, authError(kBadReply, "bad authentication reply"));
            done(parsed->asDictionary(), std::nullopt);
        });
}

// Turns a lifetime into an absolute time, counted from when the reply is handled: at 1000 with
// "expiresIn" 600 the result is 1600. An absolute time stays meaningful when the record is read
// back after a restart.
double expiryFrom(const pf::Dictionary& reply) {
    auto it = reply.find("expiresIn");
    double lifetime = it == reply.end() ? kDefaultTokenLifetime : it->second.asDouble(kDefaultTokenLifetime);
    return pf::Date::now().secondsSince1970 + lifetime;
}

// A missing key reads as empty text, so the reply checks below need only test for empty.
std::string stringIn(const pf::Dictionary& reply, const char* key) {
    auto it = reply.find(key);
    return it == reply.end() ? std::string() : it->second.asString();
}

}  // namespace

DXAuthService& DXAuthService::shared() {
    static DXAuthService instance;
    return instance;
}

DXAuthService::DXAuthService() { reload(); }

// Memory is cleared first, so an absent or unreadable record leaves no user. Only the uid is
// required; with an empty idToken the user is kept, and getIDToken then fetches a new token.
void DXAuthService::reload() {
    std::lock_guard lock(mutex_);
    user_.reset();
    auto text = keychain().stringForKey(kUserKey);
    if (!text) return;
    auto parsed = pf::json::parse(*text);
    if (!parsed || !parsed->isDictionary() || (*parsed)["uid"].asString().empty()) return;
    user_ = User{(*parsed)["uid"].asString(), (*parsed)["idToken"].asString(), (*parsed)["refreshToken"].asString(),
                 (*parsed)["expiresAt"].asDouble()};
}

// Replaces both copies, or drops both for nullopt. It does not lock by itself, because its callers
// already hold the non-recursive mutex_ while they compare and change user_.
void DXAuthService::store(const std::optional<User>& user) {
    // Called with mutex_ held.
    user_ = user;
    if (!user) {
        keychain().removeItem(kUserKey);
        return;
    }
    pf::Dictionary record{{"uid", user->uid},
                          {"idToken", user->idToken},
                          {"refreshToken", user->refreshToken},
                          {"expiresAt", user->expiresAt}};
    keychain().setString(pf::json::serialize(pf::Value(record)), kUserKey);
}

std::optional<std::string> DXAuthService::currentUserUID() const {
    std::lock_guard lock(mutex_);
    if (!user_) return std::nullopt;
    return user_->uid;
}

// Asks for a new user without looking at the current one, which a good reply replaces; callers who
// want to keep it check currentUserUID first. The completion gets either a uid or an error, not
// both.
void DXAuthService::signInAnonymously(SignInCompletion completion) {
    // The lambda keeps a plain this, so the object must outlive the request, as the static
    // instance in shared() does.
    postToAuth("signInAnonymously", {}, [this, completion](std::optional<pf::Dictionary> reply, std::optional<pf::Error> error) {
        std::optional<std::string> uid;
        if (reply) {
            User user{stringIn(*reply, "uid"), stringIn(*reply, "idToken"), stringIn(*reply, "refreshToken"),
                      expiryFrom(*reply)};
            // Both fields are needed before anything is stored, so a partial reply leaves the
            // earlier user untouched.
            if (user.uid.empty() || user.idToken.empty()) {
                error = authError(kBadReply, "bad authentication reply");
            } else {
                std::lock_guard lock(mutex_);
                store(user);
                uid = user.uid;
            }
        }
        if (completion) completion(uid, uid ? std::nullopt : error);
    });
}

// Answers from the stored token when it is fresh enough, else asks for a new one. It works on a
// copy of the user, so the lock is not held while the request runs.
void DXAuthService::getIDToken(bool forceRefresh, TokenCompletion completion) {
    std::optional<User> user;
    {
        std::lock_guard lock(mutex_);
        user = user_;
    }
    if (!user) return onMain([completion] {
        if (completion) completion(std::nullopt, authError(kNoCurrentUser, "no user is signed in"));
    });
    // With expiresAt 1600 the token is used up to 1539 and refreshed from 1540 on, so that it does
    // not run out on its way to the server.
    bool fresh = user->expiresAt - kExpiryMarginSeconds > pf::Date::now().secondsSince1970;
    if (!forceRefresh && fresh && !user->idToken.empty()) {
        return onMain([completion, token = user->idToken] {
            if (completion) completion(token, std::nullopt);
        });
    }
    // The uid is captured to recognise, when the reply comes, whether the same user is still
    // signed in.
    postToAuth("refreshToken", {{"refresh_token", user->refreshToken}},
               [this, completion, uid = user->uid](std::optional<pf::Dictionary> reply, std::optional<pf::Error> error) {
                   std::optional<std::string> token;
                   if (reply) {
                       std::string idToken = stringIn(*reply, "idToken");
                       // Held to the end of this block, so that the check of user_ and the store
                       // are one step; it is released before the completion runs.
                       std::lock_guard lock(mutex_);
                       if (idToken.empty()) {
                           error = authError(kBadReply, "bad token reply");
                       } else if (!user_ || user_->uid != uid) {
                           error = authError(kNoCurrentUser, "the user signed out meanwhile");
                       } else {
                           // Starts from the current record rather than the copy taken before the
                           // request, so changes stored meanwhile survive.
                           User updated = *user_;
                           updated.idToken = idToken;
                           updated.expiresAt = expiryFrom(*reply);
                           // A reply without a refresh token keeps the one already stored.
                           if (auto refresh = stringIn(*reply, "refreshToken"); !refresh.empty()) updated.refreshToken = refresh;
                           store(updated);
                           token = idToken;
                       }
                   }
                   if (completion) completion(token, token ? std::nullopt : error);
               });
}

// Memory is cleared whatever the keychain does. False means that the stored record is still there,
// and a later reload would read it again; error may be null.
bool DXAuthService::signOut(pf::Error* error) {
    std::lock_guard lock(mutex_);
    user_.reset();
    auto chain = keychain();
    // Nothing stored counts as success, so signing out twice returns true both times.
    if (!chain.stringForKey(kUserKey)) return true;
    if (chain.removeItem(kUserKey)) return true;
    if (error) *error = authError(kKeychainError, "the stored user could not be removed");
    return false;
}
