#pragma once
// Texts of views woken from interface files are localisation keys: once
// switched on, a label, button, text field or text view that wakes takes the
// localised string for its text (the key itself when untranslated). Views
// made in code are untouched. replaceNibLocalize() is a plain switch, as the
// exchange it stands for: calling it again switches it off.

#include "Platform/UI/Button.h"
#include "Platform/UI/View.h"

#include <string>

class UIViewLocalize {
public:
    UIViewLocalize() = delete;
    static void replaceNibLocalize();
    static bool isReplaced();
    // The same title for normal, selected, highlighted, disabled and focused.
    static void resetButton(pf::Button& button, const std::string& title);
    // The lookup used: the in-app language's table, else English, else the key.
    static std::string localized(const std::string& key);
};

// The replacement step run for a view waking from an interface file.
void dxnl_awakeFromNib(pf::View& view);
