/*
 * Wakes views by hand and checks which texts are swapped for translations. The hook is shared by
 * the process, so the fixture switches it on before each test and off afterwards.
 */
#include "Cellarbase/Sources/DevKit/Language/DXLanguageTool.h"
#include "Cellarbase/Sources/DevKit/NibLocalization/UIViewLocalize.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/TextField.h"
#include "tests/support/TempSandbox.h"

#include <gtest/gtest.h>

using namespace pf;

namespace {
class NibLocalizeTest : public ::testing::Test {
protected:
    void SetUp() override {
        DXLanguageTool::mergeLocalizableTableWithTable({{"nib.save", "Sichern"}, {"nib.name", "Name eingeben"}}, "en");
        // The switch is a toggle, so its state is checked first; a blind call could turn it off.
        if (!UIViewLocalize::isReplaced()) UIViewLocalize::replaceNibLocalize();
    }
    void TearDown() override {
        if (UIViewLocalize::isReplaced()) UIViewLocalize::replaceNibLocalize();
    }
    fwtest::TempSandbox sandbox;
};

// A view class whose own awake step skips the inherited one.
class StubbornLabel : public Label {
public:
    // Not calling the inherited step means the hook is never run for this view.
    void awakeFromNib() override {}
};
}  // namespace

TEST_F(NibLocalizeTest, WakingViewsTakeTheirTranslations) {
    auto label = makeView<Label>();
    label->setText("nib.save");
    label->awakeFromNib();
    EXPECT_EQ(label->text(), "Sichern");
    auto plain = makeView<Label>();
    plain->setText("not a key");
    plain->awakeFromNib();
    // A text with no translation comes back as its own key.
    EXPECT_EQ(plain->text(), "not a key");

    auto button = makeView<Button>();
    button->setTitle(std::string("nib.save"));
    button->awakeFromNib();
    // Only the normal title was set, yet every state must answer the translation.
    for (unsigned s : {0u, 1u, 2u, 4u, 8u}) EXPECT_EQ(button->titleForState(s), "Sichern") << s;

    auto field = makeView<TextField>();
    // The styled placeholder is itself a valid key, so its survival below shows that it was
    // skipped, not merely untranslated.
    field->setAttributedPlaceholder(AttributedString("nib.name"));
    field->setText("nib.save");
    field->awakeFromNib();
    EXPECT_EQ(field->placeholder(), "nib.name");  // styled placeholder kept
    EXPECT_EQ(field->text(), "Sichern");

    auto stubborn = makeView<StubbornLabel>();
    stubborn->setText("nib.save");
    stubborn->awakeFromNib();
    EXPECT_EQ(stubborn->text(), "nib.save");

    // Views made in code never wake; switching again turns the step off.
    UIViewLocalize::replaceNibLocalize();
    // The key still has a translation, so an unchanged text can only mean the hook is off.
    // TearDown then finds it off and leaves it so.
    auto later = makeView<Label>();
    later->setText("nib.save");
    later->awakeFromNib();
    EXPECT_EQ(later->text(), "nib.save");
}
