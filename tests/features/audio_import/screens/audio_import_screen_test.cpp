// The audio import screen over the flow on fakes: its views by state, the
// choices it hands to the flow, its log, route arguments and the hand-over
// to the score viewer. Pictures are written when MELODRIFT_SCREENSHOT_DIR is
// set.
#include "features/audio_import/screens/audio_import_screen.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSemaphore>
#include <QThreadPool>

#include "core/errors.h"
#include "core/theme/app_fonts.h"
#include "features/audio_import/audio_import_rig_fixture.h"
#include "features/audio_import/clock_players_fixture.h"
#include "features/audio_import/providers/audio_import_notifier.h"
#include "features/audio_import/screens/choice_views.h"
#include "features/audio_import/screens/progress_views.h"
#include "features/audio_import/widgets/audio_cropper.h"
#include "features/audio_import/widgets/choice_cards.h"
#include "features/omr/providers/omr_notifier.h"
#include "shared/utils/avatar_images.h"
#include "network/fake_backend_fixture.h"
#include "shared/widgets/snack_bar.h"
#include "support/shown_text.h"

namespace md {
namespace {

using namespace std::chrono_literals;
using test::b64;

void saveShot(QWidget* w, const QString& name) {
    const QString dir = qEnvironmentVariable("MELODRIFT_SCREENSHOT_DIR");
    if (dir.isEmpty()) return;
    // The condition is never true, so this runs the event loop for the full 400 ms and lets layout
    // and painting settle before the picture is taken.
    test::waitUntil([] { return false; }, 400);
    EXPECT_TRUE(w->grab().save(QDir(dir).filePath(name + QStringLiteral(".png"))));
}

// The flow with a door for putting a state in directly.
class TestFlow final : public AudioImportNotifier {
public:
    using AudioImportNotifier::AudioImportNotifier;
    // Hands the state straight to setState, so a test can show a view without playing the whole
    // import that leads to it.
    void force(AudioImportState s) { setState(std::move(s)); }
};

// The bytes of each stem contain the stem's name, which lets a test tell from the submitted audio
// which stems were sent and in what order. The 12345 ms appear in the split view as 12.3s.
StemSplitResult fourStems() {
    StemSplitResult r;
    for (StemType t : {StemType::vocals, StemType::drums, StemType::bass, StemType::piano})
        r.stems.append(Stem{t, test::m4aBytes(toWireString(t).toUtf8())});
    r.processingMs = 12345;
    return r;
}

// Shows the real screen over a real flow whose surroundings are fakes. A test sets the fields it
// needs, calls open(), then either drives the flow through the rig or forces a state, and reads
// the view the screen has chosen. Navigation, recording and thumbnails end in fields of the
// fixture instead of leaving the test.
class AudioImportScreenTest : public ::testing::Test {
protected:
    // Once for the suite, before the first screen lays out its texts.
    static void SetUpTestSuite() { AppFonts::load(); }

    AudioImportScreenTest() : flow(std::make_unique<TestFlow>(rig.makeDeps())) {}

