// Files named from outside: only regular files are read, within the limit,
// and nothing (a FIFO without a writer, a device, a link to one) can make the
// read wait.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>

#include "core/outside_file.h"
#include "shared/utils/xml_doctype.h"
#include "support/test_support.h"

namespace md {
namespace {
using Kind = OutsideFileError::Kind;

// Gives each test its own temporary directory, removed with the fixture. The helpers return the
// full path of what they made, so they can be called inside a case table. They use EXPECT rather
// than ASSERT because ASSERT returns without a value and does not compile in a function that
// returns one.
class OutsideFileTest : public ::testing::Test {
protected:
    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = dir_.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // Any bytes still buffered are written when f is destroyed on return, so the caller gets
        // the path of a complete file.
        f.write(bytes);
        return path;
    }
    QString fifo(const QString& name) {
        const QString path = dir_.filePath(name);
        EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        return path;
    }
    QString link(const QString& name, const QString& target) {
        const QString path = dir_.filePath(name);
        EXPECT_TRUE(QFile::link(target, path));
        return path;
    }
    // Turns the outcome into a value that a table can hold: nullopt means the read succeeded. Only
    // OutsideFileError is caught, so an exception of another type escapes and fails the test.
    static std::optional<Kind> failureOf(const QString& path, qint64 limit) {
        try {
            readOutsideFile(path, limit);
            return std::nullopt;
        } catch (const OutsideFileError& e) {
            return e.kind();
        }
    }
    QTemporaryDir dir_;
};

TEST_F(OutsideFileTest, OnlyRegularFilesWithinTheLimitAreRead) {
    const QString sparse = dir_.filePath(QStringLiteral("sparse.xml"));
    {
        QFile f(sparse);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(kScoreFileLimit + 1));  // no disk used, never read
    }
    struct Case {
        QString path;
        qint64 limit;
        std::optional<Kind> failure;
    };
    // The limit is inclusive: "<a/>" is 4 bytes and passes a limit of 4, while "<ab/>" has 5 and
    // is too large. Links are followed before the kind is judged, so a link to a device or to a
    // FIFO is refused like its target, and a directory is not a regular file either.
    const Case cases[] = {
        {write(QStringLiteral("small.xml"), "<a/>"), 4, std::nullopt},
        {write(QStringLiteral("over.xml"), "<ab/>"), 4, Kind::tooLarge},
        {sparse, kScoreFileLimit, Kind::tooLarge},
        {dir_.filePath(QStringLiteral("missing.xml")), 100, Kind::missing},
        {fifo(QStringLiteral("pipe.musicxml")), 100, Kind::notRegular},
        {link(QStringLiteral("zero.musicxml"), QStringLiteral("/dev/zero")), 100, Kind::notRegular},
        {QStringLiteral("/dev/zero"), kSettingsFileLimit, Kind::notRegular},
        {dir_.path(), 100, Kind::notRegular},
        {link(QStringLiteral("fifo-link.xml"), fifo(QStringLiteral("pipe2"))), 100,
         Kind::notRegular},
    };
    for (const Case& c : cases)
        EXPECT_EQ(failureOf(c.path, c.limit), c.failure) << c.path.toStdString();
}

TEST_F(OutsideFileTest, FilesThatReportNoSizeAreReadToTheirEndOrToTheLimit) {
    // /proc files are regular but report a size of 0.
    const QByteArray status =
        readOutsideFile(QStringLiteral("/proc/self/status"), kSettingsFileLimit);
    EXPECT_TRUE(status.startsWith("Name:"));
    // The reported size of 0 would pass any check made up front, so this refusal can only come
    // from counting the bytes while they are read.
    EXPECT_EQ(failureOf(QStringLiteral("/proc/self/status"), 16), Kind::tooLarge);
    // Five bytes against a limit of 5: the reader must tell a file that ends exactly at the limit
    // from one that goes on past it.
    EXPECT_EQ(readOutsideFile(write(QStringLiteral("exact"), "12345"), 5), QByteArray("12345"));
}

