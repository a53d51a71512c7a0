/*
 * Keeps analytics events and non-fatal errors in memory and mirrors each to a file of JSON lines.
 * Both singletons work alike: under its own mutex, a service adds the record to its vector and
 * then appends a timestamped line, so both follow the same order. Readers get copies made under
 * that mutex. reset() empties only the vector; the file and the user ID stay as they are.
 */
#include "AppFrame/Statistic/DXAnalyticsService.h"

#include "Platform/Foundation/Json.h"
#include "Platform/Foundation/Sandbox.h"

#include <fstream>

namespace {

// One JSON object per line; a failed append loses only the readable copy, the
// in-memory record stays complete.
void appendLine(const std::filesystem::path& file, const pf::Value& record) {
    // The error code keeps create_directories from throwing. Its value is not needed: without the
    // directory the stream does not open and the line is skipped.
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    std::ofstream out(file, std::ios::app);
    if (out) out << pf::json::serialize(record) << '\n';
}

// Sets "time" at the top level of the record. Event parameters are nested one level down, so a
// caller's own "time" entry is kept.
pf::Value timestamped(pf::Dictionary record) {
    record["time"] = pf::Date::now().secondsSince1970;
    return pf::Value(std::move(record));
}

}  // namespace

DXAnalyticsService& DXAnalyticsService::shared() {
    static DXAnalyticsService instance;
    return instance;
}

std::filesystem::path DXAnalyticsService::logFile() { return pf::Sandbox::shared().caches() / "analytics" / "events.jsonl"; }

void DXAnalyticsService::logEvent(const std::string& name, const pf::Dictionary& parameters) {
    // Held through the file write as well, so lines from two threads cannot mix; other callers
    // wait for the disk meanwhile.
    std::lock_guard lock(mutex_);
    events_.push_back({name, parameters});
    appendLine(logFile(), timestamped({{"event", name}, {"parameters", pf::Value(parameters)}}));
}

void DXAnalyticsService::setUserID(const std::optional<std::string>& userID) {
    std::lock_guard lock(mutex_);
    userID_ = userID;
}

std::optional<std::string> DXAnalyticsService::userID() const {
    std::lock_guard lock(mutex_);
    return userID_;
}

std::vector<DXAnalyticsEvent> DXAnalyticsService::events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

std::vector<std::string> DXAnalyticsService::eventNames() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    for (const auto& e : events_) names.push_back(e.name);
    return names;
}

void DXAnalyticsService::reset() {
    std::lock_guard lock(mutex_);
    events_.clear();
}

DXCrashReportService& DXCrashReportService::shared() {
    static DXCrashReportService instance;
    return instance;
}

std::filesystem::path DXCrashReportService::logFile() {
    return pf::Sandbox::shared().caches() / "analytics" / "crash_reports.jsonl";
}

// Errors have their own mutex and file, so only the "time" values relate them to the events.
void DXCrashReportService::recordError(const pf::Error& error) {
    std::lock_guard lock(mutex_);
    errors_.push_back(error);
    appendLine(logFile(), timestamped({{"domain", error.domain},
                                       {"code", static_cast<std::int64_t>(error.code)},
                                       {"description", error.localizedDescription()}}));
}

void DXCrashReportService::setUserID(const std::optional<std::string>& userID) {
    std::lock_guard lock(mutex_);
    userID_ = userID;
}

std::optional<std::string> DXCrashReportService::userID() const {
    std::lock_guard lock(mutex_);
    return userID_;
}

std::vector<pf::Error> DXCrashReportService::errors() const {
    std::lock_guard lock(mutex_);
    return errors_;
}

void DXCrashReportService::reset() {
    std::lock_guard lock(mutex_);
    errors_.clear();
}
