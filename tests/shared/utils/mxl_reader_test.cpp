/*
 * Packs small .mxl archives in memory, hands them to extractMusicXmlFromMxl and compares the score
 * text or the exact error message that comes back. The refusals run from broken containers to
 * archives whose headers misstate what they hold, some made by patching bytes of a valid zip.
 * Further tests cover the choice of root file, the strict UTF-8 decoder and the title lookup,
 * whose result also shows which entry was read.
 */
#include "shared/utils/mxl_reader.h"

#include <gtest/gtest.h>

#include <cstring>

#include "shared/utils/import_exception.h"
#include "shared/utils/musicxml_title.h"
#include "shared/utils/strict_utf8.h"
#include "support/mxl_fixture.h"
#include "support/test_support.h"

namespace md {
namespace {
using test::container;
using test::makeZip;
using test::minimalScore;
using test::rootfile;

// Other exception types are not caught here and fail the calling test. The closing text matches no
// expected message, so an archive that is accepted by mistake shows up as a mismatch.
QString importMessage(const QByteArray& bytes) {
    try {
        extractMusicXmlFromMxl(bytes);
    } catch (const ImportException& e) {
        return e.message();
    }
    return QStringLiteral("<no ImportException>");
}

TEST(MxlReader, RefusesBrokenAndHostileContainersWithTheirMessages) {
    // One byte over the limit, the smallest size that must be refused.
    const QByteArray big(int(kMxlEntryLimit) + 1, 'a');
    struct Case {
        const char* what;
        QByteArray bytes;
        QString message;
    };
    // Each archive has the parts that come before the fault under test, so the message shows how
    // far reading got. The entries outside the archive do exist under their literal names in two
    // cases, which rules out a plain "not found" as the reason.
    const Case cases[] = {
        {"not a zip", "PK\x03\x04 this is no archive", QStringLiteral("Could not open .mxl file — it may be corrupted.")},
        {"empty bytes", QByteArray(), QStringLiteral("Could not open .mxl file — it may be corrupted.")},
        {"no container, score present", makeZip({{"score.xml", minimalScore()}}),
         QStringLiteral("Invalid .mxl: missing META-INF/container.xml.")},
        {"container name in other case", makeZip({{"meta-inf/container.xml", container(rootfile("s.xml"))}, {"s.xml", minimalScore()}}),
         QStringLiteral("Invalid .mxl: missing META-INF/container.xml.")},
        {"container not xml", makeZip({{"META-INF/container.xml", "<container><rootfiles>"}}),
         QStringLiteral("Invalid .mxl: could not parse container.xml.")},
        {"no rootfile", makeZip({{"META-INF/container.xml", container("")}}),
         QStringLiteral("Invalid .mxl: no rootfile path in container.xml.")},
        {"empty full-path", makeZip({{"META-INF/container.xml", container(rootfile(""))}}),
         QStringLiteral("Invalid .mxl: no rootfile path in container.xml.")},
        {"missing root entry", makeZip({{"META-INF/container.xml", container(rootfile("music/score.xml"))}}),
         QStringLiteral("Invalid .mxl: root score file \"music/score.xml\" not found.")},
        {"root escapes with ..", makeZip({{"META-INF/container.xml", container(rootfile("../evil.xml"))}, {"../evil.xml", minimalScore()}}),
         QStringLiteral("Invalid .mxl: root score file \"../evil.xml\" lies outside the archive.")},
        {"root is absolute", makeZip({{"META-INF/container.xml", container(rootfile("/etc/passwd"))}, {"/etc/passwd", minimalScore()}}),
         QStringLiteral("Invalid .mxl: root score file \"/etc/passwd\" lies outside the archive.")},
        {"root with backslash ..", makeZip({{"META-INF/container.xml", container(rootfile("a\\..\\..\\x.xml"))}}),
         QStringLiteral("Invalid .mxl: root score file \"a\\..\\..\\x.xml\" lies outside the archive.")},
        {"oversized root entry", makeZip({{"META-INF/container.xml", container(rootfile("big.xml"))}, {"big.xml", big}}),
         QStringLiteral("Invalid .mxl: entry \"big.xml\" is too large (over 32 MiB uncompressed).")},
    };
    for (const Case& c : cases) EXPECT_EQ(importMessage(c.bytes).toStdString(), c.message.toStdString()) << c.what;
}

// The archive with the uncompressed size recorded for `name` replaced, in
// its local header and in its directory: an entry that lies about its size.
QByteArray withRecordedSize(QByteArray zip, const QByteArray& name, quint32 size) {
    // Copies the number in the machine's byte order, which fits the little-endian fields of a zip
    // on a little-endian machine.
    const auto put = [&](qsizetype at) { std::memcpy(zip.data() + at, &size, 4); };
    // The bound is the 46 bytes of a directory header without its name. Local headers need just
    // 30, but the directory follows them, so none is missed.
    for (qsizetype i = 0; i + 46 <= zip.size(); ++i) {
        // In a local header the uncompressed size is at offset 22 and the name at 30; in a
        // directory header they are at 24 and 46. Both copies are changed so that they agree with
        // each other.
        if (zip.mid(i, 4) == "PK\x03\x04" && zip.mid(i + 30, name.size()) == name) put(i + 22);
        if (zip.mid(i, 4) == "PK\x01\x02" && zip.mid(i + 46, name.size()) == name) put(i + 24);
    }
    return zip;
}

// Archives made to cost far more to open than their size: each is refused
// with its own message, before the cost is paid.
TEST(MxlReader, RefusesArchiveBombs) {
    const QByteArray rootIsS = container(rootfile("s.xml"));
    test::Entries crowd = {{"META-INF/container.xml", rootIsS}, {"s.xml", minimalScore()}};
    // With the container and the score this makes 2002 entries, the count named in the expected
    // message.
    for (int i = 0; i < 2000; ++i) crowd.append({QByteArray::number(i), QByteArray()});
    // A small archive whose end record claims 65535 entries.
    QByteArray claims = makeZip({{"META-INF/container.xml", rootIsS}, {"s.xml", minimalScore()}});
    // The end record holds two 16-bit entry counts side by side, at offsets 8 and 10. Four 0xFF
    // bytes set both to 65535 and leave the archive's length as it was.
    const qsizetype end = claims.lastIndexOf("PK\x05\x06");
    claims.replace(end + 8, 4, QByteArray("\xff\xff\xff\xff", 4));
    // Well over the 32 MiB limit once unpacked, while the header is made to claim 100 bytes. A
    // check of the recorded size alone would let it through.
    const QByteArray spaces(40 << 20, ' ');  // 40 MiB that deflate to about 40 KB
    struct Case {
        const char* what;
        QByteArray bytes;
        QString message;
    };
    const Case cases[] = {
        {"thousands of entries", makeZip(crowd),
         QStringLiteral("Invalid .mxl: the archive lists 2002 entries; a score archive holds at most 1000.")},
        {"an end record claiming more", claims,
         QStringLiteral("Invalid .mxl: the archive lists 65535 entries; a score archive holds at most 1000.")},
        {"the score is an archive itself",
         makeZip({{"META-INF/container.xml", container(rootfile("inner.mxl"))},
                  {"inner.mxl", makeZip({{"META-INF/container.xml", rootIsS}, {"s.xml", minimalScore()}})}}),
         QStringLiteral("Invalid .mxl: root score file \"inner.mxl\" is an archive itself, not a score.")},
        {"an entry that lies about its size",
         withRecordedSize(makeZip({{"META-INF/container.xml", rootIsS}, {"s.xml", spaces}}), "s.xml", 100),
         QStringLiteral("Invalid .mxl: entry \"s.xml\" is too large (over 32 MiB uncompressed).")},
    };
    for (const Case& c : cases) EXPECT_EQ(importMessage(c.bytes).toStdString(), c.message.toStdString()) << c.what;
}

TEST(MxlReader, UsesTheFirstRootfileOnly) {
    const QByteArray bytes = makeZip({{"META-INF/container.xml", container(rootfile("a.xml") + rootfile("b.xml"))},
                                      {"a.xml", minimalScore("First")},
                                      {"b.xml", minimalScore("Second")}});
    // The two scores differ by title, so the title tells which root file was taken.
    EXPECT_EQ(extractMusicXmlTitle(extractMusicXmlFromMxl(bytes)), QStringLiteral("First"));
}

TEST(MxlReader, MalformedUtf8IsTheDecodersErrorNotAnImportFailure) {
    // The byte 0xE9 opens a three-byte sequence in UTF-8, but no continuation bytes follow it.
    QByteArray score = minimalScore("Caf\xE9");  // Latin-1 é
    const QByteArray rootBad = makeZip({{"META-INF/container.xml", container(rootfile("s.xml"))}, {"s.xml", score}});
    EXPECT_THROW(extractMusicXmlFromMxl(rootBad), Utf8DecodeError);
    // The byte 0xFF cannot occur in UTF-8 at all. No entry has the damaged name, so the container
    // must be decoded before the path is looked up, or the error would be about a missing score.
    const QByteArray containerBad =
        makeZip({{"META-INF/container.xml", container(rootfile("s\xFF.xml"))}, {"s.xml", minimalScore()}});
    EXPECT_THROW(extractMusicXmlFromMxl(containerBad), Utf8DecodeError);
}

TEST(MxlReader, ReadsThePublicCompressedTestFile) {
    const QByteArray bytes = test::readFile(
        test::publicTestDataPath(QStringLiteral("musicxml/90a-Compressed-MusicXML.mxl")));
    // Stops here when the test file could not be read, rather than blaming the reader for empty
    // input.
    ASSERT_FALSE(bytes.isEmpty());
    const QString xml = extractMusicXmlFromMxl(bytes);
    EXPECT_TRUE(xml.contains(QStringLiteral("<score-partwise")));
}

TEST(StrictUtf8, RejectsEveryMalformedForm) {
    // In order: a slash encoded in two bytes and again in three, the surrogate U+D800, U+110000
    // just past the last code point, a lone continuation byte, and a three-byte sequence cut off
    // after two.
    const QByteArray bad[] = {"\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\x80", "abc\xE2\x82"};
    for (const QByteArray& b : bad) EXPECT_THROW(decodeUtf8Strict(b), Utf8DecodeError) << b.toHex().constData();
    // Valid sequences of three and four bytes must still pass; the second becomes a surrogate pair
    // in the QString.
    EXPECT_EQ(decodeUtf8Strict("\xE2\x82\xAC \xF0\x9F\x8E\xB9"), QStringLiteral("€ 🎹"));
}

TEST(MusicXmlTitle, WorkTitleThenMovementTitleThenEmpty) {
    struct Case {
        const char* xml;
        const char* title;
    };
    // A work title of nothing but white space counts as missing, so the movement title is used.
    // Text and CDATA pieces are joined before trimming, and XML that does not parse gives an empty
    // title instead of an exception.
    const Case cases[] = {
        {"<score-partwise><work><work-title>  Nocturne  </work-title></work></score-partwise>", "Nocturne"},
        {"<score-partwise><work><work-title> </work-title></work><movement-title>Prelude</movement-title></score-partwise>", "Prelude"},
        {"<score-partwise><work><work-title>A <![CDATA[& B]]></work-title></work></score-partwise>", "A & B"},
        {"<score-partwise/>", ""},
        {"<score-partwise><work-title>Broken", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(extractMusicXmlTitle(QString::fromUtf8(c.xml)).toStdString(), std::string(c.title)) << c.xml;
}

}  // namespace
}  // namespace md