    bool unreadable = false;  // the extractor fails as for audio it cannot decode
    std::unique_ptr<AudioImportScreen> open(QVariant arguments = {}, int width = 800,
                                            int height = 900) {
        // Set back to zero because some tests open a second screen, and the wait at the end must
        // be met by that one.
        warmUps = 0;
        // The screen gets plain pointers to the flow and the scores, and callbacks that hold the
        // fixture. Each test therefore keeps the screen in a local variable, which is gone before
        // these members are.
        AudioImportScreenDeps deps;
        deps.flow = flow.get();
        deps.scores = &scores;
        deps.warmUp = [this] { ++warmUps; };
        // Reads the field at the moment of the call, so a test must set it before open().
        deps.argumentsFromQuery = [this](const QWidget*) { return fromQuery; };
        // The route is noted down and nothing is opened; tests compare the text.
        deps.replaceRoute = [this](QString r) { routes.append(r); };
        deps.back = [](const QWidget*) {};
        // An unset recording arrives as an empty byte array inside the optional, not as an empty
        // optional. The field is read on each call, so it can change between two clicks.
        deps.record = [this](QWidget*) -> Task<std::optional<QByteArray>> {
            co_return std::optional<QByteArray>(recording);
        };
        // Without a loader of its own, a test gets one that answers at once with a null image, so
        // that no request is made.
        deps.thumbnails =
            thumbnails ? thumbnails
                       : [](QString, QObject*, std::function<void(QImage)> done) { done({}); };
        deps.cropper.players = players;
        deps.cropper.folder = dir.path();
        // The cropper shares the rig's hand-driven clock, so its time stands still unless a test
        // advances it.
        deps.cropper.timers = rig.clock;
        // Stands in for the waveform extractor. The exception is thrown inside the coroutine, so
        // it reaches the cropper where it awaits the bars. Otherwise the bars rise evenly from 0.1
        // at index 0 to 0.1 + 0.9 = 1.0 at index 63.
        deps.cropper.bars = [this](QByteArray, QString) -> Task<QList<double>> {
            if (unreadable) throw AppError(QStringLiteral("Invalid data found"));
            QList<double> ramp;
            for (int i = 0; i < 64; ++i) ramp.append(0.1 + 0.9 * i / 63.0);
            co_return ramp;
        };
        auto screen = std::make_unique<AudioImportScreen>(arguments, deps);
        screen->resize(width, height);
        screen->show();
        // The screen asks for the warm-up as part of its start. Waiting for it runs the event
        // loop, so tests get a screen that has started.
        test::waitUntil([&] { return warmUps > 0; });
        return screen;
    }
    template <class V>
    V* view(AudioImportScreen& s) {
        // Null when another kind of view is showing. The view belongs to the screen, so fetch it
        // again after a step that changes the view.
        return dynamic_cast<V*>(s.currentView());
    }
    template <class W = QWidget>
    W* find(AudioImportScreen& s, const char* name) {
        // Searches below the current view and not the whole screen, so a widget of a view that was
        // left is not found by mistake.
        return s.currentView()->findChild<W*>(QString::fromLatin1(name));
    }
    void click(AudioImportScreen& s, const char* name) {
        auto* b = find<QPushButton>(s, name);
        ASSERT_NE(b, nullptr) << name;
        // QPushButton::click() does nothing on a disabled button, so this names the real cause
        // before a later check fails. A failed ASSERT leaves this helper alone; the calling test
        // is marked as failed but runs on.
        ASSERT_TRUE(b->isEnabled()) << name;
        b->click();
    }
    // A job left running would outlive its flow.
    void endJob() {
        // Takes the next job from the rig, lets it fail and waits until the flow has noticed.
        rig.fail(rig.nextJob(), QStringLiteral("stopped by the test"));
        EXPECT_TRUE(test::waitUntil([&] { return holds<AudioImportError>(flow->state()); }));
    }
    // The payload of the job submitted at that index. A body without one gives an empty object, so
    // a wrong body shows up as missing values.
    QJsonObject submitted(int index) {
        return QJsonDocument::fromJson(rig.submittedBody(index))
            .object()
            .value("payload")
            .toObject();
    }

