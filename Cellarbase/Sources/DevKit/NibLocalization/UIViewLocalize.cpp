/*
 * Translates the texts of waking views by installing one function in the view class's wake hook.
 * The function finds the view's kind, looks its current text up as a key and writes the result
 * back. The hook itself is the on/off state, so no separate flag is kept.
 */
#include "Cellarbase/Sources/DevKit/NibLocalization/UIViewLocalize.h"

#include "Cellarbase/Sources/DevKit/Language/DXLanguageTool.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/TextField.h"

#include <map>

using namespace pf;

namespace {
const unsigned kButtonStates[] = {ControlStateNormal, ControlStateSelected, ControlStateHighlighted,
                                  ControlStateDisabled, ControlStateFocused};
}

std::string UIViewLocalize::localized(const std::string& key) { return DXLanguageTool::localeWithKey(key); }

void UIViewLocalize::replaceNibLocalize() {
    if (View::awakeFromNibHook()) View::setAwakeFromNibHook(nullptr);
    else View::setAwakeFromNibHook(dxnl_awakeFromNib);
}

bool UIViewLocalize::isReplaced() { return static_cast<bool>(View::awakeFromNibHook()); }

// The title is stored as given, without a lookup, and separately for each state so that none keeps
// an older one.
void UIViewLocalize::resetButton(Button& button, const std::string& title) {
    for (unsigned s : kButtonStates) button.setTitle(title, s);
}

void dxnl_awakeFromNib(View& view) {
    if (auto* label = dynamic_cast<Label*>(&view)) {
        label->setText(UIViewLocalize::localized(label->text()));
        return;
    }
    if (auto* button = dynamic_cast<Button*>(&view)) {
        // States without their own title answer the normal one: they get it translated.
        std::map<unsigned, std::string> titles;
        // Titles are all read before any is written. Otherwise a state falling back to the normal
        // title could answer the translated text and have it looked up again.
        for (unsigned s : kButtonStates)
            if (auto t = button->titleForState(s); t && !t->empty()) titles[s] = *t;
        for (auto& [s, t] : titles) button->setTitle(UIViewLocalize::localized(t), s);
        return;
    }
    if (auto* field = dynamic_cast<TextField*>(&view)) {
        // Styled placeholders and texts are kept, because setting a plain string would replace
        // them.
        if (!field->attributedPlaceholder() && !field->placeholder().empty())
            field->setPlaceholder(UIViewLocalize::localized(field->placeholder()));
        if (!field->attributedText() && !field->text().empty()) field->setText(UIViewLocalize::localized(field->text()));
        return;
    }
    if (auto* text = dynamic_cast<TextView*>(&view)) {
        if (!text->attributedText() && !text->text().empty()) text->setText(UIViewLocalize::localized(text->text()));
    }
}
