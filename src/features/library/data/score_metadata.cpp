#include "features/library/data/score_metadata.h"

#include <QCryptographicHash>
#include <QHash>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <pugixml.hpp>
#include <string_view>
#include <vector>

#include "core/display_text.h"
#include "core/log.h"

namespace md {
namespace {
struct Entry {
    std::optional<QString> key;
    std::optional<int> tempo;
    std::optional<int> measures;
    bool tempoIsDefault = true;  // the file gave the tempo reader nothing to read
};

QHash<QByteArray, Entry>& cache() {
    static QHash<QByteArray, Entry> c;
    return c;
}

// Counted from any thread: the import digests on its worker.
std::atomic<int> digests{0};

// A record's last text, kept so that the same shared text is known at once
// (while it is held here no other text can take its place in memory).
struct RecordEntry {
    QString text;
    Entry entry;
    std::optional<QString> searchText;  // the text lower-cased, once per text
    // A long text's answers to the searches made on a worker, by query.
    QHash<QString, bool> answers;
    // The worker searching this text, or 0. A copy of the same text listed
    // meanwhile keeps it; a new text starts the entry afresh.
    quint64 searching = 0;
};

QHash<QString, RecordEntry>& recordCache() {
    static QHash<QString, RecordEntry> c;
    return c;
}

int& parses() {
    static int n = 0;
    return n;
}

// The digests of the last texts asked about, by the identity of their
// storage: a large text is not hashed again for each reader. Each entry
// holds its text, so that storage cannot be reused by another while cached.
struct KnownText {
    QString text;
    QByteArray digest;
};
std::vector<KnownText>& knownTexts() {
    static std::vector<KnownText> known;
    return known;
}

QByteArray cachedDigestOf(const QString& text) {
    auto& known = knownTexts();
    for (const KnownText& k : known)
        if (k.text.constData() == text.constData() && k.text.size() == text.size()) return k.digest;
    QByteArray digest = ScoreMetadata::digestOf(text);
    if (known.size() >= 8) known.erase(known.begin());
    known.push_back({text, digest});
    return digest;
}

bool parse(const QString& text, pugi::xml_document& doc) {
    const QByteArray utf8 = text.toUtf8();
    return bool(doc.load_buffer(utf8.constData(), size_t(utf8.size()), pugi::parse_default,
                                pugi::encoding_utf8));
}

pugi::xml_node firstElement(const pugi::xml_node& root, std::string_view name) {
    return root.find_node([name](const pugi::xml_node& n) {
        return n.type() == pugi::node_element && std::string_view(n.name()) == name;
    });
}

QString elementText(const pugi::xml_node& n) {
    return QString::fromUtf8(n.child_value()).trimmed();
}

// A decimal number taken to the nearest whole number, halves away from zero.
std::optional<int> roundedNumber(const QString& text) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    const double r = std::round(v);
    if (r > double(std::numeric_limits<int>::max()) || r < double(std::numeric_limits<int>::min()))
        return std::nullopt;
    return int(r);
}

QString computeKey(const pugi::xml_document& doc) {
    const pugi::xml_node key = firstElement(doc, "key");
    if (!key) return QStringLiteral("C Major");
    const pugi::xml_node fifthsNode = key.child("fifths");
    bool ok = false;
    int fifths = fifthsNode ? elementText(fifthsNode).toInt(&ok) : 0;
    if (!ok) fifths = 0;
    const pugi::xml_node modeNode = key.child("mode");
    const QString mode = modeNode ? elementText(modeNode) : QStringLiteral("major");
    return ScoreMetadata::keyName(fifths, mode.toLower().contains(QStringLiteral("minor")));
}

// Nothing when the rule falls back to its default.
std::optional<int> computeTempo(const pugi::xml_document& doc) {
    if (const pugi::xml_node sound = firstElement(doc, "sound")) {
        const pugi::xml_attribute tempo = sound.attribute("tempo");
        if (!tempo) return std::nullopt;
        return roundedNumber(QString::fromUtf8(tempo.value()));
    }
    const pugi::xml_node metronome = firstElement(doc, "metronome");
    const pugi::xml_node perMinute = metronome ? metronome.child("per-minute") : pugi::xml_node();
    if (!perMinute) return std::nullopt;
    return roundedNumber(elementText(perMinute));
}

int computeMeasures(const pugi::xml_document& doc) {
    int count = 0;
    for (const pugi::xpath_node& p : doc.select_nodes("//part")) {
        const pugi::xml_node part = p.node();
        int measures = 0;
        pugi::xml_node first;
        for (const pugi::xml_node& m : part.children("measure")) {
            if (!first) first = m;
            ++measures;
        }
        if (measures == 0) continue;
        const pugi::xml_attribute printObject =
            first.child("attributes").child("staff-details").attribute("print-object");
        if (printObject && std::string_view(printObject.value()) == "no") continue;
        count += measures;
    }
    return count;
}

// What the readers give for a text, read from it here (any thread).
ScoreMetadata::Facts factsOfText(const QString& xml) {
    pugi::xml_document doc;
    if (parse(xml, doc)) return ScoreMetadata::read(doc);
    return {QStringLiteral("C Major"), 120, int(xml.count(QStringLiteral("<measure "))), true};
}

Entry& entryFor(const QString& xml) {
    Entry& e = cache()[cachedDigestOf(xml)];
    if (!e.key) {
        ++parses();
        const ScoreMetadata::Facts f = factsOfText(xml);
        e = Entry{f.key, f.tempo, f.measures, f.tempoIsDefault};
    }
    return e;
}

bool sameStorage(const QString& a, const QString& b) {
    return a.constData() == b.constData() && a.size() == b.size();
}

bool knownByIdentity(const QString& text) {
    for (const KnownText& k : knownTexts())
        if (sameStorage(k.text, text)) return cache().value(k.digest).key.has_value();
    return false;
}

// Long texts being read on a worker, and those whose read failed (left to
// the readers when asked). Each is held, so its storage stays its own.
std::vector<QString>& beingRead() {
    static std::vector<QString> texts;
    return texts;
}
std::vector<QString>& notReadAhead() {
    static std::vector<QString> texts;
    return texts;
}
// Whether a reader is starting a worker. One done before it was awaited
// lands inside that reader's caller (a listing asking about a card), and
// the listing rebuilt on the change must not be rebuilt inside itself.
bool& starting() {
    static bool b = false;
    return b;
}
void fireFromReader(Task<> task) {
    starting() = true;
    fireAndForget(std::move(task), "Library");
    starting() = false;
}
void announce(NotifierBase& notifier) {
    if (!starting()) {
        Q_EMIT notifier.changed();
        return;
    }
    QMetaObject::invokeMethod(
        &notifier, [&notifier] { Q_EMIT notifier.changed(); }, Qt::QueuedConnection);
}

bool listed(const std::vector<QString>& texts, const QString& text) {
    return std::any_of(texts.begin(), texts.end(),
                       [&](const QString& t) { return sameStorage(t, text); });
}
}  // namespace

