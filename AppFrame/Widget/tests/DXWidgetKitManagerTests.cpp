/*
 * Checks the widget refresh and the widget links from the library down to the stored list, the
 * image files and the presented preview. In the first fixture the `items` vector is the library:
 * the registered provider returns its current contents, so a test changes the library by changing
 * that vector. Link tests follow one path: the router parks a task in AppDeployer's gate,
 * startCustomTask() posts it, and turning the main loop presents the document. Provider, presenter
 * and gate are shared by the whole process, so the fixtures clear what they set.
 */
#include "AppFrame/Widget/DXWidgetKitManager.h"

#include "Cellarbase/Sources/DevKit/AppDeployer/AppDeployer.h"
#include "Platform/Foundation/FileUtil.h"
#include "Platform/Foundation/Json.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/Sandbox.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Foundation/UserDefaults.h"
#include "AppFrame/Delegate/AppStandInViewController.h"
#include "AppFrame/Toolbox/DXBaseNavigationController.h"
#include "Platform/UI/tests/UITestFixture.h"
#include "tests/support/TempSandbox.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using Item = DXWidgetLibraryItem;

// A library on disk: each document has one page whose thumbnail holds the
// document's name as its bytes, so copies can be told apart.
class DXWidgetKitTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppDeployer::resetCustomTask();
        DXWidgetKitManager::setLibraryProvider([this] { return items; });
    }
    void TearDown() override {
        // The provider captures this fixture, so it has to go before the fixture is destroyed; the
        // presenters set by the tests refer to their locals in the same way.
        DXWidgetKitManager::setLibraryProvider(nullptr);
        DXWidgetKitManager::setPreviewPresenter(nullptr);
        AppDeployer::resetCustomTask();
    }
    DXWidgetLibraryDocument document(const std::string& name) {
        auto folder = pf::Sandbox::shared().documents() / "HomeFolder" / name;
        fs::create_directories(folder);
        auto thumb = folder / "page0_thumb.png";
        // The text is no real image, so the comparisons with it hold only if the refresh copies
        // the file byte for byte.
        pf::file::writeAtomically(thumb, "JPEG:" + name);
        return {name, thumb, false, nullptr};
    }
    static Item documentItem(DXWidgetLibraryDocument d) { return {Item::Kind::Document, std::move(d), {}}; }
    static fs::path container() { return DXWidgetKitDataCenter::containerURL(); }
    static std::string imageText(const std::string& name) { return pf::file::readText(container() / name).value_or("<none>"); }
    static std::vector<std::string> imageFiles() {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(container()))
            if (e.path().extension() == ".jpg") names.push_back(e.path().filename().string());
        // directory_iterator gives no fixed order, so the names are sorted before they are
        // compared with a list.
        std::sort(names.begin(), names.end());
        return names;
    }

    fwtest::TempSandbox sandbox;
    std::vector<Item> items;
};

TEST_F(DXWidgetKitTest, TwelveDocumentsListTheLastNineWithTheirImages) {
    // The window of nine keeps items 3 to 11 of the twelve, so entry 0 is "Doc 3" and entry 8 is
    // "Doc 11". Image files are numbered by place in the window, not in the library, so "Doc 3"
    // has 0.jpg.
    for (int i = 0; i < 12; ++i) items.push_back(documentItem(document("Doc " + std::to_string(i))));
    int reloadsBefore = DXWidgetKitDataCenter::reloadCount();
    DXWidgetKitManager::refreshWidgetKitData();

    auto list = DXWidgetKitDataCenter::loadWidgetData();
    ASSERT_EQ(list.size(), 9u);
    for (int n = 0; n < 9; ++n) {
        std::string name = "Doc " + std::to_string(n + 3);
        EXPECT_EQ(list[n], (DXDocumentWidgetData{name, std::to_string(n) + ".jpg", "dxwidget://preview?name=Doc%20" +
                                                                                        std::to_string(n + 3)}));
        EXPECT_EQ(imageText(std::to_string(n) + ".jpg"), "JPEG:" + name);
    }
    EXPECT_EQ(DXWidgetKitDataCenter::reloadCount(), reloadsBefore + 1);

    // The stored form is the JSON array of {"name", "path", "url"} objects.
    auto suite = pf::UserDefaults::suite(kDXWidgetAppGroup);
    const pf::Value stored = suite->objectForKey(kDXWidgetDataKey);
    const auto& bytes = stored.asData().bytes;
    auto parsed = pf::json::parse(std::string(bytes.begin(), bytes.end()));
    ASSERT_TRUE(parsed && parsed->isArray());
    EXPECT_EQ(parsed->at(0), pf::Value(pf::Dictionary{{"name", "Doc 3"}, {"path", "0.jpg"}, {"url", "dxwidget://preview?name=Doc%203"}}));
}