    test::LogCapture logs;
    test::AudioImportRig rig;
    // Must stay below the rig: it is built from the rig's dependencies and has to be destroyed
    // before them.
    std::unique_ptr<TestFlow> flow;
    OmrNotifier scores;
    QTemporaryDir dir;
    // Shared with the cropper, which creates its players through it; no audio device is involved.
    std::shared_ptr<test::ClockPlayers> players = std::make_shared<test::ClockPlayers>();
    int warmUps = 0;
    bool fromQuery = false;
    QStringList routes;
    QByteArray recording;
    ThumbnailLoader thumbnails;  // none is fetched when empty
};

TEST_F(AudioImportScreenTest, TheStartViewTakesTwoColumnsFrom620Pixels) {
    // The cards sit inside 24 px margins: 668 px of view leave 620 for them.
    for (const auto& [width, two] : {std::pair{668, true}, std::pair{667, false}}) {
        auto screen = open({}, width, 900);
        auto* start = view<StartView>(*screen);
        ASSERT_NE(start, nullptr);
        EXPECT_EQ(screen->viewKey(), "idle");
        EXPECT_EQ(start->twoColumns(), two) << width;
        if (two) {
            // Equal heights, the link card's button at its bottom.
            EXPECT_EQ(start->uploadCard()->height(), start->linkCard()->height());
            // QRect::bottom() is the last row inside the rectangle, hence the + 1. The button then
            // ends 24 px, the card's padding, above the card's lower edge.
            EXPECT_EQ(start->fetchButton()->geometry().bottom() + 1,
                      start->linkCard()->height() - 24);
            EXPECT_GT(start->recordCard()->y(), start->uploadCard()->y());
        } else {
            // In one column the record card stands between the other two, while in two columns it
            // moves below both.
            EXPECT_LT(start->uploadCard()->y(), start->recordCard()->y());
            EXPECT_LT(start->recordCard()->y(), start->linkCard()->y());
        }
        // The picture is named after the width left for the cards: start_620 and start_619.
        saveShot(screen.get(), QStringLiteral("start_%1").arg(width - 48));
    }
}

TEST_F(AudioImportScreenTest, FetchAudioWantsMoreThanBlanksAndSendsTheLinkTrimmed) {
    rig.site->streams = {{"abcdefghijk/140", "mp4", 128000, 9000}};
    auto screen = open();
    auto* start = view<StartView>(*screen);
    // Blanks alone leave the button disabled.
    start->linkField()->setText("   ");
    EXPECT_FALSE(start->fetchButton()->isEnabled());
    QApplication::clipboard()->setText("  https://www.youtube.com/watch?v=abcdefghijk  ");
    // Pasting keeps the blanks around the link. They are removed when the link is sent and not in
    // the field, as the last check of this test shows.
    start->pasteButton()->click();
    EXPECT_TRUE(start->fetchButton()->isEnabled());
    start->fetchButton()->click();
    ASSERT_TRUE(test::waitUntil([&] { return !rig.site->askedAddresses.isEmpty(); }));
    EXPECT_EQ(rig.site->askedAddresses.first(), "https://www.youtube.com/watch?v=abcdefghijk");
    ASSERT_TRUE(test::waitUntil([&] { return rig.site->stream != nullptr; }));
    // 3700 of 9000 bytes is 0.411: the label says 41%, while the log, which goes by tens, says
    // 40%. In units of 1024 the sizes are 3.6 KB and 8.8 KB.
    rig.site->stream->chunk(QByteArray(3700, 'a'));
    EXPECT_EQ(screen->viewKey(), "Fetching Audio");
    auto* progress = view<ImportProgressView>(*screen);
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->percentLabel(), "41%");
    EXPECT_EQ(progress->logLines().first(), "Fetching audio from link…");
    EXPECT_EQ(progress->logLines().last(), "40% downloaded  (3.6 KB of 8.8 KB)");
    // "Cancel" goes back to the start view at once, the link still there.
    click(*screen, "cancel");
    EXPECT_EQ(screen->viewKey(), "idle");
    EXPECT_EQ(view<StartView>(*screen)->linkField()->text(),
              "  https://www.youtube.com/watch?v=abcdefghijk  ");
}

TEST_F(AudioImportScreenTest, RouteArgumentsFillTheFieldAndOnlyPushedOnesStartTheImport) {
    // An import starts when three things hold: the source is a known one, the link is not empty,
    // and the arguments were pushed by the app and not read from a query. The source is compared
    // without regard to case, as the first entry shows.
    struct Case {
        QVariantMap args;
        bool fromQuery;
        QString field;
        bool starts;
    };
    const QString url = "  https://www.youtube.com/watch?v=abcdefghijk";
    const QList<Case> cases{
        {{{"source", "YouTube"}, {"url", url}}, false, url, true},
        {{{"source", "vimeo"}, {"url", url}}, false, url, false},
        {{{"source", "spotify"}, {"url", ""}}, false, "", false},
        {{{"source", "youtube"}, {"url", url}}, true, url, false},
    };
    for (const Case& c : cases) {
        rig.site->askedAddresses.clear();
        // The first case leaves an import running. Without this reset the next one would begin
        // with a busy flow and seem to have started.
        flow->reset();
        fromQuery = c.fromQuery;
        auto screen = open(c.args);
        EXPECT_EQ(view<StartView>(*screen)->linkField()->text(), c.field);
        EXPECT_EQ(view<StartView>(*screen)->fetchButton()->isEnabled(), !c.field.isEmpty());
        // The cases that must not start anything wait out the full time, so it is kept to 400 ms.
        const bool started =
            test::waitUntil([&] { return !holds<AudioImportIdle>(flow->state()); }, 400);
        EXPECT_EQ(started, c.starts) << c.args.value("source").toString().toStdString();
    }
}

TEST_F(AudioImportScreenTest, AHandedOverFileIsKeptAndALeftoverFlowIsNot) {
    // Forced in without handOver(), this is the picked state that an earlier visit would leave
    // behind. The screen goes by the difference and clears it on opening.
    flow->force(AudioImportPicked{"left.mp3", "ID3 old", false});
    auto leftover = open();
    EXPECT_EQ(leftover->viewKey(), "idle");
    EXPECT_TRUE(holds<AudioImportIdle>(flow->state()));
    // Destroys the first screen, so that a single one follows the flow when the file is handed
    // over.
    leftover.reset();

    flow->handOver("dropped.mp3", "ID3 new");
    auto screen = open();
    EXPECT_EQ(screen->viewKey(), "picked");
    EXPECT_EQ(find<QLabel>(*screen, "fileName")->toolTip(), "dropped.mp3");
}

TEST_F(AudioImportScreenTest, FileNamesAndVideoTitlesShowAsWritten) {
    // Markup characters and a right-to-left override in one name. The tags must appear as plain
    // characters, and the override must be left out, because it would turn the letters after it
    // around and make the ending read differently.
    const QString hostile =
        QStringLiteral("<b>x</b><img src=y>") + QChar(0x202E) + QStringLiteral("3pm.exe");
    const QString shown = QStringLiteral("<b>x</b><img src=y>3pm.exe");
    flow->handOver(hostile, "ID3");
    auto screen = open();
    const QLabel* name = find<QLabel>(*screen, "fileName");
    EXPECT_EQ(test::shownText(name), shown);
    EXPECT_EQ(test::shownToolTip(name), shown);
    // The title of a video in the progress message.
    flow->force(AudioImportDownloading{QStringLiteral("Reading “") + hostile + QStringLiteral("”…"),
                                       std::nullopt, 0, std::nullopt});
    // Lets the screen take in the new state before its labels are read.
    QApplication::processEvents();
    QStringList texts;
    // Gathers all labels of the screen, since the message is looked for by its text and not by an
    // object name.
    for (const QLabel* l : screen->findChildren<QLabel*>()) texts << test::shownText(l);
    EXPECT_TRUE(texts.contains(QStringLiteral("Reading “") + shown + QStringLiteral("”…")))
        << texts.join('|').toStdString();
}

TEST_F(AudioImportScreenTest, UnreadableAudioSaysSoAndCannotBeProcessed) {
    // Set before the screen opens, because the cropper asks for the bars when the picked view is
    // built.
    unreadable = true;
    flow->handOver("broken.mp3", QByteArray(2048, '\x7f'));
    auto screen = open();
    auto* picked = view<PickedView>(*screen);
    ASSERT_NE(picked, nullptr);
    // The bars are read by a coroutine, so the note is settled only once loading has ended.
    ASSERT_TRUE(test::waitUntil([&] { return !picked->cropper()->session().state().loading; }));
    auto* note = find<QLabel>(*screen, "cropUnreadable");
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(), "This audio cannot be read. Choose another file.");
    EXPECT_FALSE(picked->actionButton()->isEnabled());
    // Choosing a mode also updates the button, and that must not enable it again for audio that
    // cannot be read.
    picked->tapCard(0);
    EXPECT_FALSE(picked->actionButton()->isEnabled());
}

