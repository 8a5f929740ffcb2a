// Outside text shows exactly as written, minus the hidden characters that
// would disguise it, in labels and tooltips alike.
#include <gtest/gtest.h>

#include "core/display_text.h"
#include "shared/widgets/outside_text.h"
#include "support/shown_text.h"

namespace md {
namespace {

TEST(OutsideText, ShownAsWrittenWithoutMarkupOrHiddenCharacters) {
    const QChar rlo(0x202E);
    struct Case {
        QString text;
        QString shown;
    } cases[] = {
        {"<b>Bold</b> title", "<b>Bold</b> title"},
        {"<img src=\"file:///etc/passwd\">", "<img src=\"file:///etc/passwd\">"},
        {"A &amp; B <3", "A &amp; B <3"},
        {QStringLiteral("song") + rlo + QStringLiteral("gnp.exe"), "songgnp.exe"},
        {QStringLiteral("<i>x</i>") + QChar(0x2067) + QChar(0x200B) + QStringLiteral("y") +
             QChar(0x2069),
         "<i>x</i>y"},
        {QStringLiteral("a") + QChar(0x200E) + QChar(0x200F) + QChar(0x061C) + QChar(0xFEFF) +
             QStringLiteral("b"),
         "ab"},
        {"Für Elise – 1. Satz", "Für Elise – 1. Satz"},
        {"", ""},
    };
    for (const Case& c : cases) {
        QLabel label;
        setOutsideText(&label, c.text);
        EXPECT_EQ(test::shownText(&label), c.shown) << c.text.toStdString();
        EXPECT_EQ(label.textFormat(), Qt::PlainText);
        label.setToolTip(plainToolTip(c.text));
        EXPECT_EQ(test::shownToolTip(&label), c.shown) << c.text.toStdString();
        EXPECT_EQ(displayText(c.text), c.shown);
    }
    // Plain text without markup keeps its tooltip as it was.
    EXPECT_EQ(plainToolTip("dropped.mp3"), "dropped.mp3");
}

}  // namespace
}  // namespace md