TEST_F(DXWidgetKitTest, FolderDocumentsGetOneImageEachAndStaleImagesGo) {
    items.push_back(documentItem(document("Loose")));
    // The folder is item 1, so its documents get 1.jpg, 1_1.jpg and 1_2.jpg; numbered by item
    // alone they would overwrite each other. With "Loose" at 0.jpg and nothing for the Other item,
    // the list has 1 + 3 = 4 entries.
    items.push_back({Item::Kind::VirtualFolder, {}, {document("F1"), document("F2"), document("F3")}});
    items.push_back({Item::Kind::Other, {}, {}});
    // No item has index 7, so this file is not overwritten and has to be deleted; notes.jpg does
    // not have the form of a refresh's file name and must survive.
    pf::file::writeAtomically(container() / "7.jpg", "old picture");
    pf::file::writeAtomically(container() / "notes.jpg", "not ours");
    DXWidgetKitManager::refreshWidgetKitData();

    auto list = DXWidgetKitDataCenter::loadWidgetData();
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[1].name, "F1");
    EXPECT_EQ(list[3].name, "F3");
    for (const auto& entry : list) EXPECT_EQ(imageText(entry.path), "JPEG:" + entry.name);
    EXPECT_EQ(imageFiles(), (std::vector<std::string>{"0.jpg", "1.jpg", "1_1.jpg", "1_2.jpg", "notes.jpg"}));

    // An emptied library must still be written, as "[]", or the old list would stay in the suite;
    // the four images of the first refresh have to go as well.
    items.clear();
    DXWidgetKitManager::refreshWidgetKitData();
    EXPECT_TRUE(DXWidgetKitDataCenter::loadWidgetData().empty());
    auto suite = pf::UserDefaults::suite(kDXWidgetAppGroup);
    const pf::Value stored = suite->objectForKey(kDXWidgetDataKey);
    const auto& bytes = stored.asData().bytes;
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "[]");
    EXPECT_EQ(imageFiles(), (std::vector<std::string>{"notes.jpg"}));
}

TEST_F(DXWidgetKitTest, LockedOrPagelessDocumentsGetAPlaceholderImage) {
    auto locked = document("Secret");
    // The document keeps its thumbnail on disk, so the flag alone has to keep the picture out of
    // the container.
    locked.pinLocked = true;
    auto empty = document("Empty");
    empty.firstPageThumbnail.reset();
    items = {documentItem(locked), documentItem(empty)};
    DXWidgetKitManager::refreshWidgetKitData();
    auto list = DXWidgetKitDataCenter::loadWidgetData();
    ASSERT_EQ(list.size(), 2u);
    for (const auto& entry : list) {
        auto bytes = pf::file::readBytes(container() / entry.path);
        ASSERT_TRUE(bytes) << entry.path;
        ASSERT_GT(bytes->size(), 2u);
        // FF D8 opens a JPEG stream, while a copied thumbnail would start with the letter J, 0x4A.
        EXPECT_EQ((*bytes)[0], 0xFF);  // a JPEG, not the page's picture
        EXPECT_EQ((*bytes)[1], 0xD8);
    }
}

TEST_F(DXWidgetKitTest, LinksEscapeQuerySeparatorsAndFindTheDocumentAgain) {
    // A raw "&" would end the value, turning "A&B" into "A", and a raw "+" can be read as a space.
    // The space itself becomes %20, and "ß" is escaped as its two UTF-8 bytes, C3 9F.
    const std::pair<std::string, std::string> cases[] = {
        {"A&B", "dxwidget://preview?name=A%26B"},
        {"x=y+z", "dxwidget://preview?name=x%3Dy%2Bz"},
        {"My scan", "dxwidget://preview?name=My%20scan"},
        {"Straße", "dxwidget://preview?name=Stra%C3%9Fe"},
    };
    std::vector<std::string> presented;
    DXWidgetKitManager::setPreviewPresenter([&](const DXWidgetLibraryDocument& d) { presented.push_back(d.name); });
    for (const auto& [name, link] : cases) {
        // "Other" comes first, so a router that took the first document without comparing names
        // would fail.
        items = {documentItem(document("Other")), documentItem(document(name))};
        EXPECT_EQ(DXWidgetKitManager::widgetLinkForName(name), link);
        auto url = pf::URL::parse(link);
        ASSERT_TRUE(url);
        // The round before left the gate started with its slot used, and in that state the next
        // task would be dropped.
        AppDeployer::resetCustomTask();
        ASSERT_TRUE(DXWidgetKitManager::routerFromWidgetKitWithUrl(*url)) << link;
        EXPECT_TRUE(presented.empty() || presented.back() != name);  // parked, not run yet
        AppDeployer::startCustomTask();
        pf::RunLoop::main().runUntilIdle();
        ASSERT_FALSE(presented.empty());
        EXPECT_EQ(presented.back(), name);
    }
}

