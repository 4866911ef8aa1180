/*
 * Parses and writes a restricted form of XML: one root element with nested elements, attributes,
 * white space and comments, but no text content, declarations, processing instructions or CDATA.
 * Parser walks the text once, tracking its position in pos_ and keeping the first error reason in
 * why_. Document turns that reason into a message that includes the offset. WriteXml emits compact
 * XML and escapes attribute values only with the five named entities that Reference also accepts.
 */
#include "platform/sim/net/XmlDocument.h"

#include <charconv>

namespace platform::sim::net {
namespace {

// The root is at depth 0, so 32 nested levels are allowed and a 33rd is refused.
constexpr size_t kMaxDepth = 32;
// The limit is 1 MiB; longer input is refused before any parsing.
constexpr size_t kMaxSize = 1 << 20;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsNameStart(char c) {
    // Names are ASCII only: a letter, underscore or colon first, then digits, hyphens and dots as
    // well.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':';
}
bool IsNameChar(char c) {
    return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    std::optional<XmlElement> Document(std::string* error) {
        std::optional<XmlElement> root;
        if (text_.size() > kMaxSize) return Fail("document too large", error);
        SkipMisc();
        // ok_ is checked after each SkipMisc because SkipMisc reports trouble only through Error.
        if (!ok_) return Fail(why_, error);
        if (!At('<')) return Fail("no root element", error);
        root.emplace();
        if (!Element(*root, 0)) return Fail(why_, error);
        SkipMisc();
        if (!ok_) return Fail(why_, error);
        // Only white space and comments may follow the root, so "<a/><b/>" fails here.
        if (pos_ != text_.size()) return Fail("content after the root element", error);
        return root;
    }

private:
    std::optional<XmlElement> Fail(const std::string& why, std::string* error) {
        // The offset is where parsing stopped, which may lie past the start of the bad construct.
        if (error) *error = why + " at offset " + std::to_string(pos_);
        return std::nullopt;
    }
    bool Error(const char* why) {
        // Only the first reason is kept, and ok_ stays false for the rest of the parse.
        if (ok_) why_ = why;
        ok_ = false;
        return false;
    }
    bool At(char c) const { return pos_ < text_.size() && text_[pos_] == c; }
    bool StartsWith(std::string_view s) const { return text_.substr(pos_, s.size()) == s; }
    void SkipSpace() {
        while (pos_ < text_.size() && IsSpace(text_[pos_])) ++pos_;
    }
    // White space and comments; refuses declarations and processing instructions.
    void SkipMisc() {
        for (;;) {
            SkipSpace();
            if (StartsWith("<!--")) {
                // The search starts after "<!--", so "<!-->" does not close itself.
                size_t end = text_.find("-->", pos_ + 4);
                if (end == std::string_view::npos) {
                    Error("unterminated comment");
                    return;
                }
                pos_ = end + 3;
            } else if (StartsWith("<!") || StartsWith("<?")) {
                Error("declarations and processing instructions are not accepted");
                return;
            } else {
                return;
            }
        }
    }
    bool Name(std::string* out) {
        if (pos_ >= text_.size() || !IsNameStart(text_[pos_])) return Error("expected a name");
        size_t start = pos_;
        while (pos_ < text_.size() && IsNameChar(text_[pos_])) ++pos_;
        *out = std::string(text_.substr(start, pos_ - start));
        return true;
    }
    bool Reference(std::string* out) {
        size_t end = text_.find(';', pos_);
        // pos_ is at '&', so the name between '&' and ';' may have at most 9 characters.
        if (end == std::string_view::npos || end - pos_ > 10) return Error("bad character reference");
        std::string_view ref = text_.substr(pos_ + 1, end - pos_ - 1);
        pos_ = end + 1;
        if (ref == "amp") out->push_back('&');
        else if (ref == "lt") out->push_back('<');
        else if (ref == "gt") out->push_back('>');
        else if (ref == "quot") out->push_back('"');
        else if (ref == "apos") out->push_back('\'');
        else if (ref.size() > 1 && ref[0] == '#') {
            unsigned value = 0;
            bool hex = ref[1] == 'x';
            std::string_view digits = ref.substr(hex ? 2 : 1);
            auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value,
                                           hex ? 16 : 10);
            // A numeric reference must use all its digits and lie between 1 and 255, and it
            // becomes one byte. "&#65;" and "&#x41;" both give 'A', while "&#0;", "&#256;" and
            // "&#x;" are refused.
            if (digits.empty() || ec != std::errc() || p != digits.data() + digits.size() ||
                value == 0 || value > 0xFF)
                return Error("bad character reference");
            out->push_back(static_cast<char>(value));
        } else {
            return Error("unknown entity");
        }
        return true;
    }
    bool Value(std::string* out) {
        if (!At('"') && !At('\'')) return Error("expected a quoted value");
        char quote = text_[pos_++];
        // Every character other than '<' and '&' is copied as it is, including the other kind of
        // quote and line breaks.
        while (pos_ < text_.size() && text_[pos_] != quote) {
            char c = text_[pos_];
            if (c == '<') return Error("'<' in an attribute value");
            if (c == '&') {
                if (!Reference(out)) return false;
            } else {
                out->push_back(c);
                ++pos_;
            }
        }
        if (!At(quote)) return Error("unterminated attribute value");
        ++pos_;
        return true;
    }
    bool Element(XmlElement& element, size_t depth) {
        if (depth >= kMaxDepth) return Error("nesting too deep");
        ++pos_;  // '<'
        if (!Name(&element.name)) return false;
        for (;;) {
            // This is recorded before SkipSpace so that an attribute glued to the previous value,
            // as in <a b="1"c="2">, is refused.
            bool spaced = pos_ < text_.size() && IsSpace(text_[pos_]);
            SkipSpace();
            if (StartsWith("/>")) {
                pos_ += 2;
                return true;
            }
            if (At('>')) {
                ++pos_;
                break;
            }
            if (!spaced) return Error("expected white space before an attribute");
            std::string key, value;
            if (!Name(&key)) return false;
            SkipSpace();
            if (!At('=')) return Error("expected '='");
            ++pos_;
            SkipSpace();
            if (!Value(&value)) return false;
            // The duplicate check runs after the value is read, so the reported offset points past
            // the repeated attribute's value.
            if (element.Attribute(key)) return Error("duplicate attribute");
            element.attributes.emplace_back(std::move(key), std::move(value));
        }
        for (;;) {
            // Between children only white space and comments are skipped, and any other character
            // is refused as text.
            SkipMisc();
            if (!ok_) return false;
            if (pos_ >= text_.size()) return Error("unclosed element");
            if (StartsWith("</")) {
                pos_ += 2;
                std::string closing;
                if (!Name(&closing)) return false;
                SkipSpace();
                // White space is allowed before '>' in a closing tag but not right after "</".
                if (closing != element.name || !At('>')) return Error("mismatched closing tag");
                ++pos_;
                return true;
            }
            if (!At('<')) return Error("text content is not accepted");
            element.children.emplace_back();
            if (!Element(element.children.back(), depth + 1)) return false;
        }
    }

