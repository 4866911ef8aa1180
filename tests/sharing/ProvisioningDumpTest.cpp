/*
 * Checks the provisioning XML text helpers without any engine. IndentProvisioningAnswer splits an
 * answer into lines at element boundaries and indents each line by four spaces per open element.
 * NetworkConfigurationQuery builds the query document. Both work on UTF-16 strings, so inputs and
 * outputs pass through platform::Widen and Narrow, which lets the cases be written as plain
 * strings.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drivers/ProvisioningXml.h"
#include "platform/Text.h"

namespace {

std::vector<std::string> Indented(const std::string& answer) {
    std::vector<std::string> out;
    for (const std::u16string& line : IndentProvisioningAnswer(platform::Widen(answer)))
        out.push_back(platform::Narrow(line));
    return out;
}

struct DumpCase {
    const char* name;
    std::string answer;
    std::vector<std::string> lines;
};

TEST(ProvisioningDump, SplitsOneElementPerLineAndIndentsByDepth) {
    // Depth goes up after an opening tag and back down at its closing tag, while a self-closing
    // tag like <parm/> leaves it alone. A closing tag met at depth 0 is printed unindented rather
    // than going below zero. In the text case, <c/> lands eight spaces in.
    const DumpCase cases[] = {
        {"nested characteristic and parm",
         R"(<wap-provisioningdoc><characteristic type="CM_Planner"><parm name="a" value="1"/></characteristic></wap-provisioningdoc>)",
         {"<wap-provisioningdoc>", "    <characteristic type=\"CM_Planner\">",
          "        <parm name=\"a\" value=\"1\"/>", "    </characteristic>",
          "</wap-provisioningdoc>"}},
        {"no element boundary at all", "<wap-provisioningdoc/>", {"<wap-provisioningdoc/>"}},
        {"stray closing tag at depth 0 stays unindented",
         "</characteristic><parm/><characteristic>",
         {"</characteristic>", "<parm/>", "<characteristic>"}},
        {"text between tags leaves the element open",
         "<a><b>text</b><c/></a>",
         {"<a>", "    <b>text</b>", "        <c/>", "</a>"}},
        {"empty answer", "", {}},
    };
    for (const DumpCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Indented(c.answer), c.lines);
    }
}

// The nine characteristic-query elements, each recursive, must come in exactly this order on one
// line with no whitespace between them.
TEST(ProvisioningDump, QueryAsksForTheNineCharacteristicsInOneLine) {
    const std::string query = platform::Narrow(NetworkConfigurationQuery());
    EXPECT_EQ(query,
              "<wap-provisioningdoc>"
              "<characteristic-query type=\"CM_Mappings\" recursive=\"true\"/>"
              "<characteristic-query type=\"CM_Planner\" recursive=\"true\"/>"
              "<characteristic-query type=\"CM_Networks\" recursive=\"true\"/>"
              "<characteristic-query type=\"CM_ProxyEntries\" recursive=\"true\"/>"
              "<characteristic-query type=\"Wi-Fi\" recursive=\"true\"/>"
              "<characteristic-query type=\"CM_PPPEntries\" recursive=\"true\"/>"
              "<characteristic-query type=\"CM_VPNEntries\" recursive=\"true\"/>"
              "<characteristic-query type=\"CM_NetEntries\" recursive=\"true\"/>"
              "<characteristic-query type=\"CM_GPRSEntries\" recursive=\"true\"/>"
              "</wap-provisioningdoc>");
}

}  // namespace