TEST_F(AudioImportScreenTest, ThePickedViewHandsItsModeToTheFlow) {
    // 5242880 is 5 * 1024 * 1024, shown as 5.0 MB.
    flow->handOver("song.mp3", QByteArray(5242880, 'x'));
    auto screen = open();
    auto* picked = view<PickedView>(*screen);
    ASSERT_NE(picked, nullptr);
    EXPECT_EQ(find<QLabel>(*screen, "fileSize")->text(), "5.0 MB");
    EXPECT_EQ(picked->cropper()->title(), "Trim audio");
    // The middle card is the default. Cards 1 and 2 both split stems, while card 0 sends the full
    // audio to be transcribed, and the button's text follows the choice.
    EXPECT_TRUE(picked->cards()[1]->isSelected());
    EXPECT_EQ(picked->actionButton()->text(), "Split Stems");
    picked->tapCard(0);
    EXPECT_EQ(picked->actionButton()->text(), "Transcribe Full Audio");
    picked->tapCard(2);
    EXPECT_FALSE(picked->cards()[0]->isSelected());
    EXPECT_EQ(picked->actionButton()->text(), "Split Stems");
    picked->tapCard(1);
    saveShot(screen.get(), "picked");

    picked->actionButton()->click();
    const QJsonObject payload = submitted(0);
    EXPECT_EQ(payload.value("model").toString(), "htdemucs");
    // The trim was not touched, so the request carries no trim at all instead of one that covers
    // the whole file.
    EXPECT_FALSE(payload.contains("trimStartMs"));
    EXPECT_EQ(screen->viewKey(), "Splitting Stems");
    // The click started a real job in the flow, so it has to end before the fixture goes.
    endJob();
}