    std::string_view text_;
    size_t pos_ = 0;
    bool ok_ = true;
    std::string why_;
};

void Write(const XmlElement& e, std::string* out) {
    out->push_back('<');
    out->append(e.name);
    for (const auto& [key, value] : e.attributes) {
        out->push_back(' ');
        out->append(key);
        out->append("=\"");
        out->append(EscapeXml(value));
        out->push_back('"');
    }
    // An element without children is written self-closed, even if it was parsed with separate
    // opening and closing tags.
    if (e.children.empty()) {
        out->append("/>");
        return;
    }
    out->push_back('>');
    for (const auto& child : e.children) Write(child, out);
    out->append("</");
    out->append(e.name);
    out->push_back('>');
}

}  // namespace

const std::string* XmlElement::Attribute(std::string_view key) const {
    // Returns the first attribute with that key; the parser never stores duplicates.
    for (const auto& [k, v] : attributes)
        if (k == key) return &v;
    return nullptr;
}

XmlElement& XmlElement::Add(std::string childName) {
    children.emplace_back();
    children.back().name = std::move(childName);
    return children.back();
}

XmlElement& XmlElement::Set(std::string key, std::string value) {
    // The attribute is appended without replacing an existing one of the same key, so Attribute
    // keeps returning the earlier one.
    attributes.emplace_back(std::move(key), std::move(value));
    return *this;
}

std::optional<XmlElement> ParseXml(std::string_view text, std::string* error) {
    // error is written only on failure and may be null.
    return Parser(text).Document(error);
}

std::string EscapeXml(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default: out.push_back(c);
        }
    }
    return out;
}

std::string WriteXml(const XmlElement& root) {
    std::string out;
    Write(root, &out);
    return out;
}

}  // namespace platform::sim::net
