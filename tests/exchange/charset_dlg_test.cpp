// The choice of the old texts' script.

#include "exchange/charset_dlg.h"
#include "support/test_strings.h"

#include <gtest/gtest.h>

#include <QRadioButton>

namespace
{

TEST(CharsetDlg, ChoicesAndCharsetsMapBothWays)
{
    const int sets[] = {178, 161, 177, 0, 204};
    CCharsetDlg dlg;
    EXPECT_EQ(dlg.GetCharset(), 0); // "other" after construction
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(CharsetOfChoice(i), sets[i]);
        EXPECT_EQ(ChoiceOfCharset(sets[i]), i);
        dlg.SetCharset(sets[i]);
        EXPECT_TRUE(dlg.Choice(i)->isChecked()) << i;
        EXPECT_EQ(dlg.GetCharset(), sets[i]);
    }
    // A set no button stands for leaves the choice as it is.
    dlg.SetCharset(161);
    dlg.SetCharset(238);
    EXPECT_EQ(dlg.GetCharset(), 161);
    dlg.Choice(4)->click();
    EXPECT_EQ(dlg.GetCharset(), 204);
    EXPECT_EQ(ChoiceOfCharset(238), -1);
}

} // namespace
