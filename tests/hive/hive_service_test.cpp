// The local store's service: score records, listing, legacy entries, the
// catalogue bookmark, preferences, the client id and score deletion.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSemaphore>
#include <QThreadPool>
#include <QSignalSpy>

#include "hive/box_variant.h"
#include "hive/hive_service.h"
#include "hive_test_fixture.h"
#include "support/held_workers.h"

namespace md {
namespace {

class HiveServiceTest : public ::testing::Test {
protected:
    void SetUp() override { test::run(hive.init(dir.path())); }
    // The same service object is used again, so what a test reads afterwards comes from the files
    // and not from memory.
    void reopen() {
        hive.close();
        test::run(hive.init(dir.path()));
    }
    // Looked up at every call, so it gives the box that is open now, also after reopen().
    Box& scans() { return *hive.box(QStringLiteral("scans")); }
    // Goes round the service's own methods to store what they would not write themselves: legacy
    // entries, which are plain text instead of a map, and mistyped records.
    void putRaw(const char* box, const QString& key, BoxValue v) {
        test::await(hive.box(QLatin1String(box))->put(BoxKey::ofText(key.toStdString()), std::move(v)));
    }
    // Reads the stored map itself, because a QVariantMap sorts its keys and would hide the order
    // in which the fields were written.
    std::vector<std::string> fieldOrder(const QString& key) {
        std::vector<std::string> out;
        for (const auto& [k, v] : scans().get(key.toStdString())->asMap()) out.push_back(k.asString());
        return out;
    }

    // Declared before the service and so destroyed after it: the folder is still there while the
    // service shuts down.
    QTemporaryDir dir;
    HiveService hive;
};

// Nothing has been stored yet, so opening alone must create both files of each box.
TEST_F(HiveServiceTest, OpensFourBoxesDirectlyInTheFolder) {
    for (const char* name : {"scans", "prefs", "audio_assets", "catalog_cache"}) {
        EXPECT_TRUE(QFile::exists(dir.path() + "/" + name + ".hive")) << name;
        EXPECT_TRUE(QFile::exists(dir.path() + "/" + name + ".lock")) << name;
    }
    EXPECT_EQ(hive.documentsDirectory(), dir.path());
}

TEST_F(HiveServiceTest, SaveScanWritesARecordUnderANewUuid) {
    // A lower bound for savedAt, taken before the call so that the clock cannot make the
    // comparison fail.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const QString key = test::run(hive.saveScan("sha", "<xml/>", "Title", {"t1"}));
    // The 4 that opens the third group marks a random UUID, and 8, 9, a or b at the start of the
    // fourth marks the standard variant.
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")
                    .match(key)
                    .hasMatch())
        << key.toStdString();
    EXPECT_EQ(fieldOrder(key),
              (std::vector<std::string>{"musicXml", "title", "imageHash", "savedAt", "tags"}));
    const QVariantMap raw = hive.rawScan(key).toMap();
    EXPECT_EQ(raw["imageHash"], QVariant("sha"));
    EXPECT_GE(raw["savedAt"].toLongLong(), before);
    // Asked of the stored value, because in a QVariant the distinction between a text list and a
    // general list could be lost.
    EXPECT_EQ(scans().get(key.toStdString())->find("tags")->type(), BoxValue::Type::textList);
    reopen();
    EXPECT_EQ(hive.getAllScans().value(0).value("title"), QVariant("Title"));
}

TEST_F(HiveServiceTest, ListingSortsNewestFirstAndReadsLegacyEntries) {
    EXPECT_TRUE(hive.getAllScans().isEmpty());
    // The three keys are chosen so that key order (a-newer, legacy-key, z-older) differs from the
    // expected one. The legacy entry has no date, counts as 0 and therefore comes last.
    putRaw("scans", "legacy-key", textValue("<legacy/>"));
    BoxValue older = BoxValue::map();
    older.set("musicXml", BoxValue::text("<old/>"));
    older.set("savedAt", BoxValue::integer(1000));
    putRaw("scans", "z-older", older);
    // Starts as a copy of the older record. That list[1] has no thumbnail shows that the changes
    // stayed with the copy.
    BoxValue newer = older;
    newer.set("musicXml", BoxValue::text("<new/>"));
    newer.set("savedAt", BoxValue::integer(2000));
    newer.set("thumbnail", BoxValue::text("aGk="));
    putRaw("scans", "a-newer", newer);

    const auto list = hive.getAllScans();
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0]["id"], QVariant("a-newer"));
    EXPECT_EQ(list[0]["thumbnail"], QVariant("aGk="));
    EXPECT_EQ(list[1]["id"], QVariant("z-older"));
    EXPECT_FALSE(list[1].contains("thumbnail"));
    EXPECT_EQ(list[1]["hash"], QVariant("z-older"));  // no imageHash: the key
    // A missing title is listed as an empty string and not as an invalid QVariant, while a missing
    // thumbnail leaves its key out altogether.
    EXPECT_EQ(list[1]["title"], QVariant(QString()));
    const QVariantMap legacy = list[2];
    EXPECT_EQ(legacy["id"], QVariant("legacy-key"));
    EXPECT_EQ(legacy["hash"], QVariant("legacy-key"));
    EXPECT_EQ(legacy["musicXml"], QVariant("<legacy/>"));
    EXPECT_EQ(legacy["title"], QVariant(QString()));
    EXPECT_EQ(legacy["savedAt"].toLongLong(), 0);
    EXPECT_EQ(legacy["tags"].toStringList(), QStringList());
}

