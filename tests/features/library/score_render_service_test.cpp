#include "features/library/data/score_render_service.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPdfDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebEngineView>
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/assets.h"
#include "features/library/data/export_service.h"
#include "shared/utils/engraved_measures.h"
#include "support/held_workers.h"
#include "support/test_support.h"

namespace md {
namespace {

int webViews() {
    int n = 0;
    for (QWidget* w : QApplication::allWidgets()) n += qobject_cast<QWebEngineView*>(w) != nullptr;
    return n;
}

QImage decoded(const QByteArray& jpeg) {
    QImage image;
    EXPECT_TRUE(image.loadFromData(jpeg, "JPEG"));
    return image;
}

bool darkRow(const QImage& image, int y) {
    return y < image.height() && image.pixelColor(image.width() / 2, y).lightness() < 80;
}

// Pixels of the playback cursor's gold over white paper (every other one).
int cursorGold(const QImage& image) {
    int gold = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) {
            const QColor c = image.pixelColor(x, y);
            gold += c.red() > 230 && c.green() > 200 && c.green() < 235 && c.blue() < 200;
        }
    return gold;
}

// Staff lines: runs of rows whose ink reaches across most of the widest
// system (nothing else on a page is drawn that long and flat).
int staffLines(const QImage& image) {
    std::vector<int> ink(image.height(), 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) ink[y] += qGray(image.pixel(x, y)) < 140;
    const int widest = *std::max_element(ink.begin(), ink.end());
    int lines = 0;
    bool inLine = false;
    for (int y = 0; y < image.height(); ++y) {
        const bool line = widest > 0 && ink[y] >= widest * 8 / 10;
        lines += line && !inLine;
        inLine = line;
    }
    return lines;
}

// A 60-measure piano part whose left hand is named only on its notes
// (no <staves>): the viewer engraves it in four slices.
QString undeclaredGrandStaff() {
    QString xml = QString::fromUtf8(test::readFile(
        test::testDataPath(QStringLiteral("musicxml/undeclared_grand_staff.musicxml"))));
    const int from = xml.indexOf(QStringLiteral("<measure number=\"2\">"));
    const int to = xml.indexOf(QStringLiteral("</part>"));
    if (from < 0 || to < 0) return QString();
    const QString measure = xml.mid(from, to - from);
    QString more;
    for (int m = 3; m <= 60; ++m)
        more += QString(measure).replace(QStringLiteral("number=\"2\""),
                                         QStringLiteral("number=\"%1\"").arg(m));
    xml.insert(to, more);
    return xml;
}

// Pages of our own that stand in for the score page.
class StubPageRender : public ::testing::Test {
protected:
    void SetUp() override {
        qputenv("MELODRIFT_ASSETS_DIR", (test::testsDir() + "/features/library/pages").toUtf8());
    }
    void TearDown() override { qunsetenv("MELODRIFT_ASSETS_DIR"); }