ScoreMetadata::Facts ScoreMetadata::read(const pugi::xml_document& doc) {
    const std::optional<int> tempo = computeTempo(doc);
    return Facts{computeKey(doc), tempo.value_or(120), computeMeasures(doc), !tempo};
}

QByteArray ScoreMetadata::digestOf(const QString& text) {
    ++digests;
    return QCryptographicHash::hash(
        QByteArrayView(reinterpret_cast<const char*>(text.constData()), text.size() * 2),
        QCryptographicHash::Sha256);
}

void ScoreMetadata::remember(const QString& musicXml, const QByteArray& digest, const Facts& f) {
    cache()[digest] = Entry{f.key, f.tempo, f.measures, f.tempoIsDefault};
    auto& known = knownTexts();
    if (known.size() >= 8) known.erase(known.begin());
    known.push_back({musicXml, digest});
}

Task<> ScoreMetadata::readLongTextsAhead(QStringList texts) {
    QStringList wanted;
    for (const QString& t : texts)
        if (t.size() >= kReadAheadFrom && !knownByIdentity(t) && !listed(beingRead(), t) &&
            !listed(notReadAhead(), t))
            wanted << t;
    if (wanted.isEmpty()) co_return;
    for (const QString& t : wanted) beingRead().push_back(t);
    const auto done = [&wanted] {
        std::erase_if(beingRead(), [&](const QString& t) {
            return std::any_of(wanted.begin(), wanted.end(),
                               [&](const QString& w) { return sameStorage(w, t); });
        });
    };
    struct Read {
        QString text;
        QByteArray digest;
        Facts facts;
    };
    std::vector<Read> read;
    try {
        auto reading = inBackground([wanted] {
            std::vector<Read> read;
            for (const QString& t : wanted) read.push_back({t, digestOf(t), factsOfText(t)});
            return read;
        });
        read = co_await std::move(reading);
    } catch (...) {
        done();
        for (const QString& t : wanted) notReadAhead().push_back(t);
        announce(factsRead());
        throw;
    }
    done();
    for (const Read& r : read) {
        remember(r.text, r.digest, r.facts);
        // The records listing this text keep its facts, however many other
        // texts are asked about before they are shown.
        for (RecordEntry& e : recordCache())
            if (sameStorage(e.text, r.text) && !e.entry.key)
                e.entry = Entry{r.facts.key, r.facts.tempo, r.facts.measures, r.facts.tempoIsDefault};
    }
    announce(factsRead());
}