TEST_F(AudioImportScreenTest, TheProgressViewFollowsTheJobAndWritesItsLog) {
    flow->handOver("song.mp3", "ID3 audio");
    auto screen = open();
    view<PickedView>(*screen)->actionButton()->click();
    const QString job = rig.nextJob();
    auto* progress = view<ImportProgressView>(*screen);
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->subtitle(),
              "Isolating audio components using neural source separation\u2026");
    // Until the job reports a first percentage the bar has no position, and the label says so in
    // words.
    EXPECT_TRUE(progress->indeterminate());
    EXPECT_EQ(progress->percentLabel(), "Starting\u2026");
    EXPECT_EQ(progress->logLines(), QStringList{"Connecting to processing engine\u2026"});

    rig.progress(job, 35);
    // The step to 35 passes four milestones at once, so the log goes from one line to five.
    ASSERT_TRUE(test::waitUntil([&] { return progress->logLines().size() == 5; }));
    // The view must be the same object as before. A view rebuilt on each report would leave this
    // pointer dangling and lose the state of its widgets.
    EXPECT_EQ(view<ImportProgressView>(*screen), progress) << "updated in place";
    EXPECT_EQ(progress->logLines().last(), "Separating drums and bass\u2026");
    EXPECT_EQ(progress->percentLabel(), "35%");
    // Of the five lines the last one is in progress and the four before it are done.
    EXPECT_EQ(progress->findChildren<QWidget*>("doneMarker").size(), 4);
    EXPECT_EQ(progress->findChildren<QWidget*>("currentMarker").size(), 1);
    saveShot(screen.get(), "progress");

    // A reset mid-job shows the start view and keeps it when the job ends.
    click(*screen, "cancel");
    EXPECT_EQ(screen->viewKey(), "idle");
    // The server's answer arrives after the cancel. The flow must drop it instead of showing a
    // result for an import the user has left.
    rig.finish(job, R"({"stems":{},"provider":"demucs","processingMs":1})");
    // There is no change to wait for, so the late answer simply gets 200 ms to arrive.
    test::waitUntil([] { return false; }, 200);
    EXPECT_EQ(screen->viewKey(), "idle");
}