TEST_F(HiveServiceTest, ListingFailsOnMistypedRecords) {
    struct Case {
        const char* field;
        BoxValue value;
    };
    const Case cases[] = {
        {"musicXml", BoxValue::integer(1)},
        {"savedAt", BoxValue::text("yesterday")},
        {"tags", BoxValue::text("catalog")},
        {"tags", BoxValue::list(BoxValue::Type::list, {BoxValue::integer(1)})},
    };
    // Each record is stored under the same key, so one faulty record exists at a time and a throw
    // belongs to the case at hand. It begins as a valid record, and the case then replaces or adds
    // one field: the last case has a list as it should, but with a number in it.
    for (const auto& c : cases) {
        BoxValue rec = BoxValue::map();
        rec.set("musicXml", BoxValue::text("<x/>"));
        rec.set(c.field, c.value);
        putRaw("scans", "bad", rec);
        EXPECT_THROW(hive.getAllScans(), HiveTypeError) << c.field;
    }
    // A map has to have its score text. Without it the listing fails too, rather than showing an
    // empty score.
    BoxValue noXml = BoxValue::map();
    noXml.set("title", BoxValue::text("t"));
    putRaw("scans", "bad", noXml);
    EXPECT_THROW(hive.getAllScans(), HiveTypeError);
}

TEST_F(HiveServiceTest, CachedScanIsFoundByOriginIdOrLegacyKey) {
    const QString first = test::run(hive.saveScan("shared", "<one/>", ""));
    const QString second = test::run(hive.saveScan("shared", "<two/>", ""));
    putRaw("scans", "legacy", textValue("<legacy/>"));
    // Both records share one origin, and the one with the smaller key is found. The keys are
    // random, so which text that is must be worked out at run time.
    const QString expected = first < second ? "<one/>" : "<two/>";
    EXPECT_EQ(hive.getCachedScan("shared"), std::optional<QString>(expected));
    // A record's own key finds nothing, whereas a legacy entry, which has no imageHash, is found
    // by its key.
    EXPECT_EQ(hive.getCachedScan(first), std::nullopt);  // not by its own key
    EXPECT_EQ(hive.getCachedScan("legacy"), std::optional<QString>("<legacy/>"));
    EXPECT_EQ(hive.getCachedScan("nothing"), std::nullopt);
}

TEST_F(HiveServiceTest, UpdateScan) {
    // A missing key becomes a record without "savedAt".
    test::run(hive.updateScan("missing", "<m/>", "Made"));
    // An update that has to make the record starts with imageHash, filled with the key, whereas
    // saveScan starts with musicXml and title.
    EXPECT_EQ(fieldOrder("missing"), (std::vector<std::string>{"imageHash", "musicXml", "title"}));
    const auto listed = hive.getAllScans().value(0);
    EXPECT_EQ(listed["hash"], QVariant("missing"));
    EXPECT_EQ(listed["savedAt"].toLongLong(), 0);

    // An empty title keeps the old one; fields keep their places.
    const QString key = test::run(hive.saveScan("o", "<a/>", "Kept"));
    test::run(hive.updateScan(key, "<b/>", ""));
    EXPECT_EQ(fieldOrder(key),
              (std::vector<std::string>{"musicXml", "title", "imageHash", "savedAt", "tags"}));
    EXPECT_EQ(hive.rawScan(key).toMap()["title"], QVariant("Kept"));
    EXPECT_EQ(hive.rawScan(key).toMap()["musicXml"], QVariant("<b/>"));

    // A legacy entry starts over from a new map.
    putRaw("scans", "legacy", textValue("<old/>"));
    test::run(hive.updateScan("legacy", "<new/>", ""));
    // The legacy text had no title and the update gave none, so there is nothing to keep and the
    // field is left out.
    EXPECT_EQ(fieldOrder("legacy"), (std::vector<std::string>{"imageHash", "musicXml"}));
}