    static ScoreRenderSettings quick(const char* mode, QSize* layout = nullptr) {
        ScoreRenderSettings s;
        s.pageAsset = QStringLiteral("assets/render_stub_%1.html").arg(mode);
        s.readyTimeout = std::chrono::milliseconds(20000);
        s.loadedTimeout = std::chrono::milliseconds(20000);
        if (layout) s.onLayout = [layout](QSize size) { *layout = size; };
        return s;
    }
    static QString command(std::optional<int> height, int port = 0) {
        return QStringLiteral("{\"height\": %1, \"port\": %2}")
            .arg(height ? QString::number(*height) : QStringLiteral("null"))
            .arg(port);
    }
    static QString failure(const char* mode, std::chrono::milliseconds ready,
                           std::chrono::milliseconds loaded) {
        ScoreRenderSettings s = quick(mode);
        s.readyTimeout = ready;
        s.loadedTimeout = loaded;
        try {
            test::run(ScoreRenderService::render(command(300), s));
        } catch (const ExportException& e) {
            return e.message();
        }
        return QStringLiteral("(no failure)");
    }
};

TEST(ScoreRenderLayout, HeightIsClampedPlusForty) {
    EXPECT_EQ(ScoreRenderService::layoutHeight(QVariant(300)), 440);
    EXPECT_EQ(ScoreRenderService::layoutHeight(QVariant(20000)), 15040);
    EXPECT_EQ(ScoreRenderService::layoutHeight(QVariant()), 1240);
    EXPECT_EQ(ScoreRenderService::layoutHeight(QVariant(QStringLiteral("tall"))), 1240);
    EXPECT_EQ(ScoreRenderService::layoutHeight(QVariant(812.6)), 853);
}

TEST_F(StubPageRender, TheViewTakesTheColumnsHeightWithinItsBounds) {
    struct Case {
        std::optional<int> column;
        int layoutHeight;
    };
    const Case cases[] = {{300, 440}, {20000, 15040}, {std::nullopt, 1240}};
    for (const Case& c : cases) {
        QSize layout;
        const QImage image = decoded(
            test::run(ScoreRenderService::render(command(c.column), quick("ready", &layout))));
        EXPECT_EQ(layout, QSize(800, c.layoutHeight));
        EXPECT_EQ(image.width(), 1200);
        EXPECT_EQ(image.height(), std::lround(c.layoutHeight * 1.5));
        EXPECT_EQ(webViews(), 0);
    }
}

TEST_F(StubPageRender, ATallColumnComesOutWholeAndInPlace) {
    const QImage image =
        decoded(test::run(ScoreRenderService::render(command(20000), quick("ready"))));
    ASSERT_EQ(image.height(), 22560);
    // Black marks 20 px high every 1000 CSS px from 500 on; white between them.
    for (int y = 500; y + 20 <= 15040; y += 1000) {
        EXPECT_TRUE(darkRow(image, int((y + 10) * 1.5))) << "mark at " << y;
        EXPECT_FALSE(darkRow(image, int((y - 200) * 1.5))) << "gap before " << y;
    }
}

Task<> renderInto(QString musicXml, ScoreRenderSettings settings, std::optional<QByteArray>* jpeg) {
    auto rendering = ScoreRenderService::render(std::move(musicXml), std::move(settings));
    *jpeg = co_await std::move(rendering);
}

// A tall column is tens of megapixels: only its grabs are the window
// thread's, and the picture is stitched and encoded on a worker (with every
// worker held from the layout on, it waits once the view is gone).
TEST_F(StubPageRender, ATallColumnIsStitchedAndEncodedOnAWorker) {
    std::unique_ptr<test::HeldWorkers> held;
    ScoreRenderSettings settings = quick("ready");
    settings.onLayout = [&held](QSize) { held = std::make_unique<test::HeldWorkers>(); };
    std::optional<QByteArray> jpeg;
    auto rendering = renderInto(command(20000), settings, &jpeg);
    ASSERT_TRUE(test::waitUntil([&] { return held && webViews() == 0; }, 20000));
    test::waitUntil([] { return false; }, 200);
    EXPECT_FALSE(jpeg);
    held->release();
    test::run(std::move(rendering));
    ASSERT_TRUE(jpeg);
    const QImage image = decoded(*jpeg);
    EXPECT_EQ(image.size(), QSize(1200, 22560));
    EXPECT_TRUE(darkRow(image, int((14500 + 10) * 1.5)));  // the last band, in its place
}

// What the stub page reports it was given: length and a hash of UTF-16 units.
QString digest(const QString& text) {
    qint32 h = 0;
    for (const QChar c : text) h = qint32(quint32(h) * 31u + c.unicode());
    return QStringLiteral("%1 %2").arg(text.size()).arg(h);
}

// A command for the stub page past a hand-over piece: quotes, backslashes,
// line breaks and a surrogate pair across the first piece's end.
QString longCommand() {
    const qsizetype piece = ScoreRenderService::kHandOverPiece;
    const QString head = QStringLiteral("{\"height\": 300, \"echo\": true, \"pad\": \"");
    QString pad;
    while (pad.size() < piece * 5 / 2) pad += QStringLiteral("a \\\"quoted\\\" \\n line é ");
    pad.insert(piece - head.size() - 1, QString::fromUtf8("\xF0\x9D\x84\x9E"));  // 𝄞
    return head + pad + QStringLiteral("\"}");
}

// A long score goes to the page in pieces, each its own script, and the
// page joins them into exactly the text.
TEST(ScoreRenderHandOver, ALongScoreGoesInPiecesThatJoinIntoItsText) {
    const QString shortText = QStringLiteral("{\"height\": 300}");
    ASSERT_EQ(ScoreRenderService::handOverScripts(shortText),
              QStringList{QStringLiteral("loadScore(\"{\\\"height\\\": 300}\");")});

    const QString text = longCommand();
    const QStringList scripts = ScoreRenderService::handOverScripts(text);
    ASSERT_EQ(scripts.size(), 5);  // start, three pieces, join
    QString joined;
    const QString push = QStringLiteral("window.mdScorePieces.push(");
    for (qsizetype i = 1; i + 1 < scripts.size(); ++i) {
        ASSERT_TRUE(scripts[i].startsWith(push) && scripts[i].endsWith(QStringLiteral(");")));
        const QString literal = scripts[i].mid(push.size(), scripts[i].size() - push.size() - 2);
        const QJsonDocument doc = QJsonDocument::fromJson((u'[' + literal + u']').toUtf8());
        ASSERT_TRUE(doc.isArray());
        const QString piece = doc.array().at(0).toString();
        EXPECT_LE(piece.size(), ScoreRenderService::kHandOverPiece);
        EXPECT_FALSE(piece.back().isHighSurrogate());
        joined += piece;
    }
    EXPECT_EQ(joined, text);
}

TEST(ScoreRenderHandOver, AScoreLongerThanThePageEngravesGoesCutWithItsMeasureCount) {
    // Past a hand-over piece, so that the whole text would go in pieces.
    const int measures = 40000;
    QString xml = QStringLiteral(
        "<score-partwise><part-list><score-part id=\"P1\"/></part-list><part id=\"P1\">");
    for (int m = 1; m <= measures; ++m)
        xml += QStringLiteral("<measure number=\"%1\"><note><rest/><duration>4</duration></note>"
                              "</measure>")
                   .arg(m);
    xml += QStringLiteral("</part></score-partwise>");
    ASSERT_GT(xml.size(), ScoreRenderService::kHandOverPiece);
    const QStringList scripts = ScoreRenderService::handOverScripts(xml);
    ASSERT_EQ(scripts.size(), 1) << "the whole text went in pieces";
    const QString& script = scripts.front();
    const QString tail = QStringLiteral(", %1);").arg(measures);
    ASSERT_TRUE(script.startsWith(QStringLiteral("loadScore(")) && script.endsWith(tail))
        << qPrintable(script.right(80));
    const QString literal = script.mid(10, script.size() - 10 - tail.size());
    const QString sent = QJsonDocument::fromJson((u'[' + literal + u']').toUtf8())
                             .array()
                             .at(0)
                             .toString();
    EXPECT_EQ(sent.count(QStringLiteral("<measure ")), kMaxEngravedMeasures);
    EXPECT_TRUE(sent.contains(QStringLiteral("<measure number=\"%1\">").arg(kMaxEngravedMeasures)));
    EXPECT_FALSE(sent.contains(QStringLiteral("<measure number=\"%1\">").arg(kMaxEngravedMeasures + 1)));
    EXPECT_TRUE(sent.endsWith(QStringLiteral("</part></score-partwise>")));
}

TEST_F(StubPageRender, ALongScoreReachesThePageWhole) {
    const QString text = longCommand();
    for (const bool ahead : {false, true}) {
        SCOPED_TRACE(ahead ? "engraved ahead" : "handed over by the render");
        test::LogCapture log;
        std::shared_ptr<void> hold;
        if (ahead) hold = ScoreRenderService::prepareExport(text, quick("ready").pageAsset);
        decoded(test::run(ScoreRenderService::render(text, quick("ready"))));
        EXPECT_TRUE(log.contains(QStringLiteral("[ExportRender] received ") + digest(text)))
            << qPrintable(log.joined().left(2000));
        if (ahead) EXPECT_TRUE(log.contains(QStringLiteral("engraved ahead")));
    }
}

TEST_F(StubPageRender, AMissingMessageTimesOutAndLeavesNoView) {
    using std::chrono::milliseconds;
    EXPECT_EQ(failure("silent", milliseconds(800), milliseconds(800)),
              "Score renderer timed out loading. Check your internet connection.");
    EXPECT_EQ(webViews(), 0);
    EXPECT_EQ(failure("no-title", milliseconds(20000), milliseconds(800)),
              "Score render timed out. The score may be too complex.");
    EXPECT_EQ(webViews(), 0);
}

// A page whose renderer ends, or that cannot load at all, is said to have
// failed at once: nothing is waited for that cannot come (the waits here
// are a minute, far longer than the test may take).
TEST_F(StubPageRender, APageThatCannotStartOrStopsIsSaidToHaveFailedAtOnce) {
    using std::chrono::minutes;
    test::LogCapture log;
    enum class End { none, beforeReady, whileEngraving };
    struct Case {
        const char* name;
        QString asset;
        End end;
        const char* says;
    };
    const Case cases[] = {
        {"its renderer ends before it is ready", quick("silent").pageAsset, End::beforeReady,
         "The score view could not start."},
        {"its page is missing", QStringLiteral("assets/no_such_page.html"), End::none,
         "The score view could not start."},
        {"its renderer ends while it engraves", quick("no-title").pageAsset, End::whileEngraving,
         "The page that draws the score stopped unexpectedly."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScoreRenderSettings s;
        s.pageAsset = c.asset;
        s.readyTimeout = minutes(1);
        s.loadedTimeout = minutes(1);
        QString said = QStringLiteral("(no failure)");
        bool done = false;
        auto rendering = [&]() -> Task<> {
            try {
                co_await ScoreRenderService::render(command(300), s);
            } catch (const ExportException& e) {
                said = e.message();
            }
            done = true;
        };
        fireAndForget(rendering(), "Test");
        if (c.end != End::none) {
            QWebEnginePage* page = nullptr;
            ASSERT_TRUE(test::waitUntil([&] {
                for (QWidget* w : QApplication::allWidgets())
                    if (auto* view = qobject_cast<QWebEngineView*>(w)) page = view->page();
                return page != nullptr;
            }));
            if (c.end == End::whileEngraving) {
                // Laid out for capture: it was ready and is given its score.
                auto laidOut = std::make_shared<bool>(false);
                ASSERT_TRUE(test::waitUntil(
                    [&] {
                        page->runJavaScript(QStringLiteral("document.body.style.height"),
                                            [laidOut](const QVariant& v) {
                                                *laidOut = v.toString() == QLatin1String("auto");
                                            });
                        return *laidOut;
                    },
                    20000));
            }
            Q_EMIT page->renderProcessTerminated(QWebEnginePage::CrashedTerminationStatus, 11);
        }
        ASSERT_TRUE(test::waitUntil([&] { return done; }, 90000));
        EXPECT_EQ(said.toStdString(), c.says);
        EXPECT_EQ(webViews(), 0);
    }
    EXPECT_TRUE(log.contains(QStringLiteral("[ExportRender] the page lost its renderer")));
    EXPECT_TRUE(log.contains(QStringLiteral("[ExportRender] the page failed to load")));
}

TEST_F(StubPageRender, TheWarmPageIsTakenByTheNextRenderAndGoesWithIt) {
    const ScoreRenderSettings settings = quick("ready");
    std::shared_ptr<void> hold = ScoreRenderService::holdWarmPage(settings.pageAsset);
    EXPECT_TRUE(ScoreRenderService::hasWarmPage());
    EXPECT_EQ(webViews(), 1);
    test::LogCapture logs;
    const QImage image = decoded(test::run(ScoreRenderService::render(command(300), settings)));
    EXPECT_EQ(image.size(), QSize(1200, 660));
    EXPECT_FALSE(ScoreRenderService::hasWarmPage());
    EXPECT_EQ(webViews(), 0);
    hold.reset();
    EXPECT_EQ(webViews(), 0);
    EXPECT_FALSE(logs.contains("warm page released")) << logs.joined().toStdString();
}

TEST_F(StubPageRender, AWarmPageNobodyTakesIsReleasedWithItsLastHold) {
    const QString asset = quick("ready").pageAsset;
    std::shared_ptr<void> first = ScoreRenderService::holdWarmPage(asset);
    std::shared_ptr<void> second = ScoreRenderService::holdWarmPage(asset);
    EXPECT_EQ(webViews(), 1);  // one page for every hold
    first.reset();
    EXPECT_TRUE(ScoreRenderService::hasWarmPage());
    test::LogCapture logs;
    second.reset();
    EXPECT_FALSE(ScoreRenderService::hasWarmPage());
    EXPECT_EQ(webViews(), 0);
    EXPECT_TRUE(logs.contains("[ExportRender] warm page released (no longer wanted)"))
        << logs.joined().toStdString();
    // A render with no warm page starts its own, and leaves none behind.
    decoded(test::run(ScoreRenderService::render(command(300), quick("ready"))));
    EXPECT_EQ(webViews(), 0);
}

// The stub draws each score it is handed below the ones before: a page
// engraved twice, or with another score first, shows in the picture's height.
TEST_F(StubPageRender, AnEngravingAheadIsCapturedOnlyForExactlyItsText) {
    const ScoreRenderSettings settings = quick("ready");
    const QString shortScore = command(500), tallScore = command(900);
    test::LogCapture logs;
    std::shared_ptr<void> hold = ScoreRenderService::prepareExport(shortScore, settings.pageAsset);
    EXPECT_TRUE(ScoreRenderService::hasPreparedEngraving(shortScore));
    EXPECT_FALSE(ScoreRenderService::hasPreparedEngraving(tallScore));
    EXPECT_EQ(webViews(), 1);

    // Another text is engraved anew on a page of its own; the engraving
    // ahead stays for its text.
    EXPECT_EQ(decoded(test::run(ScoreRenderService::render(tallScore, settings))).height(),
              std::lround(940 * 1.5));
    EXPECT_TRUE(ScoreRenderService::hasPreparedEngraving(shortScore));
    EXPECT_EQ(webViews(), 1);
    // The same text is captured from the page that engraved it, engraved
    // once. The render starts no page in its place (the save dialog comes
    // next, and starting one holds the window's thread); asked again, the
    // next export of it is engraved ahead too.
    for (int exported = 1; exported <= 2; ++exported) {
        SCOPED_TRACE(exported);
        EXPECT_EQ(decoded(test::run(ScoreRenderService::render(shortScore, settings))).height(),
                  std::lround(540 * 1.5));
        EXPECT_EQ(logs.joined().count(QStringLiteral("engraved ahead (")), exported)
            << logs.joined().toStdString();
        EXPECT_FALSE(ScoreRenderService::hasWarmPage());
        EXPECT_EQ(webViews(), 0);
        hold = ScoreRenderService::prepareExport(shortScore, settings.pageAsset);
        EXPECT_TRUE(ScoreRenderService::hasPreparedEngraving(shortScore));
        EXPECT_EQ(webViews(), 1);
    }
    hold.reset();
    EXPECT_FALSE(ScoreRenderService::hasWarmPage());
    EXPECT_EQ(webViews(), 0);
}

TEST_F(StubPageRender, AScoreThatChangesWhileHeldIsEngravedAheadAnew) {
    const ScoreRenderSettings settings = quick("ready");
    const QString before = command(500), after = command(700);
    std::shared_ptr<void> first = ScoreRenderService::prepareExport(before, settings.pageAsset);
    // Asked for before its page is ready, and again once it has engraved.
    for (const bool engravedFirst : {false, true}) {
        SCOPED_TRACE(engravedFirst ? "after the first engraving" : "before the page was ready");
        if (engravedFirst) {
            first = ScoreRenderService::prepareExport(before, settings.pageAsset);
            test::waitUntil([] { return false; }, 1500);
        }
        test::LogCapture logs;
        std::shared_ptr<void> second = ScoreRenderService::prepareExport(after, settings.pageAsset);
        first.reset();
        EXPECT_TRUE(logs.contains("warm page released (another score asked for)"))
            << logs.joined().toStdString();
        EXPECT_FALSE(ScoreRenderService::hasPreparedEngraving(before));
        EXPECT_TRUE(ScoreRenderService::hasPreparedEngraving(after));
        EXPECT_EQ(webViews(), 1);
        // Only the new score's engraving is on the picture.
        EXPECT_EQ(decoded(test::run(ScoreRenderService::render(after, settings))).height(),
                  std::lround(740 * 1.5));
        second.reset();
        EXPECT_EQ(webViews(), 0);
    }
}

TEST_F(StubPageRender, AWarmPageWithoutAScoreTakesTheScoreOfTheRenderThatTakesIt) {
    const ScoreRenderSettings settings = quick("ready");
    std::shared_ptr<void> hold = ScoreRenderService::prepareExport(QString(), settings.pageAsset);
    EXPECT_TRUE(ScoreRenderService::hasWarmPage());
    EXPECT_FALSE(ScoreRenderService::hasPreparedEngraving(QString()));
    EXPECT_EQ(decoded(test::run(ScoreRenderService::render(command(500), settings))).height(),
              std::lround(540 * 1.5));
    EXPECT_EQ(webViews(), 0);
}

TEST_F(StubPageRender, NoRequestLeavesTheAppsScheme) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    int connections = 0;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* s = server.nextPendingConnection()) {
            ++connections;
            s->deleteLater();
        }
    });
    test::LogCapture logs;
    test::run(ScoreRenderService::render(command(300, server.serverPort()), quick("ready")));
    QApplication::processEvents();
    EXPECT_EQ(connections, 0);
    EXPECT_TRUE(logs.contains("[ExportRender] outside:blocked,blocked,blocked"))
        << logs.joined().toStdString();
}