TEST_F(AudioImportScreenTest, TheSplitViewChoosesStemsInTheOrderOfChoosing) {
    auto screen = open();
    // Forced in after open(), since the screen would clear a state it finds on opening.
    flow->force(AudioImportSplit{"song.mp3", "ID3 audio", fourStems(), false});
    auto* split = view<SplitView>(*screen);
    ASSERT_NE(split, nullptr);
    EXPECT_EQ(split->summary(), "4 stems ready  \u00B7  12.3s");
    EXPECT_FALSE(split->transcribeButton()->isEnabled());
    EXPECT_EQ(split->cropper(), nullptr);

    // Without multi-select a second tap replaces the first, so bass alone stays chosen. The choice
    // is kept by the screen and not by the view.
    split->tapStem(StemType::drums);
    split->tapStem(StemType::bass);
    EXPECT_EQ(screen->choices().selectedStems, QList<StemType>{StemType::bass});
    ASSERT_NE(split->cropper(), nullptr);
    EXPECT_EQ(split->cropper()->title(), "Preview & trim Bass");

    // Switching to multi-select keeps bass chosen, which is why the next tap on it takes it away.
    split->tapMultiSelect();
    split->tapStem(StemType::bass);  // off again: nothing is chosen
    EXPECT_EQ(split->cropper(), nullptr);
    EXPECT_FALSE(split->transcribeButton()->isEnabled());
    // Piano is tapped before vocals although the result lists vocals first. The title, the
    // cropper's key and the submitted audios must all follow the order of tapping.
    split->tapStem(StemType::piano);
    split->tapStem(StemType::vocals);
    ASSERT_NE(split->cropper(), nullptr);
    EXPECT_EQ(split->cropper()->title(), "Preview & trim Piano + Vocals");
    EXPECT_EQ(split->cropper()->property("cropperKey").toString(), "piano+vocals");
    // One player per chosen stem, so that they can sound together.
    EXPECT_EQ(split->cropper()->session().playerCount(), 2);
    saveShot(screen.get(), "split");

    split->transcribeButton()->click();
    const QJsonArray audios = submitted(0).value("audios").toArray();
    ASSERT_EQ(audios.size(), 2);
    // The bytes carry the stem's name, so this checks the order and not just the number.
    EXPECT_EQ(audios[0].toString(), b64(test::m4aBytes("piano")));
    EXPECT_EQ(audios[1].toString(), b64(test::m4aBytes("vocals")));
    EXPECT_EQ(screen->viewKey(), "Transcribing Audio");
    endJob();
}

TEST_F(AudioImportScreenTest, AFinishedTranscriptionOpensItsScore) {
    auto screen = open();
    TranscriptionResult result;
    result.musicXml = "<score-partwise/>";
    result.processingMs = 900;
    // The id contains spaces to show that the route encodes them as %20, while the score itself
    // keeps the id as it is. The last argument marks the recording as not stored, which leads to
    // the notice checked at the end.
    flow->force(AudioImportDone{result, QStringLiteral("id with space"), false});
    EXPECT_EQ(screen->viewKey(), "Opening Score");
    ASSERT_TRUE(test::waitUntil([&] { return !routes.isEmpty(); }));
    EXPECT_EQ(routes.first(), "/score?id=id%20with%20space");
    ASSERT_TRUE(scores.state().hasResult());
    EXPECT_EQ(scores.state().result->id, "id with space");
    // The viewer takes its score from this notifier, so the transcription is passed on in the form
    // of one of its results.
    EXPECT_EQ(scores.state().result->provider, OmrProvider::audiveris);
    // The flow goes back to idle once the score is handed over; left at done, it would still hold
    // a result that has been used.
    EXPECT_TRUE(holds<AudioImportIdle>(flow->state()));
    // The recording could not be stored: the score opens with a red notice.
    SnackBar* snack = SnackBar::current(screen->window());
    ASSERT_NE(snack, nullptr);
    EXPECT_EQ(snack->kind(), SnackKind::failure);
}

TEST_F(AudioImportScreenTest, TheErrorViewCleansItsMessageAndGoesBack) {
    // The error carries the state to return to, so going back shows the picked file again and the
    // user need not choose it a second time.
    const AudioImportPicked picked{"song.mp3", "ID3 audio", false};
    flow->force(AudioImportError("NetworkException: Server said: busy", picked));
    auto screen = open();
    // A leftover error makes way for the start view; one that follows does not.
    EXPECT_EQ(screen->viewKey(), "idle");
    // The same error once more, now with the screen open, so it counts as a new one.
    flow->force(AudioImportError("NetworkException: Server said: busy", picked));
    auto* error = view<ImportErrorView>(*screen);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->message(), "Server said: busy");
    saveShot(screen.get(), "error");
    error->goBackButton()->click();
    EXPECT_EQ(screen->viewKey(), "picked");
}