TEST_F(HiveServiceTest, TitleAndThumbnailUpdates) {
    putRaw("scans", "legacy1", textValue("<l1/>"));
    putRaw("scans", "legacy2", textValue("<l2/>"));
    test::run(hive.updateScanTitle("legacy1", "Named"));
    // The plain text becomes the musicXml of a new map before the title is added. Unlike
    // updateScan, this adds no imageHash.
    EXPECT_EQ(fieldOrder("legacy1"), (std::vector<std::string>{"musicXml", "title"}));
    test::run(hive.updateScanThumbnail("legacy2", "cGlj"));
    // Setting a thumbnail on a legacy entry also gives it a title field, although none was passed.
    EXPECT_EQ(fieldOrder("legacy2"), (std::vector<std::string>{"musicXml", "title", "thumbnail"}));
    EXPECT_EQ(hive.getScanThumbnail("legacy2"), std::optional<QString>("cGlj"));
    EXPECT_EQ(hive.getScanThumbnail("legacy1"), std::nullopt);

    // An update of an absent key must neither make a record nor write a frame. Waiting until the
    // store is idle gives a stray write the time to show.
    const uint64_t end = scans().logEnd();
    EXPECT_THROW(test::run(hive.updateScanTitle("nope", "x")), HiveError);
    EXPECT_THROW(test::run(hive.updateScanThumbnail("nope", "x")), HiveError);
    test::run(hive.whenIdle());
    EXPECT_EQ(scans().logEnd(), end);
    EXPECT_FALSE(scans().contains(BoxKey::ofText("nope")));
}

// A long score's text is made ready for the store on a worker, and a
// listing hands back the text it was given rather than converting it anew.
TEST_F(HiveServiceTest, ALongScoreIsStoredAndListedWithoutConvertingItsTextAgain) {
    // The tags add 15 characters to a filling that already has the threshold's length, so this
    // text surely counts as long.
    const QString longXml = QStringLiteral("<score>") +
                            QString(HiveService::kScanEncodedOnAWorkerFrom, QLatin1Char('n')) +
                            QStringLiteral("</score>");
    // Takes the text out of a fresh listing without altering it, so the result still shares its
    // data with what the service handed out.
    const auto listedText = [&](const QString& key) {
        for (const QVariantMap& r : hive.getAllScans())
            if (r.value("id") == key) return r.value("musicXml").toString();
        return QString();
    };
    // Made at run time: a literal's copies share no data to compare.
    for (const QString& xml : {QString::fromLatin1("<short/>"), longXml}) {
        SCOPED_TRACE(xml.size());
        const size_t before = scans().size();
        // With the workers held, an encode handed to one cannot finish. The number of entries
        // right after the call therefore tells whether a long text was encoded on this thread
        // instead.
        test::HeldWorkers held;
        auto saving = hive.saveScan("origin", xml, "Long", {"t"});
        if (xml.size() >= HiveService::kScanEncodedOnAWorkerFrom)
            EXPECT_EQ(scans().size(), before) << "encoded before the caller could go on";
        // Must come before the wait: the save needs a worker, and with all of them held it would
        // not finish.
        held.release();
        const QString key = test::run(std::move(saving));
        EXPECT_EQ(scans().size(), before + 1);
        // Equal text would not be enough here, as a second conversion gives that too. isSharedWith
        // asks whether both strings use the same buffer.
        EXPECT_TRUE(listedText(key).isSharedWith(xml));
        test::run(hive.updateScanTitle(key, "Renamed"));
        test::run(hive.updateScanThumbnail(key, "cGlj"));
        EXPECT_TRUE(listedText(key).isSharedWith(xml)) << "converted again after an update";

        // The summaries are the listing without the text.
        QList<QVariantMap> all = hive.getAllScans();
        // Works on a copy of the listing, then expects the summaries to agree in their order and
        // in all other fields.
        for (QVariantMap& r : all) r.remove("musicXml");
        EXPECT_EQ(hive.getScanSummaries(), all);
    }
    // Updates of a long record: made ready on a worker, in the order asked,
    // each starting from what the one before wrote.
    const QString key = test::run(hive.saveScan("origin", longXml, "Long"));
    test::HeldWorkers held;
    auto thumbnail = hive.updateScanThumbnail(key, "cGlj");
    EXPECT_EQ(hive.getScanThumbnail(key), std::nullopt) << "encoded before the caller could go on";
    // Asked for while the thumbnail is still pending. Had it started from the record as it stands
    // now, its write would drop the thumbnail; both changes being present below shows that it
    // waited its turn.
    auto renaming = hive.updateScanTitle(key, "Renamed");
    held.release();
    test::run(std::move(thumbnail));
    test::run(std::move(renaming));
    EXPECT_EQ(hive.getScanThumbnail(key), std::optional<QString>("cGlj"));
    EXPECT_EQ(hive.rawScan(key).toMap().value("title"), QVariant("Renamed"));
    // Both texts must also come back from the file, where no shared buffer can help.
    reopen();
    QStringList texts;
    for (const QVariantMap& r : hive.getAllScans()) texts << r.value("musicXml").toString();
    EXPECT_TRUE(texts.contains(longXml));
    EXPECT_TRUE(texts.contains(QStringLiteral("<short/>")));
    // Holds for all three records: the two from the loop and the one updated while the workers
    // were held.
    for (const QVariantMap& r : hive.getAllScans()) EXPECT_EQ(r.value("title"), QVariant("Renamed"));
}

