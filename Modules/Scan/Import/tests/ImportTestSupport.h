#pragma once
// The import tests' fixture: a fresh sandbox and library, a key window with
// a plain root, the screen at scale 3, and helpers that fill the inbox and
// run an import to its end on the virtual clock.

#include "Cellarbase/Sources/DevKit/Language/LocalizableStrings.h"
#include "Cellarbase/Sources/DevKit/Toast/DXToast2.h"
#include "Model/DXImageFolderArrayAgg.h"
#include "Modules/Scan/Import/DXShareExtensionDataCenter.h"
#include "Modules/Scan/Import/DXShareExtensionManager.h"
#include "Platform/Foundation/FileUtil.h"
#include "Platform/Graphics/Image.h"
#include "Platform/UI/tests/UITestFixture.h"

#include <opencv2/core.hpp>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace importtest {

namespace fs = std::filesystem;

inline fs::path fixture(const std::string& name) { return fs::path(__FILE__).parent_path() / "fixtures" / name; }

// An image file of w × h pixels in the given format ("png", "jpg", "webp").
inline void writeImage(const fs::path& path, int w, int h, const std::string& format,
                       cv::Scalar bgra = cv::Scalar(40, 90, 200, 255)) {
    auto image = pf::Image::fromMat(cv::Mat(h, w, CV_8UC4, bgra));
    std::vector<std::uint8_t> bytes = format == "png"    ? image->pngData()
                                      : format == "webp" ? image->webpData(0.9)
                                                         : image->jpegData(0.9);
    fs::create_directories(path.parent_path());
    pf::file::writeAtomically(path, std::string(bytes.begin(), bytes.end()));
}

inline fs::path inbox() { return *DXShareExtensionDataCenter::imagesFolderURL(); }

class ImportTest : public fwtest::UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        pf::Screen::main().setScale(3);
        DXToast2::resetForTesting();
        LocalizableStrings::installBundled();
        DXImageFolderArrayAgg::shared().loadConfig();
    }
    void TearDown() override {
        // The preview opens a second after an import and loads its page in
        // the background: let that happen and end before the window goes.
        pf::RunLoop::main().runFor(2);
        settleBackgroundWork();
        UITest::TearDown();
        settleBackgroundWork();
        DXImageFolderArrayAgg::shared().list.clear();
        DXToast2::resetForTesting();
    }

    // Page writes and the record clean-up of a deleted document go on on
    // background queues after an import has ended; a timer fires only once
    // they are done, so none is left running into the next test or the exit.
    static void settleBackgroundWork() {
        auto fired = std::make_shared<bool>(false);
        pf::RunLoop::main().asyncAfter(0.001, [fired] { *fired = true; });
        pf::RunLoop::main().runUntil([fired] { return *fired; }, 30);
    }

    // Runs until the import now running has ended.
    bool finishImport() {
        bool ended = pf::RunLoop::main().runUntil([] { return !DXShareExtensionManager::isImporting(); }, 30);
        driver.settle();
        return ended;
    }

    static std::vector<DXImageFolderAggPtr> documents() {
        std::vector<DXImageFolderAggPtr> out;
        for (const auto& item : DXImageFolderArrayAgg::shared().list)
            if (auto doc = std::dynamic_pointer_cast<DXImageFolderAgg>(item)) out.push_back(doc);
        return out;
    }

    std::string loadingText() const {
        for (auto* v : driver.findAll([](pf::View& view) { return dynamic_cast<DXTLoadingView*>(&view) != nullptr; }))
            if (auto* loading = dynamic_cast<DXTLoadingView*>(v); loading && loading->superview() && !loading->isHidden())
                return loading->textLabel()->text();
        return {};
    }
};

}  // namespace importtest
