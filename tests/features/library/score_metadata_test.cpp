/*
 * Checks what is read out of a score's MusicXML (key, tempo, number of measures), the title shown
 * for a record, and how a search uses that text. Short texts are read on the caller when first
 * asked for, while long ones go to workers and are answered from the caches afterwards. Those
 * caches and their counters are static and last from one test to the next, so the tests compare
 * against a count taken at their start and use texts and record ids of their own. Several tests
 * hold the workers back to prove that nothing long is read on the caller.
 */
#include "features/library/data/score_metadata.h"

#include "features/library/data/record_filter.h"
#include "library_fixture.h"
#include "support/held_workers.h"

namespace md {
namespace {
using test::s;

// Builds a score with one measure, the given key markup and no tempo. Different markup gives a
// different text, and so a separate cache entry.
QString keyXml(const char* inner) {
    return QStringLiteral("<score-partwise><part id=\"P1\"><measure number=\"1\"><attributes><key>%1</key>"
                          "</attributes></measure></part></score-partwise>")
        .arg(QString::fromUtf8(inner));
}

TEST(ScoreMetadata, KeyNames) {
    struct Case {
        QString xml;
        const char* key;
    };
    // Fifths count sharps, or flats when negative, and minor takes the relative key, so 3 is A
    // Major or F♯ Minor. A mode other than minor reads as major, as with dorian. The value 9 is
    // out of range and gives C Major, while one that is not a number counts as 0 and keeps its
    // mode, hence A Minor. Broken or empty text gives C Major.
    const Case cases[] = {
        {keyXml("<fifths>3</fifths><mode>minor</mode>"), "F♯ Minor"},
        {keyXml("<fifths>3</fifths><mode>Minor</mode>"), "F♯ Minor"},
        {keyXml("<fifths>3</fifths>"), "A Major"},
        {keyXml("<fifths>-4</fifths><mode>dorian</mode>"), "A♭ Major"},
        {keyXml("<fifths>9</fifths>"), "C Major"},
        {keyXml("<fifths>x</fifths><mode>minor</mode>"), "A Minor"},
        {QStringLiteral("<score-partwise/>"), "C Major"},
        {QStringLiteral("<not xml"), "C Major"},
        {QString(), "C Major"},
    };
    for (const Case& c : cases) EXPECT_EQ(s(ScoreMetadata::parseKey(c.xml)), std::string(c.key)) << s(c.xml);
}

TEST(ScoreMetadata, TempoFromTheFirstSoundElseTheMetronome) {
    struct Case {
        const char* xml;
        int tempo;
    };
    // The value is rounded, so 92.5 gives 93. The first sound element decides even when it has no
    // tempo: the second row gives the default 120 and not the later 60. Zero is kept as a value,
    // but infinity falls back to 120.
    const Case cases[] = {
        {"<score-partwise><sound tempo=\"92.5\"/></score-partwise>", 93},
        {"<score-partwise><sound dynamics=\"80\"/><sound tempo=\"60\"/></score-partwise>", 120},
        {"<score-partwise><metronome><beat-unit>quarter</beat-unit><per-minute>66</per-minute></metronome></score-partwise>", 66},
        {"<score-partwise><sound tempo=\"0\"/></score-partwise>", 0},
        {"<score-partwise><sound tempo=\"inf\"/></score-partwise>", 120},
        {"<score-partwise/>", 120},
        {"<oops", 120},
    };
    for (const Case& c : cases) EXPECT_EQ(ScoreMetadata::parseTempo(QString::fromUtf8(c.xml)), c.tempo) << c.xml;
}

TEST(ScoreMetadata, MeasuresOfVisiblePartsOrTagCountWhenNotXml) {
    // The text has four measure tags, two in each part, but part B is marked as not printed, so
    // the count is 2.
    const QString twoParts = QStringLiteral(
        "<score-partwise><part id=\"A\"><measure number=\"1\"/><measure number=\"2\"/></part>"
        "<part id=\"B\"><measure number=\"1\"><attributes><staff-details print-object=\"no\"/></attributes></measure>"
        "<measure number=\"2\"/></part></score-partwise>");
    EXPECT_EQ(ScoreMetadata::measureCount(twoParts), 2);
    // This text is well formed, so its structure counts and not its tags: the measure lies outside
    // a part, and the result is 0 although one tag is present.
    EXPECT_EQ(ScoreMetadata::measureCount(QStringLiteral(
                  "<score-timewise><measure number=\"1\"><part id=\"A\"/></measure></score-timewise>")),
              0);
    // This cannot be parsed, so the opening measure tags are counted instead, which gives three.
    EXPECT_EQ(ScoreMetadata::measureCount(QStringLiteral("<measure a><measure b><measure c> <x")), 3);
    const QString pitches = QString::fromUtf8(test::readFile(
        test::publicTestDataPath(QStringLiteral("musicxml/41a-MultiParts-Partorder.xml"))));
    EXPECT_GT(ScoreMetadata::measureCount(pitches), 0);
}

// Asking for the first text again after the second must still give its own key. Two texts add two
// entries, and reading the tempo of a known text adds none.
TEST(ScoreMetadata, CachesPerDistinctTextNotPerHashCode) {
    const int before = ScoreMetadata::cachedTextCount();
    const QString a = keyXml("<fifths>1</fifths>");
    const QString b = keyXml("<fifths>2</fifths>");
    EXPECT_EQ(s(ScoreMetadata::parseKey(a)), "G Major");
    EXPECT_EQ(s(ScoreMetadata::parseKey(b)), "D Major");
    EXPECT_EQ(s(ScoreMetadata::parseKey(a)), "G Major");
    ScoreMetadata::parseTempo(a);
    EXPECT_EQ(ScoreMetadata::cachedTextCount(), before + 2);
}

// A card asks for the key, the bars and the tempo: one parse serves all three.
TEST(ScoreMetadata, OneParseServesAllThreeReaders) {
    const QString xml = keyXml("<fifths>-2</fifths><mode>minor</mode>");
    const int before = ScoreMetadata::parseCount();
    EXPECT_EQ(s(ScoreMetadata::parseKey(xml)), "G Minor");
    ScoreMetadata::measureCount(xml);
    ScoreMetadata::parseTempo(xml);
    EXPECT_EQ(ScoreMetadata::parseCount(), before + 1);
    // What a worker read beforehand is taken as it is.
    const QString other = keyXml("<fifths>3</fifths>");
    // The values handed over differ on purpose from what a parse would find. This text has one
    // measure and no tempo, which would read as 1 and 120, so getting 9 and 77 proves that the
    // stored values were used.
    ScoreMetadata::remember(other, ScoreMetadata::digestOf(other),
                            {QStringLiteral("A Major"), 77, 9});
    EXPECT_EQ(ScoreMetadata::parseTempo(other), 77);
    EXPECT_EQ(ScoreMetadata::measureCount(QString(other)), 9);  // a copy of the text too
    EXPECT_EQ(ScoreMetadata::parseCount(), before + 1);
}

TEST(ScoreMetadata, ALongTextIsReadAheadOnAWorkerAndItsReadersThenParseNothing) {
    QString longXml = QStringLiteral(
        "<score-partwise><part id=\"P1\"><measure number=\"1\"><attributes><key><fifths>2"
        "</fifths></key></attributes><sound tempo=\"66\"/></measure>");
    // Starts at 1 for the measure already in the text and grows with each one appended, so it ends
    // as the exact count whatever the threshold is.
    int measures = 1;
    for (; longXml.size() < ScoreMetadata::kReadAheadFrom; ++measures)
        longXml += QStringLiteral("<measure number=\"2\"><note><rest/></note></measure>");
    longXml += QStringLiteral("</part></score-partwise>");
    // The XML comment makes this text differ from the G Major one in the caching test. Without it
    // the text might already be cached, and the count at the end would not rise by one.
    const QString shortXml = keyXml("<fifths>1</fifths><!-- read when asked -->");
    const int before = ScoreMetadata::parseCount();
    {
        test::HeldWorkers held;
        auto reading = ScoreMetadata::readLongTextsAhead({longXml, shortXml});
        // The condition never holds, so this just lets 50 ms pass. With the workers held, a parse
        // counted in that time could only have run on the caller.
        test::waitUntil([] { return false; }, 50);
        EXPECT_EQ(ScoreMetadata::parseCount(), before) << "a text was parsed on the caller";
        held.release();
        test::run(std::move(reading));
    }
    // The library's record, listed again with a shared copy of the same text.
    const QVariantMap record{{"id", "read-ahead-long"}, {"musicXml", QString(longXml)}};
    EXPECT_EQ(ScoreMetadata::measuresOf(record), measures);
    EXPECT_EQ(s(ScoreMetadata::keyOf(record)), "D Major");
    EXPECT_EQ(s(ScoreMetadata::tempoTextOf(record)), "66 BPM");
    // The count has not moved although a worker has read the text by now, so it stands for parses
    // made on behalf of the readers and not for work done ahead.
    EXPECT_EQ(ScoreMetadata::parseCount(), before) << "the long text was parsed again";
    // A short text is left to its readers.
    EXPECT_EQ(s(ScoreMetadata::parseKey(shortXml)), "G Major");
    EXPECT_EQ(ScoreMetadata::parseCount(), before + 1);
    // The cache outlives the test, so the entry for this record and its long text are dropped
    // here.
    ScoreMetadata::forget("read-ahead-long");
}

// A missing title and an empty one are treated alike: the name is built from the first eight
// characters of the hash in upper case, so import_3fa1-77 gives IMPORT_3. A shorter hash is used
// whole.
TEST(ScoreMetadata, DisplayTitleFallsBackToTheOriginId) {
    EXPECT_EQ(s(ScoreMetadata::displayTitle({{"title", "Nocturne"}, {"hash", "x"}})), "Nocturne");
    EXPECT_EQ(s(ScoreMetadata::displayTitle({{"title", ""}, {"hash", "import_3fa1-77"}})), "Score IMPORT_3");
    EXPECT_EQ(s(ScoreMetadata::displayTitle({{"hash", "ab12"}})), "Score AB12");
}

// The default text has no words of its own, so a record made without a text is found mainly by its
// title or tags.
QVariantMap rec(const char* id, const char* title, QStringList tags = {}, const char* xml = "<score-partwise/>") {
    return {{"id", id}, {"hash", QStringLiteral("h_") + id}, {"title", title}, {"tags", tags}, {"musicXml", xml}};
}

TEST(RecordFilter, SearchAndCategories) {
    // The order matters, since the Recent category is decided by a record's place in this list.
    const QList<QVariantMap> all = {
        rec("1", "Bass Etude"), rec("2", "Für Elise"), rec("3", "Happy Birthday (Jazz)"),
        rec("4", "Untitled", {QStringLiteral("Piano")}),
        rec("5", "Song", {}, "<score-partwise><creator>Chopin</creator></score-partwise>"),
    };
    // Returns the matching ids in list order. The whole list goes along with each record because
    // one record alone cannot tell whether it is among the recent ones.
    auto shown = [&](const QString& q, const QString& cat) {
        QStringList ids;
        for (const auto& r : all)
            if (recordMatches(r, q, cat, all)) ids.append(r.value("id").toString());
        return s(ids.join(','));
    };
    EXPECT_EQ(shown(QStringLiteral("pi"), QStringLiteral("All")), "1,2,3,4,5");  // part of "piano"
    EXPECT_EQ(shown(QStringLiteral("chopin"), QStringLiteral("All")), "5");      // found through the MusicXML
    EXPECT_EQ(shown(QString(), QStringLiteral("Classical")), "2");              // keywords read the title only
    EXPECT_EQ(shown(QString(), QStringLiteral("Bass")), "1");
    EXPECT_EQ(shown(QString(), QStringLiteral("Practice")), "1");
    // Found by its tag: the title Untitled says nothing about a piano.
    EXPECT_EQ(shown(QString(), QStringLiteral("Piano")), "4");
    EXPECT_EQ(shown(QString(), QStringLiteral("Jazz")), "3");
    // Recent means the first three records of the list. Query and category must both hold, so the
    // song search below finds nothing: that record is fifth.
    EXPECT_EQ(shown(QString(), QStringLiteral("Recent")), "1,2,3");
    EXPECT_EQ(shown(QStringLiteral("elise"), QStringLiteral("Recent")), "2");
    EXPECT_EQ(shown(QStringLiteral("song"), QStringLiteral("Recent")), "");
}

// The search finds what lower-casing each whole text on each keystroke
// found, while each record's text is lower-cased once, and again only when
// the record gets a new text.
TEST(RecordFilter, SearchTextMatchesAsLowerCasingTheWholeTextDid) {
    // The plain form of the rule, used as the measure for the cached one. An empty query matches
    // any record, since each string contains the empty string.
    const auto before = [](const QVariantMap& r, const QString& q) {
        const QString query = q.toLower();
        return ScoreMetadata::displayTitle(r).toLower().contains(query) ||
               r.value("musicXml").toString().toLower().contains(query) ||
               QStringLiteral("piano").contains(query);
    };
    // These texts hold letters whose case is awkward: İ becomes two characters when lower-cased, ẞ
    // becomes ß, and Σ has two small forms. The last record has no id, so its answer must be right
    // without one.
    const QList<QVariantMap> all = {
        rec("s1", "Nocturne", {},
            "<score-partwise><work-title>ÉTUDE Op.10</work-title></score-partwise>"),
        rec("s2", "Song", {},
            "<score-partwise><creator>İSTANBUL STRAẞE ΣΟΦΟΣ</creator></score-partwise>"),
        rec("s3", "Untitled", {}, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><score-partwise/>"),
        {{"title", "No id"}, {"hash", "h"}, {"musicXml", "<creator>Satie</creator>"}},
    };
    // No results are written down; each pair is compared with the plain rule. The query ss is
    // there because full case folding would let it match ß, which lower-casing does not.
    const QString queries[] = {"étude",  "ÉTUDE", "op.10", "i̇stanbul", "istanbul",
                               "straße", "ss",    "σοφος", "σοφοσ",    "utf-8",
                               "satie",  "SATIE", "pia",   "",         "none"};
    for (const QString& q : queries)
        for (const QVariantMap& r : all)
            EXPECT_EQ(recordMatches(r, q, QStringLiteral("All"), all), before(r, q))
                << s(q) << " in " << s(r.value("title").toString());

    QVariantMap record = rec("s4", "Song", {}, "<creator>Chopin</creator>");
    const QString first = ScoreMetadata::searchTextOf(record);
    // Equal addresses mean that the same buffer came back. The first result is still held, so its
    // address cannot have been reused for a new string.
    EXPECT_EQ(ScoreMetadata::searchTextOf(record).constData(), first.constData());  // not again
    EXPECT_TRUE(recordMatches(record, QStringLiteral("chopin"), QStringLiteral("All"), {record}));
    // The id stays the same and only the text changes, so a cache that looked at the id alone
    // would go on finding Chopin.
    record["musicXml"] = QStringLiteral("<creator>Liszt</creator>");  // the record changed
    EXPECT_FALSE(recordMatches(record, QStringLiteral("chopin"), QStringLiteral("All"), {record}));
    EXPECT_TRUE(recordMatches(record, QStringLiteral("liszt"), QStringLiteral("All"), {record}));
}

// A long text is lower-cased and searched on a worker, and answers as
// lower-casing the whole text on the caller did, letters that change length
// or fold differently included.
TEST(RecordFilter, ALongTextIsSearchedOnAWorkerWithTheSameAnswers) {
    // The unusual letters stand at the start and Fin at the very end, so the queries reach both
    // ends of the long text.
    QString xml = QStringLiteral(
        "<score-partwise><creator>İSTANBUL STRAẞE ΣΟΦΟΣ Zelenka</creator><part id=\"P1\">");
    while (xml.size() < ScoreMetadata::kReadAheadFrom)
        xml += QStringLiteral("<measure number=\"2\"><note><rest/></note></measure>");
    xml += QStringLiteral("</part><rights>Fin</rights></score-partwise>");
    const QVariantMap record = rec("long-search", "Untitled", {}, "");
    QVariantMap withText = record;
    withText["musicXml"] = xml;
    const QString lowered = xml.toLower();
    int landed = 0;
    QObject watcher;
    // The watcher is the connection's context and is declared after the counter, so it is
    // destroyed first and the lambda cannot run on a dead variable.
    QObject::connect(&ScoreMetadata::searchRead(), &NotifierBase::changed, &watcher,
                     [&] { ++landed; });
    const QString queries[] = {
        "i̇stanbul",     "istanbul",          "straße", "ss", "σοφος", "σοφοσ", "zelenka",
        "fin</rights>", "</score-partwise>", "none"};
    for (const QString& q : queries) {
        SCOPED_TRACE(s(q));
        const int before = landed;
        {
            test::HeldWorkers held;
            // No value means that the answer is not known yet, which recordMatches treats as no
            // match. The title holds none of these queries and neither does the word piano, so
            // only the text can decide.
            EXPECT_FALSE(ScoreMetadata::textHolds(withText, q).has_value())
                << "searched on the caller";
            EXPECT_FALSE(recordMatches(withText, q, QStringLiteral("All"), {withText}));
        }
        // The signal tells that a search has ended. From then on the same question is answered at
        // once, and it must agree with the plain lower-cased text.
        ASSERT_TRUE(test::waitUntil([&] { return landed > before; }));
        EXPECT_EQ(ScoreMetadata::textHolds(withText, q), std::optional<bool>(lowered.contains(q)));
        EXPECT_EQ(recordMatches(withText, q, QStringLiteral("All"), {withText}),
                  lowered.contains(q));
    }
    // Each query was asked twice while the workers were held, by textHolds and through
    // recordMatches, yet it ended in a single signal: a question already under way is not started
    // again.
    EXPECT_EQ(landed, int(std::size(queries))) << "one search a query";
    // The record listed anew with another copy of the same text (a rename)
    // while a search runs: that search still answers it.
    QVariantMap renamed = withText;
    renamed["title"] = QStringLiteral("Renamed");
    // Building the string from pointer and length copies the characters into a new buffer, so the
    // two texts can be matched only by content and not by address.
    renamed["musicXml"] = QString(xml.constData(), xml.size());
    {
        test::HeldWorkers held;
        EXPECT_FALSE(ScoreMetadata::textHolds(withText, QStringLiteral("rest")).has_value());
        EXPECT_FALSE(ScoreMetadata::textHolds(renamed, QStringLiteral("rest")).has_value());
    }
    ASSERT_TRUE(test::waitUntil([&] { return landed > int(std::size(queries)); }));
    EXPECT_EQ(ScoreMetadata::textHolds(renamed, QStringLiteral("rest")), std::optional<bool>(true));
    ScoreMetadata::forget("long-search");
}

// A deleted record's text is no longer held by the readers' caches.
TEST(ScoreMetadata, ForgettingARecordReleasesItsText) {
    QString xml = keyXml("<fifths>4</fifths>") + QStringLiteral("<creator>Deleted</creator>");
    // Makes this variable the sole owner of its buffer, so that isDetached later tells whether
    // anyone else still shares the text.
    xml.detach();
    {
        // The records live only inside this block. Once it ends, a remaining share of the text can
        // come only from the caches, which the key lookup and the search have both had a chance to
        // fill.
        const QVariantMap record = rec("gone", "Gone", {}, "");
        QVariantMap withText = record;
        withText["musicXml"] = xml;
        EXPECT_EQ(s(ScoreMetadata::keyOf(withText)), "E Major");
        EXPECT_TRUE(recordMatches(withText, QStringLiteral("deleted"), QStringLiteral("All"), {}));
    }
    EXPECT_FALSE(xml.isDetached()) << "the caches hold the text while the record lives";
    ScoreMetadata::forget(QStringLiteral("gone"));
    // Sole ownership again shows that forgetting the record let go of each share of the text,
    // whichever cache held it.
    EXPECT_TRUE(xml.isDetached());
    // An id without an entry is accepted, so a caller need not know whether the record was ever
    // read.
    ScoreMetadata::forget(QStringLiteral("never-seen"));
}

}  // namespace
}  // namespace md