// A new thumbnail or title for a long score: the record's text is neither
// copied on the caller's thread nor converted for the listings that the
// change brings about (the library rebuilds from inside the announcement).
TEST_F(HiveServiceTest, UpdatingALongScoreNeitherCopiesNorConvertsItsText) {
    const QString longXml = QStringLiteral("<score>") +
                            QString(HiveService::kScanEncodedOnAWorkerFrom, QLatin1Char('n')) +
                            QStringLiteral("</score>");
    const QString key = test::run(hive.saveScan("origin", longXml, "Long"));
    // Gives the address of the characters in the record as stored now. It looks the record up anew
    // each time, since an update may put another record in its place; an equal address then means
    // that the text was handed on and not copied.
    const auto storedText = [&] {
        return scans().get(key.toStdString())->find("musicXml")->asString().data();
    };
    const char* const stored = storedText();
    int listings = 0, converted = 0;
    // Declared after the counters, so it goes first and takes the connection with it before they
    // are gone.
    QObject context;
    // Lists from inside the signal, at the moment when a change has just been made known. That is
    // when a text not yet tied to its converted form would have to be converted again.
    QObject::connect(hive.scansListenable(), &ScansListenable::changed, &context, [&] {
        for (const QVariantMap& r : hive.getAllScans()) {
            if (r.value("id") != key) continue;
            ++listings;
            if (!r.value("musicXml").toString().isSharedWith(longXml)) ++converted;
        }
    });
    {
        test::HeldWorkers held;
        auto thumbnail = hive.updateScanThumbnail(key, "cGlj");
        auto renaming = hive.updateScanTitle(key, "Renamed");
        // Both updates are waiting for a worker here, so a copy made up to now could only be this
        // thread's work.
        EXPECT_EQ(storedText(), stored) << "the text was copied before a worker took it";
        held.release();
        test::run(std::move(thumbnail));
        test::run(std::move(renaming));
    }
    EXPECT_EQ(storedText(), stored) << "the text was copied";
    // One listing for each of the two updates. The exact count also guards the next check, which
    // would pass with 0 if the signal had not come at all.
    EXPECT_EQ(listings, 2);
    EXPECT_EQ(converted, 0);
    EXPECT_EQ(hive.getScanThumbnail(key), std::optional<QString>("cGlj"));
    EXPECT_EQ(hive.rawScan(key).toMap().value("title"), QVariant("Renamed"));
    test::run(hive.whenIdle());
    reopen();
    // Read back from the file, to show that handing the text on without a copy still wrote a
    // complete record with both changes.
    const QVariantMap reread = hive.rawScan(key).toMap();
    EXPECT_EQ(reread.value("musicXml").toString(), longXml);
    EXPECT_EQ(reread.value("thumbnail"), QVariant("cGlj"));
    EXPECT_EQ(reread.value("title"), QVariant("Renamed"));
}

