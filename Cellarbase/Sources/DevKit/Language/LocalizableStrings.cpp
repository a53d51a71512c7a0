/*
 * Turns .strings text into key-to-text tables and loads one table per language folder.
 * installBundled() runs the whole path: it finds the folders in the main bundle's resources, reads
 * and parses their files, and hands the result to DXLanguageTool. The parser moves a single
 * position forward through the text; a failed statement is counted and skipped, so errors cost
 * entries rather than the whole table. Language folders whose table gives no text are left out
 * silently.
 */
#include "Cellarbase/Sources/DevKit/Language/LocalizableStrings.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Console.h"
#include "Platform/Foundation/FileUtil.h"

#include <cctype>
#include <cstdint>
#include <system_error>

namespace {

constexpr const char* kLanguageFolderSuffix = ".lproj";

// Expects a hex digit, which the caller checks with isxdigit first.
std::uint32_t hexValue(char c) {
    if (c >= '0' && c <= '9') return static_cast<std::uint32_t>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<std::uint32_t>(c - 'a' + 10);
    return static_cast<std::uint32_t>(c - 'A' + 10);
}

// Writes the code point as one to four bytes, the lead byte carrying the top bits and each further
// byte six more. For U+00E9 the lead is 0xC0 | 3 = 0xC3 and the next byte 0x80 | 0x29 = 0xA9.
void appendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Keeps a reference to the text, which must outlive the parser, and makes a single pass.
class Parser {
public:
    explicit Parser(const std::string& text) : s_(text) {}

    DXLanguageTool::StringTable run(int& bad) {
        DXLanguageTool::StringTable table;
        while (skipSpaceAndComments(), pos_ < s_.size()) {
            std::string key, value;
            // The chain stops at the first token that fails, leaving pos_ there for recover(). An
            // entry is stored only after its ";" was read.
            if (quoted(key) && (skipSpaceAndComments(), expect('=')) && (skipSpaceAndComments(), quoted(value)) &&
                (skipSpaceAndComments(), expect(';'))) {
                table[key] = value;
            } else {
                ++bad;
                // Moves past a ";" or to the end of the text, so the loop ends on any input.
                recover();
            }
        }
        return table;
    }

private:
    void skipSpaceAndComments() {
        while (pos_ < s_.size()) {
            const char c = s_[pos_];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
                ++pos_;
            } else if (s_.compare(pos_, 2, "/*") == 0) {
                auto end = s_.find("*/", pos_ + 2);
                pos_ = end == std::string::npos ? s_.size() : end + 2;
            } else if (s_.compare(pos_, 2, "//") == 0) {
                auto end = s_.find('\n', pos_);
                pos_ = end == std::string::npos ? s_.size() : end + 1;
            } else if (pos_ == 0 && s_.compare(0, 3, "\xEF\xBB\xBF") == 0) {
                pos_ = 3;  // byte-order mark
            } else {
                return;
            }
        }
    }

    bool expect(char c) {
        if (pos_ < s_.size() && s_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }

    bool quoted(std::string& out) {
        if (!expect('"')) return false;
        while (pos_ < s_.size()) {
            const char c = s_[pos_++];
            if (c == '"') return true;
            if (c != '\\') {
                // Raw line breaks are kept too, so a key or text may span lines.
                out += c;
                continue;
            }
            if (pos_ >= s_.size()) return false;
            const char e = s_[pos_++];
            switch (e) {
                case 'n': out += '\n'; break;
                case 't': out += '\t'; break;
                case 'r': out += '\r'; break;
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case 'u':
                case 'U': {
                    std::uint32_t cp = 0;
                    int digits = 0;
                    // Takes one to four digits; a fifth hex digit is ordinary text.
                    while (digits < 4 && pos_ < s_.size() && std::isxdigit(static_cast<unsigned char>(s_[pos_]))) {
                        cp = cp * 16 + hexValue(s_[pos_]);
                        ++pos_;
                        ++digits;
                    }
                    if (digits == 0) return false;
                    appendUtf8(out, cp);
                    break;
                }
                // An unknown escape just drops the backslash: \q gives q.
                default: out += e; break;
            }
        }
        return false;  // unterminated
    }

    void recover() {
        auto end = s_.find(';', pos_);
        pos_ = end == std::string::npos ? s_.size() : end + 1;
    }

    const std::string& s_;
    std::size_t pos_ = 0;
};

}  // namespace

DXLanguageTool::StringTable LocalizableStrings::parse(const std::string& text, int* badStatements) {
    int bad = 0;
    auto table = Parser(text).run(bad);
    if (badStatements) *badStatements = bad;
    return table;
}

DXLanguageTool::LocalizableTables LocalizableStrings::loadFolder(const std::filesystem::path& folder) {
    DXLanguageTool::LocalizableTables tables;
    std::error_code ec;
    // With the error code, a missing or unreadable folder ends the loop instead of throwing.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const std::string suffix = kLanguageFolderSuffix;
        if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        const auto file = it->path() / kTableFileName;
        auto text = pf::file::readText(file);
        if (!text) continue;
        int bad = 0;
        // "pt-BR.lproj" has 11 characters and the suffix 6, so the first 5, "pt-BR", name the
        // table.
        tables[name.substr(0, name.size() - suffix.size())] = parse(*text, &bad);
        if (bad > 0) pf::consoleLine("strings file " + file.string() + ": skipped " + std::to_string(bad) + " bad entries");
    }
    return tables;
}

DXLanguageTool::LocalizableTables LocalizableStrings::loadBundled() {
    return loadFolder(pf::Bundle::main().resourcesPath() / kFolderName);
}

void LocalizableStrings::installBundled() {
    // Tables merged in earlier are lost, so merge after this call.
    DXLanguageTool::fillLocalizableTableWithTable(loadBundled());
}