TEST_F(OutsideFileTest, MessagesNameTheFileAndTheLimit) {
    // One byte over the limit is the smallest file that must be refused.
    const QString big =
        write(QStringLiteral("big.json"), QByteArray(int(kSettingsFileLimit) + 1, ' '));
    const QString pipe = fifo(QStringLiteral("settings.json"));
    auto messageOf = [](const QString& path, qint64 limit) {
        try {
            readOutsideFile(path, limit);
        } catch (const OutsideFileError& e) {
            return e.message();
        }
        // Reached when the read did not fail. The empty text then fails the comparison, so a
        // missing error does not go unnoticed.
        return QString();
    };
    EXPECT_EQ(messageOf(big, kSettingsFileLimit),
              big + QStringLiteral(" is larger than 1 MiB and was not read."));
    EXPECT_EQ(messageOf(pipe, kSettingsFileLimit), QStringLiteral("Not a regular file: ") + pipe);
}

TEST_F(OutsideFileTest, TheBackgroundReadGivesTheSameAnswers) {
    EXPECT_EQ(test::run(readOutsideFileInBackground(write(QStringLiteral("a.xml"), "<a/>"), 100)),
              QByteArray("<a/>"));
    try {
        // The error is raised by background work and must reach the awaiting side as an
        // OutsideFileError with its kind, not as a general exception.
        test::run(readOutsideFileInBackground(fifo(QStringLiteral("p.xml")), 100));
        ADD_FAILURE() << "a FIFO was read";
    } catch (const OutsideFileError& e) {
        EXPECT_EQ(e.kind(), Kind::notRegular);
    }
}

TEST(DocumentTypeDeclaration, IsRemovedFromTheProlog) {
    const QString body = QStringLiteral("<score-partwise><part-list/></score-partwise>");
    struct Case {
        QString in;
        QString out;
    };
    // Only the declaration itself goes; the text around it stays, which is why the second case
    // keeps both newlines and the fourth its byte order mark. In the internal subset, "]>" and ">"
    // occur in quoted values, a comment and a processing instruction, so a search for the first
    // "]>" would stop too early. A declaration that is never closed takes everything after it
    // along, and only the XML header is left.
    const Case cases[] = {
        {body, body},
        {QStringLiteral(
             "<?xml version=\"1.0\"?>\n<!DOCTYPE score-partwise PUBLIC \"-//X//DTD 3.1//EN\" "
             "\"http://x/partwise.dtd\">\n") +
             body,
         QStringLiteral("<?xml version=\"1.0\"?>\n\n") + body},
        // An internal subset whose texts hold the characters that end it.
        {QStringLiteral("<!DOCTYPE s [<!ENTITY a \"]>x\"><!-- ]> --><?p ]> ?><!ENTITY b '>'>]>") +
             body,
         body},
        {QStringLiteral("\xFEFF<!-- c --><!DOCTYPE s>") + body,
         QStringLiteral("\xFEFF<!-- c -->") + body},
        // Inside the document it is text, not a declaration.
        {body + QStringLiteral("<![CDATA[<!DOCTYPE x>]]>"),
         body + QStringLiteral("<![CDATA[<!DOCTYPE x>]]>")},
        {QStringLiteral("<?xml version=\"1.0\"?><!DOCTYPE s [<!ENTITY a \"x\">") + body,
         QStringLiteral("<?xml version=\"1.0\"?>")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(withoutDocumentTypeDeclaration(c.in).toStdString(), c.out.toStdString())
            << c.in.toStdString();
}

TEST(DocumentTypeDeclaration, AnEntityBombLeavesNoEntityBehind) {
    // 100 kB of entity text used 2,000 times would be 200 MB once expanded.
    QString xml =
        QStringLiteral("<?xml version=\"1.0\"?><!DOCTYPE score-partwise [<!ENTITY big \"") +
        QString(100000, QLatin1Char('x')) +
        QStringLiteral("\">]><score-partwise><work><work-title>");
    // The references stay in the text after the declaration is removed, but with no entity defined
    // there is nothing for them to expand to.
    for (int i = 0; i < 2000; ++i) xml += QStringLiteral("&big;");
    xml += QStringLiteral("</work-title></work></score-partwise>");
    const QString handed = withoutDocumentTypeDeclaration(xml);
    EXPECT_FALSE(handed.contains(QStringLiteral("<!ENTITY")));
    EXPECT_FALSE(handed.contains(QStringLiteral("<!DOCTYPE")));
    // The 2,000 references of 5 characters make 10,000, and the header and tags add 92, so 10,092
    // stays under the bound of 10,200. Had the 100,000 characters of entity text survived, the
    // size would be far beyond it.
    EXPECT_LT(handed.size(), 2000 * 5 + 200);
}

}  // namespace
}  // namespace md