TEST_F(HiveServiceTest, AReopenedStoreDecodesItsLongScoresOnAWorkerBeforeTheFirstListing) {
    const QString longXml = QStringLiteral("<score>") +
                            QString(HiveService::kScanEncodedOnAWorkerFrom, QLatin1Char('n')) +
                            QStringLiteral("</score>");
    const QString longKey = test::run(hive.saveScan("origin", longXml, "Long"));
    const QString shortKey = test::run(hive.saveScan("other", "<short/>", "Short"));
    test::run(hive.whenIdle());
    // As after a restart: the records lie unread in the log.
    reopen();
    // Completes once the long records are decoded. Looking at the slots without this wait would
    // race with the worker.
    test::run(hive.whenLongScansListed());
    // Looks at the slot and not at the value: reading a record builds it, which would hide whether
    // that had been done beforehand.
    const auto slot = [&](const QString& key) -> const BoxSlot& {
        return scans().entries().at(BoxKey::ofText(key.toStdString()));
    };
    EXPECT_TRUE(slot(longKey).isBuilt()) << "left for the first listing to decode";
    EXPECT_FALSE(slot(shortKey).isBuilt()) << "a short record is read when asked for";
    const QList<QVariantMap> listed = hive.getAllScans();
    // Guards the loop, which would pass without checking anything if the listing were empty.
    ASSERT_EQ(listed.size(), 2);
    for (const QVariantMap& r : listed)
        EXPECT_EQ(r.value("musicXml").toString(), r.value("id") == longKey ? longXml : "<short/>");
    // The summary has no text, so value() gives a null QVariant, even though the long record is
    // already decoded.
    EXPECT_TRUE(hive.getScanSummaries()[0].value("musicXml").isNull());
}

// The decode started as the store opens lands after a close, a reopen and
// the service's end alike, and touches none of them.
TEST_F(HiveServiceTest, ALongDecodeLandingAfterTheStoreClosedTouchesNothing) {
    const QString longXml = QStringLiteral("<score>") +
                            QString(HiveService::kScanEncodedOnAWorkerFrom, QLatin1Char('n')) +
                            QStringLiteral("</score>");
    const QString key = test::run(hive.saveScan("origin", longXml, "Long"));
    test::run(hive.whenIdle());
    // The fixture's own service has to let go of the folder before another one can open it.
    hive.close();
    for (const bool reopened : {false, true}) {
        SCOPED_TRACE(reopened ? "reopened meanwhile" : "service gone meanwhile");
        // Held by pointer so that one of the passes can destroy the service while its decode is
        // running.
        auto other = std::make_unique<HiveService>();
        // Closed as soon as it is open, while the decode still runs.
        test::run(other->init(dir.path()));
        if (reopened) {
            other->close();
            // The result from the first opening now arrives at a service that is open again, with
            // new boxes. It must not be taken for theirs.
            test::run(other->init(dir.path()));
        } else {
            other.reset();
        }
        // The worker being done is not enough, since its result still has to be delivered on this
        // thread. The next line runs the event loop for that: its condition stays false, so it
        // takes the full 50 ms.
        QThreadPool::globalInstance()->waitForDone();
        test::waitUntil([] { return false; }, 50);  // lets what was decoded land
        if (other) {
            EXPECT_EQ(other->rawScan(key).toMap().value("musicXml").toString(), longXml);
            other->close();
        }
    }
    // The fixture's service must be able to open the folder again after all this.
    test::run(hive.init(dir.path()));
}

TEST_F(HiveServiceTest, SaveCatalogSongTwiceKeepsOneRecord) {
    // The second call runs before the first write reaches the disk.
    auto firstTask = hive.saveCatalogSong("moon-river", "<m/>", "Moon River");
    const QString second = test::run(hive.saveCatalogSong("moon-river", "<other/>", "Again"));
    const QString first = test::run(std::move(firstTask));
    EXPECT_EQ(first, second);
    const auto list = hive.getAllScans();
    // The song is recognised by its origin, "catalog:" and the id. The second call answers with
    // the existing key and drops its own text and title, so "<m/>" stays.
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0]["hash"], QVariant("catalog:moon-river"));
    EXPECT_EQ(list[0]["tags"].toStringList(), QStringList{"catalog"});
    EXPECT_EQ(list[0]["musicXml"], QVariant("<m/>"));
}