// The shipped score page with a default score.
TEST(ScorePageRender, ADefaultScoreBecomesA1200WideJpegAndAnA4Pdf) {
    const QString xml =
        QString::fromUtf8(test::readFile(sourceAssetsRoot() + "/scores/the-entertainer.musicxml"));
    ASSERT_FALSE(xml.isEmpty());
    QSize layout;
    ScoreRenderSettings settings;
    settings.onLayout = [&](QSize s) { layout = s; };
    const QByteArray jpeg = test::run(ScoreRenderService::render(xml, settings));
    EXPECT_EQ(webViews(), 0);
    const QImage image = decoded(jpeg);
    EXPECT_EQ(image.width(), 1200);
    EXPECT_EQ(image.height(), std::lround(layout.height() * 1.5));
    // It painted: engraved notes are dark, the paper is white.
    int dark = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) dark += image.pixelColor(x, y).lightness() < 100;
    EXPECT_GT(dark, 200);
    EXPECT_GE(image.pixelColor(2, 2).lightness(), 250);
    EXPECT_LT(cursorGold(image), 20) << "the playback cursor is on the exported page";

    const QByteArray pdf = buildScorePdf(jpeg);
    QBuffer buffer;
    buffer.setData(pdf);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument doc;
    doc.load(&buffer);
    ASSERT_EQ(doc.pageCount(), 1);
    EXPECT_NEAR(doc.pagePointSize(0).width(), 595.28, 1.0);
    EXPECT_NEAR(doc.pagePointSize(0).height(), 841.89, 1.0);
    if (const QByteArray keep = qgetenv("MELODRIFT_KEEP_RENDERS"); !keep.isEmpty()) {
        image.save(QString::fromUtf8(keep) + "/score.jpg");
        doc.render(0, QSize(595 * 2, 842 * 2))
            .save(QString::fromUtf8(keep) + "/score-pdf-page.png");
    }
}

