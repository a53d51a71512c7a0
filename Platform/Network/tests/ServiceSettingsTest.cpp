/*
 * Checks that an unusable settings file is reported once, without its contents, and that a good
 * file is read silently. It needs FOLIOWRIGHT_AUTH_URL unset, since the environment wins over the
 * file.
 */
#include "Platform/Network/ServiceSettings.h"

#include "Platform/Foundation/Console.h"
#include "Platform/Foundation/FileUtil.h"
#include "tests/support/TempSandbox.h"

#include <gtest/gtest.h>

namespace pf {
namespace {

TEST(ServiceSettings, MalformedFileIsReportedWithoutItsValues) {
    fwtest::TempSandbox sandbox;
    // The first text lacks its closing brace and does not parse; the second is valid JSON but an
    // array, so each takes a different reason into the report.
    const char* cases[] = {R"({"auth_url": "https://secret-host.example/)", R"(["https://secret-host.example/"])"};
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(file::writeAtomically(ServiceSettings::configFile(), std::string(text)));
        // A fresh capture per round counts that round's lines only; the changed content makes the
        // second file reportable again.
        ConsoleCapture console;
        EXPECT_FALSE(ServiceSettings::value("auth_url"));
        EXPECT_FALSE(ServiceSettings::value("functions_host"));
        ASSERT_EQ(console.lines().size(), 1u);  // once, not per key
        EXPECT_TRUE(console.contains("services.json ignored"));
        EXPECT_FALSE(console.contains("secret-host"));
    }
    ASSERT_TRUE(file::writeAtomically(ServiceSettings::configFile(), std::string(R"({"auth_url": "http://127.0.0.1:1/"})")));
    ConsoleCapture console;
    EXPECT_EQ(ServiceSettings::value("auth_url"), "http://127.0.0.1:1/");
    EXPECT_TRUE(console.lines().empty());
}

}  // namespace
}  // namespace pf