TEST_F(HiveServiceTest, ClientIdIsMadeOnceAndKept) {
    const QString id = hive.getOrCreateClientId();
    EXPECT_EQ(hive.getOrCreateClientId(), id);  // the write may still be in flight
    // Parsing the id checks its form as well, because a malformed one would give a null UUID of
    // another version.
    EXPECT_EQ(QUuid::fromString(id).version(), QUuid::Random);
    test::run(hive.whenIdle());
    reopen();
    EXPECT_EQ(hive.getOrCreateClientId(), id);

    // A stored but empty id counts as none: a new one is made rather than an empty one handed out.
    test::run(hive.setPref("client_id", QString()));
    const QString replaced = hive.getOrCreateClientId();
    EXPECT_NE(replaced, id);
    EXPECT_FALSE(replaced.isEmpty());
}

TEST_F(HiveServiceTest, PreferencesKeepTheirTypes) {
    test::run(hive.setPref("has_completed_onboarding", true));
    test::run(hive.setPref("score_zoom_multiplier", 0.8));
    test::run(hive.setPref("training_xp_total", qint64(1234)));
    test::run(hive.setPref("selected_instruments", QStringList{"Piano", "Violin"}));
    // The number 3 is put in as an int inside a map, and must still read as a number after the
    // file has been written and read.
    test::run(hive.setPref("training_daily", QVariantMap{{"day", "2024-05-01"}, {"chunks", 3}}));
    reopen();
    EXPECT_EQ(hive.getPref<bool>("has_completed_onboarding"), std::optional<bool>(true));
    EXPECT_EQ(hive.getPref<double>("score_zoom_multiplier"), std::optional<double>(0.8));
    EXPECT_EQ(hive.getPref<qint64>("training_xp_total"), std::optional<qint64>(1234));
    // An integer may be read as int or as qint64. That is the one leeway: the same value asked for
    // as a double throws below.
    EXPECT_EQ(hive.getPref<int>("training_xp_total"), std::optional<int>(1234));
    EXPECT_EQ(hive.getPref<QStringList>("selected_instruments"),
              std::optional<QStringList>(QStringList({"Piano", "Violin"})));
    const auto daily = hive.getPref<QVariantMap>("training_daily");
    ASSERT_TRUE(daily);
    EXPECT_EQ((*daily)["chunks"].toLongLong(), 3);
    EXPECT_EQ(hive.box("prefs")->get("selected_instruments")->type(), BoxValue::Type::textList);

    // Absent and mistyped are kept apart: the first answers nothing, the second throws.
    EXPECT_EQ(hive.getPref<bool>("use_server"), std::nullopt);
    EXPECT_THROW(hive.getPref<bool>("score_zoom_multiplier"), HiveTypeError);
    EXPECT_THROW(hive.getPref<double>("training_xp_total"), HiveTypeError);
    EXPECT_THROW(hive.getPref<QString>("has_completed_onboarding"), HiveTypeError);
    {
        // Captures the log in a scope of its own, so the count of lines covers just these two
        // reads.
        test::LogCapture logs;
        EXPECT_EQ(hive.getPrefOr<QString>("has_completed_onboarding", "fallback"), "fallback");
        // A value of another type is not dropped in silence.
        EXPECT_TRUE(logs.contains("[Hive] The preference \"has_completed_onboarding\" holds a "))
            << logs.joined().toStdString();
        EXPECT_TRUE(logs.contains("Its default is used instead."));
        EXPECT_EQ(hive.getPrefOr<QString>("product_environment", "prod"), "prod");
        EXPECT_EQ(logs.lines().size(), 1);  // an absent one is no news
    }

    test::run(hive.deletePref("training_xp_total"));
    EXPECT_FALSE(hive.getPrefValue("training_xp_total").isValid());
}

TEST_F(HiveServiceTest, OverlongPreferenceKeyIsRefused) {
    // 15 characters and 260 more make 275.
    const QString key = "catalog_opened:" + QString(260, 'x');
    EXPECT_THROW(test::run(hive.setPref(key, true)), HiveError);
    // Checked twice: the refused value must not linger in memory, and after the reopening it must
    // not be in the file either.
    EXPECT_FALSE(hive.getPrefValue(key).isValid());
    reopen();
    EXPECT_FALSE(hive.getPrefValue(key).isValid());
}

