#pragma once
// Opens the sibling edition: through its lead link when the system can open
// it, else through the store page the remote configuration names, and counts
// every attempt ("dx_1_campaign_lead"). The record of which edition to open
// is read from the remote configuration once per instance.

#include <optional>
#include <string>

class DXAppLeadManager {
public:
    enum class AppLeadType { free, zaza };
    struct AppLeadInfo {
        AppLeadType type = AppLeadType::free;
        std::string link;  // the edition's store page, "" when not configured
    };

    static constexpr const char* kConfigKey = "scanner_app_lead_link_info";
    static constexpr const char* kLeadEvent = "dx_1_campaign_lead";
    static constexpr const char* kLeadHost = "lead";

    static DXAppLeadManager& shared();
    DXAppLeadManager() = default;
    virtual ~DXAppLeadManager() = default;

    // Loaded on first use, then kept.
    virtual const AppLeadInfo& info();
    virtual void openLead(const std::optional<std::string>& from);

    // "foliowright-plus://lead?from=…" for the plus edition, "foliowright-free"
    // for the free one; no query without a from text.
    static std::string leadLink(const AppLeadInfo& info, const std::optional<std::string>& from);
    static AppLeadInfo loadInfo();

private:
    std::optional<AppLeadInfo> info_;
};
