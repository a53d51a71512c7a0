/*
 * Runs one sign-in cycle at a time and hands its result to the callers queued meanwhile.
 * signInIfNeeded queues a completion and the first one starts the cycle: signInAnonymously gets a
 * user from DXAuthService, updateDeviceInfo posts the device identifier for it and refreshes the
 * token, and endCycle empties the queue. The queue has authLock() and the identifier source has
 * providerLock(); callbacks run with both released. Users and tokens themselves are kept by
 * DXAuthService.
 */
#include "AppFrame/Network/DXAuthNetworkRepo.h"

#include "AppFrame/Network/DXAuthService.h"
#include "AppFrame/Network/DXNetworkApiMiddle.h"
#include "Cellarbase/Sources/DevKit/Device/DXDeviceKit.h"
#include "Cellarbase/Sources/DevKit/Log/Log.h"

#include <mutex>
#include <vector>

namespace {

constexpr const char* kDeviceIdParameter = "device_id";

std::mutex& authLock() {
    static std::mutex lock;
    return lock;
}

// Guarded by authLock(). A non-empty list means that a cycle is under way, so whatever fills it
// must also make sure that endCycle runs.
std::vector<DXAuthNetworkRepo::UidCompletion>& waiters() {
    static std::vector<DXAuthNetworkRepo::UidCompletion> list;
    return list;
}

std::mutex& providerLock() {
    static std::mutex lock;
    return lock;
}

std::function<std::string()>& deviceIdentifierProvider() {
    static std::function<std::string()> provider;
    return provider;
}

// The provider is copied under the lock and called after its release, so a slow provider blocks
// nobody and one that sets a new provider does not deadlock.
std::string deviceIdentifier() {
    std::function<std::string()> provider;
    {
        std::lock_guard lock(providerLock());
        provider = deviceIdentifierProvider();
    }
    return provider ? provider() : DXDeviceKit::shared().getUUID();
}

// Ends a cycle with the uid, or with nullopt on failure. authLock() is taken here, so the caller
// must not hold it.
void endCycle(std::optional<std::string> uid) {
    std::vector<DXAuthNetworkRepo::UidCompletion> taken;
    {
        std::lock_guard lock(authLock());
        // A failed cycle leaves no half-registered user behind: the next
        // cycle starts over with a fresh sign-in and registration.
        if (!uid) DXAuthService::shared().signOut();
        // Swapping empties the shared list in one step under the lock; the next caller then sees
        // length 1 and starts a new cycle.
        taken.swap(waiters());
    }
    // Called without the lock, because a completion may call signInIfNeeded or signOut again and
    // std::mutex is not recursive.
    for (auto& completion : taken) completion(uid);
}

}  // namespace

void DXAuthNetworkRepo::setDeviceIdentifierProvider(std::function<std::string()> provider) {
    std::lock_guard lock(providerLock());
    deviceIdentifierProvider() = std::move(provider);
}

void DXAuthNetworkRepo::signInIfNeeded(UidCompletion completion) {
    std::size_t length;
    {
        std::lock_guard lock(authLock());
        // An empty completion is replaced by one that does nothing, so it still counts in the
        // length and endCycle can call every entry unchecked.
        waiters().push_back(completion ? std::move(completion) : UidCompletion([](std::optional<std::string>) {}));
        length = waiters().size();
    }
    // The length was read under the lock, so exactly one caller per cycle sees 1: of three callers
    // A, B and C, A gets 1 and starts, while B and C get 2 and 3 and just wait. Started after the
    // lock is released, since an existing user makes endCycle run right inside this call.
    if (length == 1) signInAnonymously(endCycle);
}

void DXAuthNetworkRepo::signInAnonymously(UidCompletion completion) {
    auto finish = [completion](std::optional<std::string> uid) {
        if (completion) completion(std::move(uid));
    };
    // An existing user is answered at once, on the calling thread, without registering the device
    // again.
    if (auto uid = DXAuthService::shared().currentUserUID()) return finish(*uid);
    DXAuthService::shared().signInAnonymously([finish](std::optional<std::string> uid, std::optional<pf::Error> error) {
        if (!uid) {
            Log::error("signInAnonymously error: %@", error ? error->localizedDescription() : std::string("nil"));
            return finish(std::nullopt);
        }
        // The new uid is not passed on; updateDeviceInfo reads the current user again and reports
        // that one.
        updateDeviceInfo(finish);
    });
}