TEST_F(HiveServiceTest, DeleteScanRemovesRecordAssetsAndAudioFolder) {
    const QString key = test::run(hive.saveScan("audio_1", "<a/>", "Song"));
    // Assets are stored under the score's own key in another box, so deleting the score has to
    // reach beyond its record.
    putRaw("audio_assets", key, BoxValue::text("asset"));
    const QString folder = hive.audioImportFolder(key);
    EXPECT_EQ(folder, dir.path() + "/audio_imports/" + key);
    ASSERT_TRUE(QDir().mkpath(folder + "/stems"));
    // A file in a subfolder makes a plain removal of the folder fail, so the whole tree has to be
    // taken down.
    test::writeAll(folder + "/stems/piano.mp3", "x");
    // Set up after the save, so it counts the announcements of the deletion alone. The test asks
    // for at least one and leaves the number open.
    QSignalSpy changed(hive.scansListenable(), &ScansListenable::changed);

    test::run(hive.deleteScan(key));
    EXPECT_TRUE(hive.getAllScans().isEmpty());
    EXPECT_FALSE(hive.box("audio_assets")->contains(BoxKey::ofText(key.toStdString())));
    EXPECT_FALSE(QFile::exists(folder));
    EXPECT_GE(changed.count(), 1);

    // Without a folder it completes as well.
    const QString plain = test::run(hive.saveScan("o", "<b/>", ""));
    EXPECT_NO_THROW(test::run(hive.deleteScan(plain)));
}

TEST_F(HiveServiceTest, DeleteScanNeverLeavesTheAudioImportFolder) {
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/victim"));
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/audio_imports"));
    test::LogCapture logs;
    // Joined to the folder's path, these would lead to the sibling "victim", to the store's own
    // folder and to audio_imports itself. For each, audioImportFolder answers with an empty
    // string, and the deletion completes and leaves the folders alone.
    for (const QString& key : {QStringLiteral("../victim"), QStringLiteral(".."), QStringLiteral("")}) {
        EXPECT_EQ(hive.audioImportFolder(key), QString());
        test::run(hive.deleteScan(key));
    }
    EXPECT_TRUE(QFile::exists(dir.path() + "/victim"));
    EXPECT_TRUE(QFile::exists(dir.path() + "/audio_imports"));
    EXPECT_TRUE(logs.contains("[Hive] deleteScan:"));

    // A link in place of a score's folder is removed, not what it points at.
    const QString key = QUuid::createUuid().toString(QUuid::WithoutBraces);
    test::writeAll(dir.path() + "/victim/keep.txt", "keep");
    ASSERT_TRUE(QFile::link(dir.path() + "/victim", dir.path() + "/audio_imports/" + key));
    test::run(hive.deleteScan(key));
    // isSymLink looks at the link itself, whereas an existence check would follow it to its
    // target.
    EXPECT_FALSE(QFileInfo(dir.path() + "/audio_imports/" + key).isSymLink());
    EXPECT_TRUE(QFile::exists(dir.path() + "/victim/keep.txt"));
}

// Six scores, one byte flipped in the second: that record is set aside, the
// other five stay, and the service names the file and the counts.
TEST_F(HiveServiceTest, DamagedScansAreSetAsideAndNamed) {
    EXPECT_TRUE(hive.setAsideFiles().isEmpty());
    std::vector<QString> keys;
    // A one-digit number keeps all the hashes, and with them the frames, the same length. Each
    // save is awaited, so the order of the keys is the order in the file.
    for (int i = 0; i < 6; ++i)
        keys.push_back(test::run(hive.saveScan("sha" + QString::number(i), "<xml/>", "Song")));
    // The file is changed from outside, so the service must not have it open.
    hive.close();
    const QString data = dir.path() + "/scans.hive";
    QByteArray bytes = test::readAll(data);
    const qsizetype frame = bytes.size() / 6;  // equal records, equal frames
    // The second frame starts at offset frame, and half a frame more is its middle. Flipping a
    // single bit leaves the length and the neighbouring frames as they were.
    bytes[frame + frame / 2] = char(bytes[frame + frame / 2] ^ 0x10);
    test::writeAll(data, bytes.toStdString());

    test::run(hive.init(dir.path()));
    EXPECT_EQ(hive.getAllScans().size(), 5);
    // The second key is the lost one, so it was the damaged record that went and not another.
    EXPECT_FALSE(hive.rawScan(keys[1]).isValid());
    EXPECT_EQ(hive.keptBesideDamage(), 5);
    EXPECT_EQ(hive.lostToDamage(), 1);
    ASSERT_EQ(hive.setAsideFiles().size(), 1);
    const QString aside = hive.setAsideFiles()[0];
    EXPECT_TRUE(aside.startsWith(dir.path() + "/scans.hive.damaged-")) << aside.toStdString();
    // The file set aside holds exactly the damaged frame, with neither neighbour's bytes in it.
    EXPECT_EQ(test::readAll(aside), bytes.mid(frame, frame));
    // The first opening has taken the damage out of the log, so the next one finds nothing to set
    // aside and reports nothing.
    reopen();
    EXPECT_TRUE(hive.setAsideFiles().isEmpty());
}

