/*
 * Builds a custom-scheme link from a cached configuration record, tries it, and falls back to the
 * web link in the same record. openLead drives the flow: info() calls loadInfo when nothing is
 * cached yet, and leadLink turns the type into a scheme. Tracking comes last and runs whichever
 * branch was taken, even when nothing could be opened.
 */
#include "AppFrame/Lead/DXAppLeadManager.h"

#include "AppFrame/Statistic/DXStatisticTool.h"
#include "Platform/Foundation/URL.h"
#include "Platform/UI/Application.h"

namespace {
constexpr const char* kPlusScheme = "foliowright-plus";
constexpr const char* kFreeScheme = "foliowright-free";
constexpr const char* kNotSet = "not_set";
}  // namespace

DXAppLeadManager& DXAppLeadManager::shared() {
    static DXAppLeadManager manager;
    return manager;
}

const DXAppLeadManager::AppLeadInfo& DXAppLeadManager::info() {
    if (!info_) info_ = loadInfo();
    return *info_;
}

// A missing or wrongly typed level yields the defaults, free with an empty link. The two fields
// are read independently: a "zaza" entry with type "zaza" and link 7 gives the plus scheme with no
// store page to fall back on.
DXAppLeadManager::AppLeadInfo DXAppLeadManager::loadInfo() {
    AppLeadInfo out;
    auto config = DXStatisticTool::getConfigDictWithKey(kConfigKey);
    if (!config || !config->isDictionary()) return out;
    const auto& dict = config->asDictionary();
    auto entry = dict.find("zaza");
    if (entry == dict.end() || !entry->second.isDictionary()) return out;
    const auto& record = entry->second.asDictionary();
    if (auto type = record.find("type"); type != record.end() && type->second.isString() && type->second.asString() == "zaza")
        out.type = AppLeadType::zaza;
    if (auto link = record.find("link"); link != record.end() && link->second.isString()) out.link = link->second.asString();
    return out;
}

// Only nullopt leaves the query out; a from text that is present but empty still adds "?from=".
std::string DXAppLeadManager::leadLink(const AppLeadInfo& info, const std::optional<std::string>& from) {
    std::string link = std::string(info.type == AppLeadType::zaza ? kPlusScheme : kFreeScheme) + "://" + kLeadHost;
    if (from) link += "?from=" + pf::percentEncode(*from);
    return link;
}

void DXAppLeadManager::openLead(const std::optional<std::string>& from) {
    auto& app = pf::Application::shared();
    const std::string lead = leadLink(info(), from);
    if (pf::URL::parse(lead) && app.canOpenURL(lead)) {
        app.openURL(lead);
    } else if (!info().link.empty() && pf::URL::parse(info().link)) {
        app.openURL(info().link);
    }
    DXStatisticTool::trackEvent(kLeadEvent, pf::Dictionary{{"lead_from", from.value_or(kNotSet)}});
}
