#pragma once
// Local stand-ins for the analytics and crash-report services. Nothing leaves
// the machine: every event and every non-fatal error is kept in memory (tests
// read it back) and appended as one JSON line to a file under the sandbox's
// caches, so a person can follow what the app reported. Safe from any thread.

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Value.h"

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct DXAnalyticsEvent {
    std::string name;
    pf::Dictionary parameters;
};

class DXAnalyticsService {
public:
    static DXAnalyticsService& shared();

    void logEvent(const std::string& name, const pf::Dictionary& parameters);
    void setUserID(const std::optional<std::string>& userID);
    std::optional<std::string> userID() const;

    std::vector<DXAnalyticsEvent> events() const;
    std::vector<std::string> eventNames() const;
    // Forget the recorded events (tests).
    void reset();

    // "<caches>/analytics/events.jsonl"
    static std::filesystem::path logFile();

private:
    DXAnalyticsService() = default;
    mutable std::mutex mutex_;
    std::vector<DXAnalyticsEvent> events_;
    std::optional<std::string> userID_;
};

class DXCrashReportService {
public:
    static DXCrashReportService& shared();

    void recordError(const pf::Error& error);
    void setUserID(const std::optional<std::string>& userID);
    std::optional<std::string> userID() const;

    std::vector<pf::Error> errors() const;
    void reset();

    // "<caches>/analytics/crash_reports.jsonl"
    static std::filesystem::path logFile();

private:
    DXCrashReportService() = default;
    mutable std::mutex mutex_;
    std::vector<pf::Error> errors_;
    std::optional<std::string> userID_;
};