TEST_F(AudioImportScreenTest, TheTrackPickerOffersTheHitsAndGoesBackWithTheLinkKept) {
    auto screen = open();
    view<StartView>(*screen)->linkField()->setText("https://open.example/track/1");
    // The second candidate has neither a length nor a thumbnail, and a title long enough to wrap,
    // so the card has to cope with all three.
    flow->force(AudioImportPickingTrack{
        "Song \u2014 Band",
        {{"abcdefghijk", "Song (Official)", "Band", "3:07",
          "https://i.example/vi/abcdefghijk/mqdefault.jpg"},
         {"bcdefghijkl", "Song live at the hall with a very long title that wraps", "Fan", "",
          ""}}});
    auto* picker = view<TrackPickerView>(*screen);
    ASSERT_NE(picker, nullptr);
    // The flow's order is kept, and the first hit is marked as the best one.
    EXPECT_EQ(picker->cards().first()->objectName(), "bestCandidate");
    EXPECT_EQ(picker->cards().last()->objectName(), "candidate");
    EXPECT_TRUE(screen->currentView()
                    ->findChild<QLabel*>("pickerExplanation")
                    ->text()
                    .contains("\u201CSong \u2014 Band\u201D"));
    saveShot(screen.get(), "track_picker");
    picker->backButton()->click();
    EXPECT_EQ(screen->viewKey(), "idle");
    // The picker has replaced the start view in between, so the link must survive the change of
    // views.
    EXPECT_EQ(view<StartView>(*screen)->linkField()->text(), "https://open.example/track/1");
}

TEST_F(AudioImportScreenTest, ARecordingBecomesThePickedFileAndAnEmptyOneChangesNothing) {
    auto screen = open();
    recording = QByteArray();
    click(*screen, "startRecording");
    // An empty recording should change nothing, so there is no state to wait for; the pause gives
    // the recording coroutine time to finish.
    test::waitUntil([] { return false; }, 100);
    EXPECT_TRUE(holds<AudioImportIdle>(flow->state()));
    recording = test::m4aBytes("mic");
    click(*screen, "startRecording");
    ASSERT_TRUE(test::waitUntil([&] { return holds<AudioImportPicked>(flow->state()); }));
    // A recording has no file name of its own and gets this fixed one.
    EXPECT_EQ(std::get<AudioImportPicked>(flow->state()).fileName, "recording.m4a");
    EXPECT_EQ(screen->viewKey(), "picked");
}

// The picker's thumbnails fetched as the screen fetches them, but with http
// to this machine allowed for the fake server, and decoded on a pool of one
// worker the test can hold.
class PickerThumbnailsTest : public AudioImportScreenTest {
protected:
    PickerThumbnailsTest() {
        // With a single worker, one blocked task holds up all decoding behind it.
        decoders.setMaxThreadCount(1);
        // Starts from the loader's own defaults and changes just the address policy, so the size
        // cap and the other limits are the ones the app works with.
        HttpEngineOptions options = HttpAvatarImages::defaultOptions();
        options.urlPolicy = UrlPolicy{true, true};
        const ThumbnailLoader fetch = thumbnailLoader(
            std::make_shared<HttpAvatarImages>(options, QStringLiteral("AudioImport"), &decoders));
        // Wraps the loader to count its answers. A refused picture leaves the card looking as it
        // did, so the count is the way to know that the loader is through with it. The count and
        // the card's update happen in the same call, so whoever sees the new count also sees the
        // picture.
        thumbnails = [this, fetch](QString url, QObject* context,
                                   std::function<void(QImage)> done) {
            fetch(url, context, [this, done](QImage image) {
                ++answered;
                done(std::move(image));
            });
        };
    }

    // A plain red picture encoded in memory, so that one pixel is enough to tell whether it is
    // shown.
    static QByteArray jpeg() {
        QImage image(160, 90, QImage::Format_RGB32);
        image.fill(Qt::red);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG");
        return bytes;
    }
    // Shows the picker with one candidate per path. The path serves as the title and, on the fake
    // server, as the thumbnail's address, so card i belongs to paths[i].
    void pick(const QStringList& paths) {
        QList<YouTubeCandidate> candidates;
        for (const QString& path : paths)
            candidates.append({"abcdefghijk", path, "Band", "3:07", server.url(path)});
        flow->force(AudioImportPickingTrack{"Song \u2014 Band", candidates});
    }
    // The colour the card's thumbnail shows left of its note and above its badge.
    static QColor shown(QWidget* card) {
        auto* thumbnail = card->findChild<QWidget*>(QStringLiteral("thumbnail"));
        // A missing thumbnail gives an invalid colour, which is neither red nor the placeholder
        // and so fails either check.
        if (!thumbnail) return {};
        return thumbnail->grab().toImage().pixelColor(10, 20);
    }
    // JPEG does not keep colours exactly, so red is matched within limits. The placeholder is
    // painted by the widget itself and can be compared exactly.
    static bool isRed(QColor c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; }
    static bool isPlaceholder(QColor c) { return c == QColor(0x16, 0x20, 0x30); }

