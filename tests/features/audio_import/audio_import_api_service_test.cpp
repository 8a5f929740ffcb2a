// Separation, transcription and link-import requests against the fake back end.
#include <gtest/gtest.h>

#include "features/audio_import/audio_import_rig_fixture.h"
#include "network/network_exception.h"

namespace md {
namespace {

using test::b64;
using test::FakeReply;

// Runs the service's coroutines against a rig whose job documents and HTTP replies are written by
// the tests. start wraps a request in collect, which leaves its value or error text in a shared
// Running; the test then takes the job id from the rig, ends that job and calls waitFor before it
// reads the outcome. The request has to be started before nextJob is called, since it is what
// makes a job appear. Link imports involve no job and read a queue of direct replies instead.
template <class T>
struct Running {
    std::optional<T> value;
    std::optional<QString> error;
    bool done = false;
};

// Both parameters are taken by value, so the coroutine frame owns them while it is suspended,
// after start has returned.
template <class T>
Task<> collect(Task<T> task, std::shared_ptr<Running<T>> out) {
    try {
        out->value.emplace(co_await std::move(task));
    } catch (const NetworkException& e) {
        out->error = e.message();
    } catch (const std::exception& e) {
        // The prefix makes a comparison with an exact message fail when the service lets another
        // exception type through.
        out->error = QStringLiteral("not a NetworkException: ") + e.what();
    }
    // Set last, so a waiter that sees done finds the value or the error already in place.
    out->done = true;
}

class AudioImportApiTest : public ::testing::Test {
protected:
    template <class T>
    std::shared_ptr<Running<T>> start(Task<T> task) {
        auto out = std::make_shared<Running<T>>();
        fireAndForget(collect<T>(std::move(task), out), "test");
        return out;
    }
    // A failed ASSERT leaves only this helper, not the test that called it, so tests still check
    // value or error themselves.
    template <class T>
    void waitFor(const std::shared_ptr<Running<T>>& r) {
        ASSERT_TRUE(test::waitUntil([&] { return r->done; }));
    }
    test::LogCapture logs;
    // Declared after logs, so it is built once the capture is in place and destroyed before it.
    test::AudioImportRig rig;
};

TEST_F(AudioImportApiTest, SplitSendsTheMembersInOrderAndKeepsTheServerStemOrder) {
    QList<int> percents;
    auto r = start(rig.service->splitStems(
        "AUDIO", StemModel::htdemucs6s, [&](int p) { percents.append(p); }, 1500, std::nullopt));
    const QString id = rig.nextJob();
    // nextJob gives an empty id when no job turned up in time.
    ASSERT_FALSE(id.isEmpty());
    rig.progress(id, 35);
    // Of the four entries, the unknown name and the null one are dropped; piano and vocals stay,
    // in the order of the body.
    const QByteArray body = "{\"stems\":{\"piano\":\"" + QByteArray("P").toBase64() +
                            "\",\"bogus\":\"eA==\",\"vocals\":\"" + QByteArray("V").toBase64() +
                            "\",\"drums\":null},\"originalTrimmed\":null,\"provider\":\"demucs\","
                            "\"processingMs\":12345}";
    rig.finish(id, body);
    waitFor(r);
    ASSERT_TRUE(r->value) << r->error.value_or("").toStdString();
    ASSERT_EQ(r->value->stems.size(), 2);
    EXPECT_EQ(r->value->stems[0].type, StemType::piano);
    EXPECT_EQ(r->value->stems[1].type, StemType::vocals);
    EXPECT_EQ(r->value->stems[1].bytes, "V");
    EXPECT_EQ(r->value->processingMs, 12345);
    EXPECT_FALSE(r->value->originalTrimmed);
    // The done document carries progress 100, so it counts as a reading after the 35.
    EXPECT_EQ(percents, (QList<int>{35, 100}));  // every reading of the document
    // Matching one unbroken run of text pins the member order, and the closing braces right after
    // trimStartMs show that an absent end bound is left out, not sent as null.
    EXPECT_TRUE(rig.submittedBody(0).contains(
        "\"type\":\"stem-split\",\"payload\":{\"audio\":\"" + QByteArray("AUDIO").toBase64() +
        "\",\"provider\":\"demucs\",\"model\":\"htdemucs_6s\",\"trimStartMs\":1500}}"))
        << rig.submittedBody(0).toStdString();
    EXPECT_TRUE(logs.contains("[Conversion] Audio stem-split took: "));
}

TEST_F(AudioImportApiTest, TranscribeSendsStemsAsAListAndReadsAMissingScore) {
    auto r = start(rig.service->transcribe(std::nullopt, QList<QByteArray>{"A", "B"},
                                           TranscriptionEngraver::musescoreRaw, {},
                                           TranscriptionProvider::basicPitch, 10, 20));
    const QString id = rig.nextJob();
    // The body has no musicXml. At this level that is still a success with an empty score; the
    // notifier is what turns it into an error.
    rig.finish(id, "{\"midi\":\"" + QByteArray("MThd").toBase64() +
                       "\",\"provider\":\"basic-pitch\",\"processingMs\":7}");
    waitFor(r);
    ASSERT_TRUE(r->value) << r->error.value_or("").toStdString();
    EXPECT_EQ(r->value->midi, "MThd");
    EXPECT_FALSE(r->value->musicXml);
    EXPECT_EQ(r->value->provider, TranscriptionProvider::basicPitch);
    // QQ== is "A" and Qg== is "B" in Base64.
    EXPECT_TRUE(rig.submittedBody(0).contains(
        "\"payload\":{\"audios\":[\"QQ==\",\"Qg==\"],\"provider\":\"basic-pitch\","
        "\"engraver\":\"musescore-raw\",\"trimStartMs\":10,\"trimEndMs\":20}}"))
        << rig.submittedBody(0).toStdString();
}

TEST_F(AudioImportApiTest, FailuresCarryTheOperationsMessages) {
    struct Case {
        bool split;
        // An empty text still puts an error member into the failed document, while nullopt leaves
        // the member out; both end as "Unknown error".
        std::optional<QString> jobError;
        QByteArray resultBody;  // used when the job is done
        QString message;
    } cases[] = {
        {true, QStringLiteral("GPU lost"), {}, "Stem split failed: GPU lost"},
        {true, QString(), {}, "Stem split failed: Unknown error"},
        {false, std::nullopt, {}, "Transcription failed: Unknown error"},
        {false, std::nullopt, "{\"midi\":\"%%%\",\"provider\":\"x\",\"processingMs\":1}",
         "Transcription failed: \"midi\" is not valid Base64"},
        {true, std::nullopt, "{\"stems\":{},\"provider\":\"demucs\"}",
         "Stem split failed: \"processingMs\" is not an integer"},
    };
    for (const auto& c : cases) {
        // One of the two pointers stays null in each case, and the check below goes by which one
        // is set.
        auto split = c.split ? start(rig.service->splitStems("X", StemModel::htdemucs, {}, {}, {}))
                             : nullptr;
        auto tr = c.split ? nullptr
                          : start(rig.service->transcribe(
                                QByteArray("X"), std::nullopt, TranscriptionEngraver::music21, {},
                                TranscriptionProvider::pianoTranscription, {}, {}));
        const QString id = rig.nextJob();
        // An empty body stands for a failed job, so this table cannot express a finished job with
        // an empty result.
        if (c.resultBody.isEmpty())
            rig.fail(id, c.jobError);
        else
            rig.finish(id, c.resultBody);
        if (split) {
            waitFor(split);
            EXPECT_EQ(split->error.value_or("(none)"), c.message);
        } else {
            waitFor(tr);
            EXPECT_EQ(tr->error.value_or("(none)"), c.message);
        }
    }
}

TEST_F(AudioImportApiTest, LinkImportReadsAudioAndTitle) {
    // The replies are used up in order, so each import below is awaited before the next one
    // starts.
    rig.api.onSequence(
        "POST", "/api/v1/audio/link-import",
        {FakeReply::json(QJsonObject{{"audio", b64("MP3")}, {"title", "Clip"}}),
         FakeReply::json(QJsonObject{{"audio", b64("MP3")}, {"title", QJsonValue::Null}}),
         FakeReply::json(QJsonObject{{"message", "Link not supported"}}, 400)});
    auto first = start(rig.service->importLink("https://www.tiktok.com/@a/video/1", "tiktok"));
    waitFor(first);
    ASSERT_TRUE(first->value);
    EXPECT_EQ(first->value->title, "Clip");
    EXPECT_EQ(first->value->bytes, "MP3");
    EXPECT_EQ(rig.api.requestsTo("/api/v1/audio/link-import").at(0).body,
              "{\"url\":\"https://www.tiktok.com/@a/video/1\",\"platform\":\"tiktok\"}");
    auto second = start(rig.service->importLink("https://x", "tiktok"));
    waitFor(second);
    // The second reply has a null title, which gives the default one.
    EXPECT_EQ(second->value->title, "Imported audio");
    auto third = start(rig.service->importLink("https://x", "tiktok"));
    waitFor(third);
    // The server's message arrives unchanged, without a prefix such as the job operations add.
    EXPECT_EQ(third->error.value_or(""), "Link not supported");
}

}  // namespace
}  // namespace md
