#pragma once
// The app's localised string tables, read from the resources.
//
// Layout: one folder per language under "<resources>/Localization", named
// "<language code>.lproj" ("en.lproj", "pt-BR.lproj", "zh-Hans.lproj"), each
// holding "Localizable.strings".
//
// Format of a .strings file (UTF-8), one entry per statement:
//
//     /* a comment, may span lines */
//     // a comment up to the end of the line
//     "key" = "text";
//
// Keys and texts are double-quoted; inside them \" is a quote, \\ a
// backslash, \n a new line, \t a tab, \r a carriage return and \Uxxxx (or
// \uxxxx) a character by its hexadecimal code. Blank space between tokens is
// free. A later entry for the same key replaces an earlier one. A statement
// that does not parse is skipped up to the next ";" and reported once per
// file on the console; the rest of the file still loads.

#include "Cellarbase/Sources/DevKit/Language/DXLanguageTool.h"

#include <filesystem>
#include <optional>
#include <string>

class LocalizableStrings {
public:
    LocalizableStrings() = delete;

    static constexpr const char* kFolderName = "Localization";
    static constexpr const char* kTableFileName = "Localizable.strings";

    // Entries of one .strings text; `badStatements` counts skipped ones.
    static DXLanguageTool::StringTable parse(const std::string& text, int* badStatements = nullptr);
    // Every "<code>.lproj/Localizable.strings" below `folder`.
    static DXLanguageTool::LocalizableTables loadFolder(const std::filesystem::path& folder);
    // The tables of the main bundle's resources ("<resources>/Localization").
    static DXLanguageTool::LocalizableTables loadBundled();
    // Replaces DXLanguageTool's tables by the bundled ones.
    static void installBundled();
};
