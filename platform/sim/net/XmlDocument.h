#pragma once
// A small, strict XML reader and writer for provisioning documents: elements,
// attributes in single or double quotes, self-closing elements, the five standard
// entities and numeric character references, comments. Refused: DTDs, processing
// instructions (an XML declaration included), other entities, CDATA, duplicate
// attributes, mismatched or unclosed tags, more than one root, nesting deeper than
// 32, documents over 1 MiB. Text between elements may only be white space.
// Texts are 8-bit (Latin-1); a character reference above 0xFF is refused.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::sim::net {

struct XmlElement {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;  // document order
    std::vector<XmlElement> children;

    const std::string* Attribute(std::string_view key) const;
    XmlElement& Add(std::string childName);
    XmlElement& Set(std::string key, std::string value);
};

// Nullopt with the reason in `error` when the text is not a document of the form above.
std::optional<XmlElement> ParseXml(std::string_view text, std::string* error);
// One line, no white space between elements, childless elements self-closing,
// attribute values in double quotes with &, <, >, " and ' escaped.
std::string WriteXml(const XmlElement& root);
std::string EscapeXml(std::string_view text);

}  // namespace platform::sim::net
