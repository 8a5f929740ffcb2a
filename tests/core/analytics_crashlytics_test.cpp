// Analytics and crash reports: inert until attached, never failing toward
// the caller, and written as JSON lines by the local sinks once attached.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include "core/analytics.h"
#include "core/analytics_local_sink.h"
#include "core/async.h"
#include "core/crashlytics.h"
#include "core/crashlytics_local_sink.h"
#include "core/errors.h"
#include "support/test_support.h"

namespace md {
namespace {

// Parses a file with one JSON object per line. The empty piece after the last line break is
// skipped, while a broken line still counts as an empty object and so shows up in the size checks.
QList<QJsonObject> readLines(const QString& path) {
    QList<QJsonObject> lines;
    for (const QByteArray& line : test::readFile(path).split('\n'))
        if (!line.isEmpty()) lines << QJsonDocument::fromJson(line).object();
    return lines;
}

struct RecordingAnalytics : AnalyticsService {
    void logEvent(const QString& name, const QVariantMap& parameters) override {
        // Throws before recording, so a failed event leaves no trace in events.
        if (fail) throw AppError("analytics back end down");
        events << qMakePair(name, parameters);
    }
    void setUserId(const QString&) override {
        if (fail) throw AppError("analytics back end down");
    }
    void setUserProperty(const QString&, const QString&) override {}
    QList<QPair<QString, QVariantMap>> events;
    bool fail = false;
};

struct RecordingCrashes : CrashReportService {
    void setCollectionEnabled(bool enabled) override { collecting = enabled; }
    void recordError(const QString& error, const QString&, bool fatal) override {
        reports << qMakePair(error, fatal);
    }
    void setUserIdentifier(const QString&) override {}
    void setCustomKey(const QString&, const QVariant&) override {}
    // Starts as false, so finding it true later proves that attaching switched collection on.
    bool collecting = false;
    QList<QPair<QString, bool>> reports;
};

// Both services are process-wide, so each test detaches what it attached. Otherwise the next test
// would not begin with inert services.
struct DiagnosticsFixture : ::testing::Test {
    QTemporaryDir dir;
    void TearDown() override {
        Analytics::instance().detachForTesting();
        Crashlytics::instance().detachForTesting();
    }
};

TEST_F(DiagnosticsFixture, CallsBeforeAttachSendNothingAndRaiseNothing) {
    EXPECT_NO_THROW({
        Analytics::instance().scoreImported("file");
        Analytics::instance().setUserId("u");
        Crashlytics::instance().recordError("e");
        Crashlytics::instance().recordFatal("e");
    });
    EXPECT_EQ(Analytics::instance().routeObserver(), nullptr);
    auto analytics = std::make_shared<RecordingAnalytics>();
    auto crashes = std::make_shared<RecordingCrashes>();
    Analytics::instance().attach(analytics);
    Crashlytics::instance().attach(crashes);
    // Calls made before attaching are dropped and not queued, so a service attached later does not
    // receive them.
    EXPECT_TRUE(analytics->events.isEmpty());
    EXPECT_TRUE(crashes->reports.isEmpty());
    EXPECT_TRUE(crashes->collecting);
    EXPECT_NE(Analytics::instance().routeObserver(), nullptr);
}

TEST_F(DiagnosticsFixture, AFailingServiceIsLoggedAndNeverReachesTheCaller) {
    test::LogCapture logs;
    auto analytics = std::make_shared<RecordingAnalytics>();
    analytics->fail = true;
    Analytics::instance().attach(analytics);
    // The name in the log line is that of the event which failed, so the first call gives
    // playback_started and the route observer gives screen_view.
    EXPECT_NO_THROW(Analytics::instance().playbackStarted());
    EXPECT_NO_THROW(Analytics::instance().setUserId("u"));
    EXPECT_NO_THROW(Analytics::instance().routeObserver()->didBecomeTop("/library"));
    EXPECT_TRUE(logs.contains("[Analytics] playback_started failed: analytics back end down"));
    EXPECT_TRUE(logs.contains("[Analytics] screen_view failed: "));
}

TEST_F(DiagnosticsFixture, LocalAnalyticsSinkWritesEventsWithTypedParameters) {
    // The folder "nested" does not exist yet, so the sink has to create it before it can write.
    auto sink = std::make_shared<LocalAnalyticsSink>(dir.path() + "/nested");
    Analytics::instance().attach(sink);
    Analytics::instance().setUserId("uid-1");
    Analytics::instance().handsOverlayToggled(true);
    Analytics::instance().scanCompleted(1);
    Analytics::instance().routeObserver()->didBecomeTop("/library");
    Analytics::instance().routeObserver()->didBecomeTop("");  // unnamed routes are not screens

    const auto lines = readLines(sink->path());
    // Five calls give four lines, because the empty route name is left out.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0].value("type").toString(), "user_id");
    EXPECT_EQ(lines[1].value("name").toString(), "hands_overlay_toggled");
    // The JSON type is checked along with the value: a flag must stay a boolean, and the page
    // count 1 below must stay a number and not turn into true.
    EXPECT_TRUE(lines[1].value("parameters").toObject().value("enabled").isBool());
    EXPECT_EQ(lines[1].value("userId").toString(), "uid-1");
    EXPECT_EQ(lines[2].value("name").toString(), "scan_completed");
    // The fallback of -1 differs from the expected 1, so a missing count fails.
    EXPECT_EQ(lines[2].value("parameters").toObject().value("pages").toInt(-1), 1);
    EXPECT_TRUE(lines[2].value("parameters").toObject().value("pages").isDouble());
    EXPECT_EQ(lines[3].value("name").toString(), "screen_view");
    EXPECT_EQ(lines[3].value("parameters").toObject().value("screen_name").toString(), "/library");
}

TEST_F(DiagnosticsFixture, LocalCrashSinkWritesReportsWithKeysAndUser) {
    auto sink = std::make_shared<LocalCrashReportSink>(dir.path());
    sink->recordError("before collection", "", false);  // collection is off until attach
    Crashlytics::instance().attach(sink);
    Crashlytics::instance().setUserIdentifier("uid-2");
    Crashlytics::instance().setCustomKey("score_pages", 3);
    Crashlytics::instance().recordError("export failed", "stack");
    Crashlytics::instance().recordFatal("store unopenable");

    const auto lines = readLines(sink->path());
    // Three errors were recorded but two lines are expected, as the first came before collection
    // was on.
    ASSERT_EQ(lines.size(), 2);
    // The fallback is the opposite of the expected value here and in the check of the second line,
    // so a report without the field fails both ways.
    EXPECT_FALSE(lines[0].value("fatal").toBool(true));
    EXPECT_EQ(lines[0].value("error").toString(), "export failed");
    EXPECT_EQ(lines[0].value("stackTrace").toString(), "stack");
    // The user and the custom keys were set before the error was recorded, and the sink writes
    // them into the report.
    EXPECT_EQ(lines[0].value("userId").toString(), "uid-2");
    EXPECT_EQ(lines[0].value("customKeys").toObject().value("score_pages").toInt(), 3);
    EXPECT_TRUE(lines[1].value("fatal").toBool(false));
}

// The short delay moves the throw into a later turn of the event loop, so the error escapes after
// fireAndForget has returned and no caller is left to catch it.
Task<> failLater() {
    co_await delay(1);
    throw AppError("opened file vanished");
}

TEST_F(DiagnosticsFixture, ErrorsEscapingBackgroundTasksAreFatalOnlyAfterAttach) {
    test::LogCapture logs;
    fireAndForget(failLater(), "Sharing");
    ASSERT_TRUE(test::waitUntil(
        [&] { return logs.contains("[Sharing] unhandled error: opened file vanished"); }));

    auto crashes = std::make_shared<RecordingCrashes>();
    Crashlytics::instance().attach(crashes);
    // The error from before attaching was logged but is not reported afterwards.
    EXPECT_TRUE(crashes->reports.isEmpty());
    fireAndForget(failLater(), "Sharing");
    ASSERT_TRUE(test::waitUntil([&] { return !crashes->reports.isEmpty(); }));
    EXPECT_EQ(crashes->reports.size(), 1);
    // Nobody handled the error, so it is reported as fatal, with its message unchanged.
    EXPECT_EQ(crashes->reports[0], qMakePair(QString("opened file vanished"), true));
}

TEST_F(DiagnosticsFixture, AQtFatalMessageAfterAttachLeavesOneFatalReport) {
    // A fatal Qt message aborts the process, so it is raised in a helper program and the test
    // reads what that program left behind.
    QProcess child;
    child.setProgram(QCoreApplication::applicationDirPath() + "/helpers/crash_fatal_child");
    // The child writes its reports into this test's folder, where the file is read after it has
    // died.
    child.setArguments({dir.path()});
    child.start();
    ASSERT_TRUE(child.waitForFinished(30000));
    // The report must not keep the process from aborting, so a normal exit would be a failure.
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

    const auto lines = readLines(dir.path() + "/crash_reports.jsonl");
    // Exactly one line: the message handling and the abort that follows must not both leave a
    // report.
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].value("fatal").toBool());
    EXPECT_EQ(lines[0].value("error").toString(), "renderer lost its context");
    // The user and the screen key were set in the child before the message, and the report written
    // on the way down still carries them.
    EXPECT_EQ(lines[0].value("userId").toString(), "uid-7");
    EXPECT_EQ(lines[0].value("customKeys").toObject().value("screen").toString(), "/score");
}

}  // namespace
}  // namespace md