TEST_F(DXWidgetKitTest, RouterRefusesOtherLinksAndUnknownNames) {
    items = {documentItem(document("Doc"))};
    for (const char* link : {"dxwidget://preview?name=", "dxwidget://preview", "dxwidget://open?name=Doc",
                             "other://preview?name=Doc", "dxwidget://preview?name=Nope"}) {
        EXPECT_FALSE(DXWidgetKitManager::routerFromWidgetKitWithUrl(*pf::URL::parse(link))) << link;
    }
    // SetUp emptied the gate and nothing starts it here, so a task parked by one of the refused
    // links would still be in the slot.
    EXPECT_FALSE(AppDeployer::hasCustomTask());
}

TEST_F(DXWidgetKitTest, DocumentInsideAFolderIsFound) {
    // The folder item's own `document` is empty, so a match can come only from its `documents`.
    items = {{Item::Kind::VirtualFolder, {}, {document("In folder")}}};
    std::string presented;
    DXWidgetKitManager::setPreviewPresenter([&](const DXWidgetLibraryDocument& d) { presented = d.name; });
    ASSERT_TRUE(DXWidgetKitManager::routerFromWidgetKitWithUrl(*pf::URL::parse("dxwidget://preview?name=In%20folder")));
    AppDeployer::startCustomTask();
    pf::RunLoop::main().runUntilIdle();
    EXPECT_EQ(presented, "In folder");
}

// Without a preview module the link opens a stand-in preview in the app's
// navigation controller; the same document's link again does nothing, and
// another document's preview goes over the first.
class DXWidgetThinPreviewTest : public fwtest::UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        AppDeployer::resetCustomTask();
        DXWidgetKitManager::setLibraryProvider([] {
            return std::vector<Item>{{Item::Kind::Document, {"A", std::nullopt, false, nullptr}, {}},
                                     {Item::Kind::Document, {"B", std::nullopt, false, nullptr}, {}}};
        });
    }
    void TearDown() override {
        DXWidgetKitManager::setLibraryProvider(nullptr);
        AppDeployer::resetCustomTask();
        UITest::TearDown();
    }
    // Follows one link from its encoding to the presented preview. The gate is reset first because
    // an earlier call has used its slot. A failing ASSERT leaves only this helper, not the test
    // that called it.
    void open(const std::string& name) {
        AppDeployer::resetCustomTask();
        ASSERT_TRUE(DXWidgetKitManager::routerFromWidgetKitWithUrl(*pf::URL::parse(DXWidgetKitManager::widgetLinkForName(name))));
        AppDeployer::startCustomTask();
        pf::RunLoop::main().runFor(1);
    }
    // The documents of the previews presented over the root, bottom first.
    std::vector<std::string> previews() const {
        std::vector<std::string> names;
        for (auto vc = root->presentedViewController(); vc; vc = vc->presentedViewController()) {
            auto navigation = std::dynamic_pointer_cast<DXBaseNavigationController>(vc);
            auto* preview = navigation ? dynamic_cast<AppStandInViewController*>(navigation->topViewController().get()) : nullptr;
            names.push_back(preview && preview->className() == "DXPreviewController" ? preview->subject() : "<other>");
        }
        return names;
    }
};

TEST_F(DXWidgetThinPreviewTest, OpensOncePerDocumentOnTop) {
    open("A");
    EXPECT_EQ(previews(), (std::vector<std::string>{"A"}));
    EXPECT_EQ(root->presentedViewController()->modalPresentationStyle(), pf::ModalPresentationStyle::FullScreen);
    // "A" is already on top, so the chain must stay at one preview; the gate is not what prevents
    // a second one, since open() resets it.
    open("A");
    EXPECT_EQ(previews(), (std::vector<std::string>{"A"}));
    open("B");
    EXPECT_EQ(previews(), (std::vector<std::string>{"A", "B"}));
}

}  // namespace
