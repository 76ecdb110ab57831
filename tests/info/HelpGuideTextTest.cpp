// The user guide and the upgrade offer say what the data folder holds: the one-place demonstration,
// or as many places as the table has.
#include <gtest/gtest.h>

#include <string>

#include "InfoBoxes.h"

namespace tourview {
namespace {

TEST(HelpGuideText, SaysOnePlaceOnlyForATableOfOnePlace) {
    for (const char* file : {"help.txt", "upgrade.txt"}) {
        SCOPED_TRACE(file);
        const QString guide = InfoText(file);
        ASSERT_FALSE(guide.isEmpty());
        const struct {
            int places;
            const char* says;
            const char* neverSays;
        } cases[] = {
            {1, "This demonstration shows one place", "This guide shows"},
            {2, "This guide shows 2 places", "one place"},
            {225, "This guide shows 225 places", "one place"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.places);
            const QString text = TextForPlaceCount(guide, c.places);
            EXPECT_TRUE(text.contains(c.says));
            EXPECT_FALSE(text.contains(c.neverSays));
            EXPECT_FALSE(text.contains("[one place]") || text.contains("[many places]") ||
                         text.contains("%1"));
            // The rest of the guide is as written: only the variant lines differ.
            EXPECT_EQ(text.count('\n'), guide.count('\n') - 1);
            if (std::string(file) == "help.txt") {
                EXPECT_TRUE(text.startsWith("Using Rondavue"));
            }
        }
    }
}

}  // namespace
}  // namespace tourview
