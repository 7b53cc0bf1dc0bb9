// The number texts of the settings and of the command-line options.
#include <gtest/gtest.h>

#include "common/number_text.h"

namespace {

// Each text is checked under four syntaxes. The setting forms accept an empty or blank text,
// surrounding spaces and a sign. The option forms accept only bare digits, and the decimal option
// also takes a point. A leading point counts only as a decimal. An exponent passes only as a
// setting decimal, and only when complete. Hex, an inner space, a sign apart from its digits, or a
// second point is refused by all four.
TEST(NumberText, EachSyntaxAcceptsItsOwnForms) {
    const struct {
        const char* text;
        bool settingWhole, settingDecimal, optionWhole, optionDecimal;
    } cases[] = {
        {"100", true, true, true, true},
        {"0", true, true, true, true},
        {"", true, true, false, false},
        {"  ", true, true, false, false},
        {" 42 ", true, true, false, false},
        {"-7", true, true, false, false},
        {"+5", true, true, false, false},
        {"12.7", true, true, false, true},
        {"5.", true, true, false, true},
        {".5", false, true, false, true},
        {".", false, false, false, false},
        {"1e-3", false, true, false, false},
        {"1e", false, false, false, false},
        {"e5", false, false, false, false},
        {"12a", false, false, false, false},
        {"1 2", false, false, false, false},
        {"- 5", false, false, false, false},
        {"1.2.3", false, false, false, false},
        {"0x10", false, false, false, false},
    };
    for (const auto& c : cases) {
        // The text is traced in quotes so an empty or blank case can be told apart in the failure
        // output.
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        EXPECT_EQ(c.settingWhole, isNumberText(c.text, kSettingWhole));
        EXPECT_EQ(c.settingDecimal, isNumberText(c.text, kSettingDecimal));
        EXPECT_EQ(c.optionWhole, isNumberText(c.text, kOptionWhole));
        EXPECT_EQ(c.optionDecimal, isNumberText(c.text, kOptionDecimal));
    }
}

}  // namespace