    test::FakeBackend server;
    QThreadPool decoders;
    int answered = 0;
};

TEST_F(PickerThumbnailsTest, OnlyARasterPictureWithinTheCapIsShown) {
    const QByteArray svg =
        "<svg xmlns='http://www.w3.org/2000/svg' width='160' height='90'>"
        "<rect width='160' height='90' fill='red'/></svg>";
    // The body never ends and claims to be a JPEG, so the size cap is what has to stop it.
    test::FakeReply endless = test::FakeReply::endless(QByteArray(64 * 1024, '\xff'));
    endless.contentType = "image/jpeg";
    // The third case sends SVG under a JPEG name and content type. It must be refused as well,
    // which shows that the bytes decide and not what the server says about them.
    const struct {
        QString path;
        test::FakeReply reply;
        bool shows;
    } cases[] = {
        {"/good.jpg", test::FakeReply::raw(jpeg(), 200, "image/jpeg"), true},
        {"/vector.svg", test::FakeReply::raw(svg, 200, "image/svg+xml"), false},
        {"/vector-named-jpeg.jpg", test::FakeReply::raw(svg, 200, "image/jpeg"), false},
        {"/endless.jpg", endless, false},
    };
    QStringList paths;
    // The replies must be in place before pick(), which makes the cards send their requests.
    for (const auto& c : cases) {
        server.on("GET", c.path, c.reply);
        paths.append(c.path);
    }
    auto screen = open();
    pick(paths);
    auto* picker = view<TrackPickerView>(*screen);
    ASSERT_NE(picker, nullptr);
    // Refused pictures are answered too, with nothing to show. The long limit leaves time for the
    // endless reply to reach the cap.
    ASSERT_TRUE(test::waitUntil([&] { return answered == int(std::size(cases)); }, 15000))
        << answered << " of " << std::size(cases) << " thumbnails answered";
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].path.toStdString());
        const QColor colour = shown(picker->cards()[i]);
        EXPECT_TRUE(cases[i].shows ? isRed(colour) : isPlaceholder(colour))
            << colour.name().toStdString();
    }
    EXPECT_TRUE(
        logs.contains(QStringLiteral("[AudioImport] avatar refused: not a PNG, JPEG or WebP")))
        << logs.joined().toStdString();
}

// While the decoding worker is busy, a downloaded thumbnail waits for it: it
// is never decoded on the window's thread.
TEST_F(PickerThumbnailsTest, AThumbnailIsDecodedOffTheWindowsThread) {
    server.on("GET", QStringLiteral("/t.jpg"), test::FakeReply::raw(jpeg(), 200, "image/jpeg"));
    // The two semaphores work in turn: started tells the test that the blocking task has the
    // worker, and hold keeps it there until the test lets go.
    QSemaphore hold;
    QSemaphore started;
    decoders.start([&] {
        started.release();
        hold.acquire();
    });
    // Without this wait the thumbnail could reach the worker before the blocking task, and the
    // checks below would fail by chance.
    started.acquire();
    auto screen = open();
    pick({QStringLiteral("/t.jpg")});
    auto* picker = view<TrackPickerView>(*screen);
    ASSERT_NE(picker, nullptr);
    // The request has reached the server, so from here on what is missing is the decoding and not
    // the download.
    ASSERT_TRUE(test::waitUntil([&] { return server.count(QStringLiteral("/t.jpg")) == 1; }));
    // No answer may come within 300 ms. An answer here would mean the picture was decoded
    // somewhere other than on the blocked worker.
    EXPECT_FALSE(test::waitUntil([&] { return answered > 0; }, 300));
    EXPECT_TRUE(isPlaceholder(shown(picker->cards()[0])));
    // Frees the worker, and the waiting thumbnail is decoded next.
    hold.release();
    ASSERT_TRUE(test::waitUntil([&] { return answered == 1; }));
    EXPECT_TRUE(isRed(shown(picker->cards()[0])));
}

}  // namespace
}  // namespace md