// Works in three steps: get a token, post the device identifier with it, then force a new token. A
// failure at any step is logged and reported as nullopt. An empty identifier or a missing user
// fails before any request is sent.
void DXAuthNetworkRepo::updateDeviceInfo(UidCompletion completion) {
    auto fail = [completion](const pf::Error& error) {
        Log::error("updateDeviceInfo failed: %@", error.localizedDescription());
        if (completion) completion(std::nullopt);
    };
    const std::string deviceId = deviceIdentifier();
    if (deviceId.empty()) return fail(DXNetworkApiMiddle::makeError(-1, "get uuid failed"));
    auto& auth = DXAuthService::shared();
    if (!auth.currentUserUID()) return fail(DXNetworkApiMiddle::makeError(-1, "updateDeviceInfo need login"));
    auth.getIDToken(false, [completion, fail, deviceId](std::optional<std::string> token, std::optional<pf::Error> tokenError) {
        postDeviceInfo(token, tokenError, deviceId, [completion, fail](std::optional<pf::Error> error) {
            if (error) return fail(*error);
            auto& auth = DXAuthService::shared();
            // The user may have signed out while the post was running, so it is checked again
            // before the refresh.
            if (!auth.currentUserUID()) {
                Log::error("updateDeviceInfo failed: 登录用户为空！！！");
                if (completion) completion(std::nullopt);
                return;
            }
            // Forced, because a cached token would date from before the registration. The uid is
            // read after the refresh, so a sign-out in between gives nullopt.
            auth.getIDToken(true, [completion](std::optional<std::string> token, std::optional<pf::Error> refreshError) {
                auto uid = DXAuthService::shared().currentUserUID();
                if (uid && !refreshError) {
                    if (completion) completion(uid);
                    return;
                }
                Log::error("refresh id token failed: %@",
                           refreshError ? refreshError->localizedDescription() : std::string("登录用户未空！！！"));
                if (completion) completion(std::nullopt);
            });
        });
    });
}

// Takes the outcome of a token request as it is, so callers need not check it first. An error wins
// even if a token came with it, and with neither the result is "token empty". The reply body is
// ignored; no error means success.
void DXAuthNetworkRepo::postDeviceInfo(const std::optional<std::string>& token, const std::optional<pf::Error>& error,
                                       const std::string& deviceIdentifier, ErrorCompletion completion) {
    if (token && !error) {
        DXNetworkApiMiddle::shared().post(kDevicePath, {{kDeviceIdParameter, deviceIdentifier}}, *token,
                                          [completion](std::optional<pf::Data>, std::optional<pf::Error> replyError) {
                                              if (completion) completion(replyError);
                                          });
        return;
    }
    if (completion) completion(error ? *error : DXNetworkApiMiddle::makeError(-1, "token empty"));
}

// The uid only has to be present; the token belongs to the current user. With no uid or no user
// the completion gets neither token nor error, at once and on the calling thread.
void DXAuthNetworkRepo::getIDToken(const std::optional<std::string>& uid, bool forceRefresh, TokenCompletion completion) {
    auto& auth = DXAuthService::shared();
    if (!uid || !auth.currentUserUID()) {
        if (completion) completion(std::nullopt, std::nullopt);
        return;
    }
    auth.getIDToken(forceRefresh, [completion](std::optional<std::string> token, std::optional<pf::Error> error) {
        if (!completion) return;
        if (token) return completion(token, std::nullopt);
        completion(std::nullopt, error);
    });
}

// Locked against endCycle, which may sign out too. The waiters are left in place, since a running
// cycle still has to answer them.
void DXAuthNetworkRepo::signOut() {
    std::lock_guard lock(authLock());
    DXAuthService::shared().signOut();
}