NotifierBase& ScoreMetadata::factsRead() {
    // Never destroyed: screens may still be connected as the program ends.
    static auto* notifier = new NotifierBase;
    return *notifier;
}

int ScoreMetadata::parseCount() {
    return parses();
}

QString ScoreMetadata::displayTitle(const QVariantMap& record) {
    const QVariant title = record.value(QStringLiteral("title"));
    if (title.typeId() == QMetaType::QString) {
        const QString shown = displayText(title.toString());
        if (!shown.isEmpty()) return shown;
    }
    return QStringLiteral("Score ") + record.value(QStringLiteral("hash")).toString().left(8).toUpper();
}

QString ScoreMetadata::keyName(int fifths, bool minor) {
    static const char* const major[] = {"C♭ Major", "G♭ Major", "D♭ Major", "A♭ Major", "E♭ Major",
                                        "B♭ Major", "F Major",  "C Major",  "G Major",  "D Major",
                                        "A Major",  "E Major",  "B Major",  "F♯ Major", "C♯ Major"};
    static const char* const minorNames[] = {
        "A♭ Minor", "E♭ Minor", "B♭ Minor", "F Minor",  "C Minor",  "G Minor",  "D Minor", "A Minor",
        "E Minor",  "B Minor",  "F♯ Minor", "C♯ Minor", "G♯ Minor", "D♯ Minor", "A♯ Minor"};
    if (fifths < -7 || fifths > 7) return QStringLiteral("C Major");
    return QString::fromUtf8(minor ? minorNames[fifths + 7] : major[fifths + 7]);
}

QString ScoreMetadata::parseKey(const QString& musicXml) {
    if (musicXml.isEmpty()) return QStringLiteral("C Major");
    return *entryFor(musicXml).key;
}

int ScoreMetadata::parseTempo(const QString& musicXml) {
    if (musicXml.isEmpty()) return 120;
    return *entryFor(musicXml).tempo;
}

int ScoreMetadata::measureCount(const QString& musicXml) {
    if (musicXml.isEmpty()) return 0;
    return *entryFor(musicXml).measures;
}

int ScoreMetadata::cachedTextCount() { return int(cache().size()); }

int ScoreMetadata::textDigestCount() { return digests.load(); }

namespace {
// The cache entry of a record with an id, brought up to its current text, or
// null; xml receives the text.
RecordEntry* currentRecord(const QVariantMap& record, QString& xml) {
    xml = record.value(QStringLiteral("musicXml")).toString();
    const QString id = record.value(QStringLiteral("id")).toString();
    if (id.isEmpty()) return nullptr;
    RecordEntry& r = recordCache()[id];
    if (r.text.constData() != xml.constData() || r.text.size() != xml.size()) {
        // Another copy of the same text (the record was listed anew after a
        // rename) keeps what was read; a new text starts afresh.
        if (r.text != xml) r = RecordEntry{};
        r.text = xml;
    }
    return &r;
}

// The facts of a record with an id, or null; xml receives its text.
Entry* recordEntry(const QVariantMap& record, QString& xml) {
    RecordEntry* r = currentRecord(record, xml);
    if (!r) return nullptr;
    if (!r->entry.key) {
        r->entry = xml.isEmpty() ? Entry{QStringLiteral("C Major"), 120, 0, true} : entryFor(xml);
    }
    return &r->entry;
}
}  // namespace

