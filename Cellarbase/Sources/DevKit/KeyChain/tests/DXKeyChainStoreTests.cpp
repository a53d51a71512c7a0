/*
 * Checks the names built with and without a bundle identifier, then a write, an overwrite and a
 * removal through the process's own store. The second test works on the key "k" and needs it
 * absent at the start.
 */
#include "Cellarbase/Sources/DevKit/KeyChain/DXKeyChainStore.h"

#include "tests/support/TempSandbox.h"

#include <gtest/gtest.h>

TEST(DXKeyChainStore, NamesComeFromTheBundleIdentifierOrTheKitFallback) {
    EXPECT_EQ(DXKeyChainStore::serviceNameFor(std::string("quillstack.app.zaza")), "quillstack.app.zaza.keyChainStore");
    EXPECT_EQ(DXKeyChainStore::uuidKeyFor(std::string("quillstack.app.zaza")), "quillstack.app.zaza.uuidKey");
    // An absent identifier and an empty one must give the same names.
    for (const std::optional<std::string>& none : {std::optional<std::string>{}, std::optional<std::string>{""}}) {
        EXPECT_EQ(DXKeyChainStore::serviceNameFor(none), std::string(DXKeyChainStore::kFallbackIdentifier) + ".keyChainStore");
        EXPECT_EQ(DXKeyChainStore::uuidKeyFor(none), std::string(DXKeyChainStore::kFallbackIdentifier) + ".uuidKey");
    }
    // The process's store uses the main bundle's identifier.
    EXPECT_EQ(DXKeyChainStore::store().service(), "quillstack.app.zaza.keyChainStore");
    EXPECT_EQ(DXKeyChainStore::uuidKey(), "quillstack.app.zaza.uuidKey");
}

TEST(DXKeyChainStore, StoresReplacesAndRemovesTexts) {
    fwtest::TempSandbox sandbox;
    EXPECT_EQ(DXKeyChainStore::stringForKey("k"), std::nullopt);
    EXPECT_TRUE(DXKeyChainStore::setStringForKey("one", "k"));
    // A second write to a stored key must succeed and replace the text, not fail as a duplicate.
    EXPECT_TRUE(DXKeyChainStore::setStringForKey("two", "k"));
    EXPECT_EQ(DXKeyChainStore::stringForKey("k"), "two");
    DXKeyChainStore::removeItemForKey("k");
    EXPECT_EQ(DXKeyChainStore::stringForKey("k"), std::nullopt);
}
