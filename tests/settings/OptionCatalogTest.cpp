#include "settings/OptionCatalog.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "settings/OptionsBase.h"

namespace {

const char* const kDeclaringObjects[] = {"Logger",    "ConnMgr",  "Interfaces", "Wifi",
                                         "TCP/IP",    "Battery",  "KeepAlive",  "Feedback",
                                         "Setup",     "UI::Basic"};

// Every row but LangLang is declared by exactly one object, and the lookup keys are
// unique, so no two rows can share a registry value.
TEST(OptionCatalogTest, EveryRowIsDeclaredOnceUnderAUniqueKey) {
    std::set<const TZLVNOptionDef*> declared;
    size_t total = 0;
    for (const char* object : kDeclaringObjects) {
        SCOPED_TRACE(object);
        EXPECT_FALSE(OptionsDeclaredBy(object).empty());
        for (const TZLVNOptionDef* row : OptionsDeclaredBy(object)) {
            declared.insert(row);
            ++total;
        }
    }
    EXPECT_EQ(total, 80u);
    EXPECT_EQ(declared.size(), 80u);
    EXPECT_EQ(declared.count(&OptLangLang), 0u);
    EXPECT_TRUE(OptionsDeclaredBy("Options").empty());

    ASSERT_EQ(AllOptionDefs().size(), 81u);
    EXPECT_EQ(AllOptionDefs().back(), &OptLangLang);
    std::set<std::string> names;
    std::set<std::string> keys;
    for (const TZLVNOptionDef* row : AllOptionDefs()) {
        names.insert(std::string(row->Name));
        keys.insert(OptionNameOf(row->Path));
    }
    EXPECT_EQ(names.size(), 81u);
    EXPECT_EQ(keys.size(), 81u);
}

TEST(OptionCatalogTest, RowsAreWellFormed) {
    const std::set<std::string> editors = {"",        "YesNo",      "EnableDisable",
                                           "Timeout", "Port",       "NumericPositive",
                                           "IPRange", "Percentage", "NATName",
                                           "KeepAlive", "VibrateMS"};
    for (const TZLVNOptionDef* row : AllOptionDefs()) {
        SCOPED_TRACE(std::string(row->Name));
        EXPECT_LE(row->ValueType, otString);
        EXPECT_LE(row->Global, 1);
        EXPECT_LE(row->Editable, 1);
        EXPECT_EQ(editors.count(std::string(row->EditorType)), 1u);
        // Only the default of the row's own type is set.
        if (row->ValueType != otBool) {
            EXPECT_EQ(row->DefaultBool, 0);
        }
        if (row->ValueType != otInteger) {
            EXPECT_EQ(row->DefaultInt, 0);
        }
        if (row->ValueType != otDWord) {
            EXPECT_EQ(row->DefaultDWord, 0u);
        }
        if (row->ValueType != otString) {
            EXPECT_TRUE(row->DefaultStr.empty());
        }
        EXPECT_FALSE(row->Path.empty());
        EXPECT_EQ(row->Path.find('.'), std::string_view::npos) << "a dot would nest keys";
        // Per-profile options are exactly the sharing settings of the TCP/IP object.
        bool ofTcpIp = false;
        for (const TZLVNOptionDef* tcpip : OptionsDeclaredBy("TCP/IP")) ofTcpIp |= tcpip == row;
        EXPECT_EQ(row->Global == 0, ofTcpIp);
    }
    EXPECT_EQ(OptKeepAliveTarget.DefaultStr.substr(0, 7), "http://");
    EXPECT_EQ(OptKeepAliveTarget.DefaultStr.back(), '/');
}

}  // namespace
