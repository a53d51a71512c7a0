/*
 * Holds one process-wide shared pointer to the current activity, which becoming current replaces
 * and resigning clears.
 */
#include "Platform/Foundation/UserActivity.h"

#include "Platform/Foundation/Console.h"

namespace pf {
namespace {
// The system keeps the activity alive while it is current.
std::shared_ptr<UserActivity>& currentActivity() {
    static std::shared_ptr<UserActivity> activity;
    return activity;
}
}  // namespace

void UserActivity::becomeCurrent() {
    currentActivity() = shared_from_this();
    consoleLine("user activity: " + activityType_ + " is current");
}

void UserActivity::resignCurrent() {
    // An activity that another has since replaced clears nothing here: if B became current after
    // A, A resigning leaves B in place.
    if (currentActivity().get() == this) currentActivity().reset();
}

bool UserActivity::isCurrent() const { return currentActivity().get() == this; }

std::shared_ptr<UserActivity> UserActivity::current() { return currentActivity(); }

void UserActivity::resetForTesting() { currentActivity().reset(); }

}  // namespace pf