QImage pageOf(const QByteArray& jpeg) {
    QImage image = decoded(jpeg);
    return image.convertToFormat(QImage::Format_RGB32);
}

// The most any channel of a pixel differs between two pictures.
int largestDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return 255;
    int most = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                             std::abs(qBlue(p) - qBlue(q))});
        }
    return most;
}

// The shipped page, engraving a score ahead while the options sheet is open,
// gives the export it would give without, pixel for pixel, whether Export is
// pressed at once or once the engraving is done. The score is long enough
// to be engraved in several slices.
TEST(ScorePageRender, AScoreEngravedAheadIsExportedAsItIsWithout) {
    const QString xml = undeclaredGrandStaff();
    ASSERT_FALSE(xml.isEmpty());
    const QImage without = pageOf(test::run(ScoreRenderService::render(xml)));
    for (const int pressedAfterMs : {0, 4000}) {
        SCOPED_TRACE(pressedAfterMs);
        std::shared_ptr<void> hold = ScoreRenderService::prepareExport(xml);
        test::waitUntil([] { return false; }, pressedAfterMs);
        test::LogCapture logs;
        const QImage ahead = pageOf(test::run(ScoreRenderService::render(xml)));
        EXPECT_TRUE(logs.contains("engraved ahead")) << logs.joined().toStdString();
        EXPECT_EQ(ahead.size(), without.size());
        EXPECT_EQ(largestDifference(ahead, without), 0);
    }
}