// Fourteen scores and, among them, one record of a value type this version
// does not know (a newer version may write one): the library opens with the
// fourteen, the unknown record is set aside byte for byte and named, and
// neither a compaction nor the next start loses those bytes.
TEST_F(HiveServiceTest, RecordOfAnUnknownTypeIsSetAsideAndTheRestOpens) {
    std::vector<QString> keys;
    for (int i = 0; i < 14; ++i)
        keys.push_back(test::run(hive.saveScan("sha" + QString::number(i), "<xml/>", "Song")));
    hive.close();
    const QString data = dir.path() + "/scans.hive";
    const std::string log = test::readAll(data).toStdString();
    // The last four hashes, sha10 to sha13, have one digit more. With n bytes for each of the
    // first ten frames the log has 14n + 4 bytes, and the division rounds down to n. So 7 * frame
    // is the exact end of the seventh frame, where the new one can go in without cutting another.
    const size_t frame = log.size() / 14;  // equal records, equal frames
    // A complete frame, unlike the one with the flipped bit: what cannot be read is its value.
    const std::string unknown =
        test::textFrame("11111111-2222-4333-8444-555555555555", test::bytes({12, 1, 2, 3}));
    test::writeAll(data, log.substr(0, 7 * frame) + unknown + log.substr(7 * frame));

    test::run(hive.init(dir.path()));
    EXPECT_EQ(hive.getAllScans().size(), 14);
    for (const QString& key : keys) EXPECT_TRUE(hive.rawScan(key).isValid()) << key.toStdString();
    EXPECT_EQ(hive.keptBesideDamage(), 14);
    EXPECT_EQ(hive.lostToDamage(), 1);
    ASSERT_EQ(hive.setAsideFiles().size(), 1);
    const QString aside = hive.setAsideFiles()[0];
    EXPECT_EQ(test::readAll(aside).toStdString(), unknown);

    // The deletion gives the compaction something to drop, and the rewrite then takes over only
    // what the box knows. The unknown record has to outlast that in its own file.
    test::run(hive.deleteScan(keys[0]));
    test::await(scans().compact());
    reopen();
    EXPECT_EQ(hive.getAllScans().size(), 13);
    // Nothing is set aside a second time, but the file from the first opening is still there with
    // its bytes unchanged.
    EXPECT_TRUE(hive.setAsideFiles().isEmpty());
    EXPECT_EQ(test::readAll(aside).toStdString(), unknown);
}

TEST_F(HiveServiceTest, CatalogCache) {
    test::run(hive.cacheCatalogScore("academy:1-2", "<lesson/>"));
    EXPECT_EQ(hive.getCachedCatalogScore("academy:1-2"), std::optional<QString>("<lesson/>"));
    // A value that is not text counts as not cached, whereas a preference of the wrong type
    // throws.
    putRaw("catalog_cache", "odd", BoxValue::integer(3));
    EXPECT_EQ(hive.getCachedCatalogScore("odd"), std::nullopt);
    EXPECT_EQ(hive.getCachedCatalogScore("absent"), std::nullopt);
}

// Without the fixture, so init is not called at all. Reads answer as an empty store would, but a
// write has to fail, or the caller would take the value for saved.
TEST(HiveServiceClosed, ReadsAnswerNothingAndWritesFail) {
    HiveService hive;
    EXPECT_FALSE(hive.isOpen());
    EXPECT_TRUE(hive.getAllScans().isEmpty());
    EXPECT_EQ(hive.getPref<bool>("x"), std::nullopt);
    EXPECT_THROW(test::run(hive.setPref("x", true)), HiveError);
}

}  // namespace
}  // namespace md
