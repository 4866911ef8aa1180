#pragma once
// A small INI-style text reader: "[section]" headers, "key = value" lines, comments
// starting with ';' or '#'. Sections and keys keep their file order; a section named
// twice is merged into its first occurrence. Lookups ignore ASCII case.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::sim {

class IniFile {
public:
    struct Section {
        std::string name;
        std::vector<std::pair<std::string, std::string>> entries;  // file order, repeats kept
        // The last value given for `key`.
        std::optional<std::string> Get(std::string_view key) const;
    };

    // Parses `text` (UTF-8). On a malformed line, or one that is not UTF-8, returns false
    // and names the line in `error`.
    bool Parse(std::string_view text, std::string* error = nullptr);
    bool Load(const std::string& hostPath, std::string* error = nullptr);

    const std::vector<Section>& Sections() const { return sections_; }
    const Section* Find(std::string_view section) const;
    std::optional<std::string> Get(std::string_view section, std::string_view key) const;

private:
    std::vector<Section> sections_;
};

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);

}  // namespace platform::sim