// A piano part whose left hand is named only on its notes, long enough to
// need more than the first screenful: an exported page shows the staves the
// viewer shows, and no cursor.
TEST(ScorePageRender, APianoPartNamedOnlyOnItsNotesIsExportedOnItsTwoStaves) {
    QString xml = undeclaredGrandStaff();
    ASSERT_FALSE(xml.isEmpty());
    QString declared = xml;
    declared.replace(QStringLiteral("<divisions>1</divisions>"),
                     QStringLiteral("<divisions>1</divisions><staves>2</staves>"));

    const QImage asWritten = decoded(test::run(ScoreRenderService::render(xml)));
    const QImage asDeclared = decoded(test::run(ScoreRenderService::render(declared)));
    if (const QByteArray keep = qgetenv("MELODRIFT_KEEP_RENDERS"); !keep.isEmpty())
        asWritten.save(QString::fromUtf8(keep) + "/undeclared-grand-staff.jpg");
    // A left hand on ledger lines of the right hand's staff takes about half the height.
    EXPECT_NEAR(asWritten.height(), asDeclared.height(), 3)
        << "the left hand has no staff of its own";
    const int lines = staffLines(asDeclared);
    ASSERT_GT(lines, 10);
    EXPECT_GE(staffLines(asWritten), lines * 9 / 10) << "the left hand has no staff of its own";
    EXPECT_LT(cursorGold(asWritten), 20) << "the playback cursor is on the exported page";
    // Engraved to its last system: a capture taken before the view showed
    // its new size stops where the first screenful ended.
    int lowestLine = 0;
    for (int y = 0; y < asWritten.height(); ++y) {
        int dark = 0;
        for (int x = 0; x < asWritten.width(); x += 2) dark += qGray(asWritten.pixel(x, y)) < 140;
        if (dark > asWritten.width() / 4) lowestLine = y;
    }
    EXPECT_GT(lowestLine, asWritten.height() * 8 / 10) << "the score is cut off";
}

}  // namespace
}  // namespace md
