// Which edition the lead opens and how: the lead link from the remote
// record, the store page when the link cannot be opened, and the event sent
// either way.

#include "AppFrame/Lead/DXAppLeadManager.h"

#include "AppFrame/KVPool/DXKVPool.h"
#include "AppFrame/Statistic/DXAnalyticsService.h"
#include "AppFrame/Statistic/DXRemoteConfig.h"
#include "Platform/UI/Application.h"
#include "tests/support/TempSandbox.h"

#include <gtest/gtest.h>

namespace {

class DXAppLeadManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        DXKVPool::install();
        DXAnalyticsService::shared().reset();
        DXRemoteConfig::shared().reset();
        pf::Application::shared().reset();
    }
    void TearDown() override {
        DXRemoteConfig::shared().reset();
        pf::Application::shared().reset();
    }
    static void setRecord(const std::string& json) {
        DXRemoteConfig::shared().setDefaults({{DXAppLeadManager::kConfigKey, json}});
    }
    static std::vector<std::string> opened() {
        std::vector<std::string> out;
        for (const auto& o : pf::Application::shared().openedURLs()) out.push_back(o.url);
        return out;
    }
    fwtest::TempSandbox sandbox;
};

TEST_F(DXAppLeadManagerTest, TheRecordNamesTheEditionAndItsStorePage) {
    struct Case {
        std::string record;  // "" for no remote key
        std::string scheme, link;
    };
    const Case cases[] = {
        {"", "foliowright-free", ""},
        {R"({"zaza":{"type":"zaza","link":"https://store.example/plus"}})", "foliowright-plus", "https://store.example/plus"},
        {R"({"zaza":{"type":"Zaza","link":7}})", "foliowright-free", ""},  // letter case counts; a non-text link is none
        {R"({"zaza":"not an object"})", "foliowright-free", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record);
        DXRemoteConfig::shared().reset();
        if (!c.record.empty()) setRecord(c.record);
        auto info = DXAppLeadManager::loadInfo();
        EXPECT_EQ(DXAppLeadManager::leadLink(info, std::nullopt), c.scheme + "://lead");
        EXPECT_EQ(info.link, c.link);
    }
    EXPECT_EQ(DXAppLeadManager::leadLink({DXAppLeadManager::AppLeadType::zaza, ""}, "home"), "foliowright-plus://lead?from=home");
}

TEST_F(DXAppLeadManagerTest, OpensTheLeadLinkElseTheStorePageAndAlwaysCountsIt) {
    setRecord(R"({"zaza":{"type":"zaza","link":"https://store.example/plus"}})");
    DXAppLeadManager manager;
    // The sibling is not installed: its store page opens.
    manager.openLead(std::string("txt"));
    EXPECT_EQ(opened(), std::vector<std::string>{"https://store.example/plus"});
    // Installed: its lead link opens, with no "from" when there is no source.
    pf::Application::shared().reset();
    pf::Application::shared().setOpenableSchemes({"foliowright-plus"});
    manager.openLead(std::nullopt);
    EXPECT_EQ(opened(), std::vector<std::string>{"foliowright-plus://lead"});
    // The record was read once: a later remote change does not move the lead.
    setRecord(R"({"zaza":{"type":"free"}})");
    pf::Application::shared().reset();
    pf::Application::shared().setOpenableSchemes({"foliowright-plus"});
    manager.openLead(std::string("lock"));
    EXPECT_EQ(opened(), std::vector<std::string>{"foliowright-plus://lead?from=lock"});

    std::vector<std::string> sources;
    for (const auto& e : DXAnalyticsService::shared().events())
        if (e.name == DXAppLeadManager::kLeadEvent) sources.push_back(e.parameters.at("lead_from").asString());
    EXPECT_EQ(sources, (std::vector<std::string>{"txt", "not_set", "lock"}));
}

}  // namespace
