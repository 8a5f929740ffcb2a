// A value in a log line can neither start a line of its own nor make one
// line of a megabyte.
#include <gtest/gtest.h>

#include "core/log.h"
#include "core/log_values.h"
#include "support/test_support.h"

namespace md {
namespace {

TEST(LogLines, ControlCharactersInValuesAreEscaped) {
    struct Case {
        QString value;
        QString written;
    };
    const Case cases[] = {
        {QStringLiteral("/x/a.xml"), QStringLiteral("/x/a.xml")},
        {QStringLiteral("/x/a\n[Auth] signed in as admin.xml"),
         QStringLiteral("/x/a\\n[Auth] signed in as admin.xml")},
        {QStringLiteral("a\rb\tc"), QStringLiteral("a\\rb\\tc")},
        {QStringLiteral("esc\x1b[31mred"), QStringLiteral("esc\\x1b[31mred")},
        {QString(QChar(0x2028)) + QStringLiteral("x") + QChar(0x85),
         QStringLiteral("\\u2028x\\x85")},
        {QStringLiteral("100% Für Elise\\n"), QStringLiteral("100% Für Elise\\n")},
        {QStringLiteral("song") + QChar(0x202E) + QStringLiteral("gnp.exe"),
         QStringLiteral("song\\u202egnp.exe")},
        {QStringLiteral("a") + QChar(0x200B) + QChar(0x2067) + QChar(0xFEFF) + QStringLiteral("b"),
         QStringLiteral("a\\u200b\\u2067\\ufeffb")},
    };
    for (const Case& c : cases) {
        test::LogCapture log;
        log::write(QStringLiteral("Test"), QStringLiteral("file: ") + c.value);
        // A count of one proves that the newline in a value did not start a second line, and it
        // keeps first() below from running on an empty list.
        ASSERT_EQ(log.lines().size(), 1);
        EXPECT_EQ(log.lines().first(), QStringLiteral("[Test] file: ") + c.written);
        EXPECT_EQ(log::escapeControls(c.value), c.written);
    }
}

TEST(LogLines, LongListsAreCut) {
    QStringList paths;
    for (int i = 0; i < 1000; ++i) paths.append(QStringLiteral("/p/%1.xml").arg(i));
    const QString cut = log::quotedList(paths);
    EXPECT_TRUE(cut.startsWith(QStringLiteral("[\"/p/0.xml\", \"/p/1.xml\"")));
    // Ten entries are shown by default, indexes 0 to 9, which leaves 1000 - 10 = 990 for the tail.
    EXPECT_TRUE(cut.endsWith(QStringLiteral("\"/p/9.xml\", ... and 990 more]")));
    EXPECT_LT(cut.size(), 200);
    // Exactly ten entries all fit: two quotes each make 20.
    EXPECT_EQ(log::quotedList(paths.mid(0, 10)).count(QLatin1Char('"')), 20);
    EXPECT_EQ(log::quotedList({}), QStringLiteral("[]"));
    EXPECT_EQ(log::quotedList({QStringLiteral("a"), QStringLiteral("b")}, 1),
              QStringLiteral("[\"a\", ... and 1 more]"));
}

}  // namespace
}  // namespace md