bool ScoreMetadata::factsReady(const QVariantMap& record) {
    QString xml;
    const RecordEntry* r = currentRecord(record, xml);
    if (xml.size() < kReadAheadFrom || (r && r->entry.key) || knownByIdentity(xml) ||
        listed(notReadAhead(), xml))
        return true;
    if (!listed(beingRead(), xml)) fireFromReader(readLongTextsAhead({xml}));
    return false;
}

namespace {
// The answer to one search of a long text, and the text lower-cased for the
// next ones.
struct SearchAnswer {
    QString lowered;
    bool holds = false;
};

Task<> searchOnWorker(QString id, quint64 token, QString text, QString lowered, QString query) {
    SearchAnswer answer;
    bool failed = false;
    try {
        auto searching = inBackground([text, lowered, query] {
            SearchAnswer a{lowered.isNull() ? text.toLower() : lowered, false};
            a.holds = a.lowered.contains(query);
            return a;
        });
        answer = co_await std::move(searching);
    } catch (const std::exception& e) {
        Logger(QStringLiteral("Library"))
            .warn(QStringLiteral("a long score's text could not be searched: ") +
                  QString::fromUtf8(e.what()));
        failed = true;
    }
    auto it = recordCache().find(id);
    // A record deleted or given a new text meanwhile is asked again.
    if (it != recordCache().end() && it->searching == token) {
        it->searching = 0;
        if (!failed && !it->searchText) it->searchText = std::move(answer.lowered);
        // A text that could not be searched is not listed for the query,
        // rather than searched again at each listing.
        if (it->answers.size() >= 64) it->answers.clear();
        it->answers.insert(query, !failed && answer.holds);
    }
    announce(ScoreMetadata::searchRead());
}
}  // namespace

std::optional<bool> ScoreMetadata::textHolds(const QVariantMap& record, const QString& lowerQuery) {
    QString xml;
    RecordEntry* r = currentRecord(record, xml);
    if (!r || xml.size() < kReadAheadFrom) return searchTextOf(record).contains(lowerQuery);
    if (const auto it = r->answers.constFind(lowerQuery); it != r->answers.cend()) return *it;
    // One search at a time per text: the listing it lands in asks again
    // with the query typed by then.
    if (!r->searching) {
        static quint64 searches = 0;
        r->searching = ++searches;
        fireFromReader(searchOnWorker(record.value(QStringLiteral("id")).toString(), r->searching, xml,
                                      r->searchText.value_or(QString()), lowerQuery));
    }
    return std::nullopt;
}

NotifierBase& ScoreMetadata::searchRead() {
    // Never destroyed: screens may still be connected as the program ends.
    static auto* notifier = new NotifierBase;
    return *notifier;
}

QString ScoreMetadata::searchTextOf(const QVariantMap& record) {
    QString xml;
    RecordEntry* r = currentRecord(record, xml);
    if (!r) return xml.toLower();
    if (!r->searchText) r->searchText = xml.toLower();
    return *r->searchText;
}

void ScoreMetadata::forget(const QString& recordId) {
    auto it = recordCache().find(recordId);
    if (it == recordCache().end()) return;
    const QString text = std::move(it->text);
    recordCache().erase(it);
    auto& known = knownTexts();
    std::erase_if(known, [&](const KnownText& k) {
        return k.text.constData() == text.constData() && k.text.size() == text.size();
    });
}

QString ScoreMetadata::keyOf(const QVariantMap& record) {
    QString xml;
    Entry* e = recordEntry(record, xml);
    return e ? *e->key : parseKey(xml);
}

int ScoreMetadata::tempoOf(const QVariantMap& record) {
    QString xml;
    Entry* e = recordEntry(record, xml);
    return e ? *e->tempo : parseTempo(xml);
}

QString ScoreMetadata::tempoTextOf(const QVariantMap& record) {
    QString xml;
    const Entry* e = recordEntry(record, xml);
    const Entry& facts = e ? *e : (xml.isEmpty() ? Entry{{}, 120, 0, true} : entryFor(xml));
    const QString text = QString::number(*facts.tempo) + QStringLiteral(" BPM");
    return facts.tempoIsDefault ? text + QStringLiteral(" (default)") : text;
}

int ScoreMetadata::measuresOf(const QVariantMap& record) {
    QString xml;
    Entry* e = recordEntry(record, xml);
    return e ? *e->measures : measureCount(xml);
}

}  // namespace md
