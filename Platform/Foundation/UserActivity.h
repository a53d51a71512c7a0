#pragma once
// A user activity the app offers the system: what the user is doing, with
// the texts and flags that let search and the voice assistant find it and
// suggest it again. One activity at a time is current (becomeCurrent);
// main thread only.

#include <memory>
#include <set>
#include <string>

namespace pf {

class UserActivity : public std::enable_shared_from_this<UserActivity> {
public:
    explicit UserActivity(std::string activityType) : activityType_(std::move(activityType)) {}
    const std::string& activityType() const { return activityType_; }

    std::string title;
    std::set<std::string> keywords;
    bool eligibleForSearch = false;
    bool eligibleForPrediction = false;
    std::string suggestedInvocationPhrase;

    // Makes this the current activity in place of any other.
    void becomeCurrent();
    void resignCurrent();
    bool isCurrent() const;
    // The activity last made current and not resigned, or none.
    static std::shared_ptr<UserActivity> current();
    // Forgets the current activity (a fresh application in tests).
    static void resetForTesting();

private:
    std::string activityType_;
};
using UserActivityPtr = std::shared_ptr<UserActivity>;

}  // namespace pf
