// The "scans" box: saving, listing, updating and deleting score records,
// with the audio assets and the audio-import folder a score leaves behind.
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include "core/errors.h"
#include "hive/hive_service.h"
#include "hive/hive_service_impl.h"
#include "hive/path_component.h"

namespace md {

using hive_internal::allText;
using hive_internal::field;
using hive_internal::keyText;
using hive_internal::logLine;
using hive_internal::newUuid;
using hive_internal::textKey;

namespace {
std::optional<QString> textField(const BoxValue& record, const char* name) {
    const BoxValue* v = field(record, name);
    if (!v || !v->isText()) return std::nullopt;
    return toQString(*v);
}

// How a listed record gets its MusicXML: converted from the entry, taken
// from the text just stored (`known`), or left out.
struct ListedText {
    // When false, the listing has no "musicXml" key at all and `known` is not looked at.
    bool included = true;
    // Borrowed for the length of the listedRecord call; null means the text is converted from the
    // entry.
    const QString* known = nullptr;
};

// The listed form of one "scans" entry.
QVariantMap listedRecord(const QString& key, const BoxValue& v, ListedText text = {}) {
    // Each listing that is returned has id, hash, title, savedAt and tags; musicXml depends on
    // `text`, and thumbnail on the record having one. A malformed record throws instead of being
    // listed in part.
    QVariantMap out;
    out.insert(QStringLiteral("id"), key);
    if (v.isText()) {  // a legacy bare MusicXML entry
        out.insert(QStringLiteral("hash"), key);
        if (text.included)
            out.insert(QStringLiteral("musicXml"), text.known ? *text.known : toQString(v));
        out.insert(QStringLiteral("title"), QString());
        // Zero sorts these entries behind records with a real time, as listScans puts the newest
        // first.
        out.insert(QStringLiteral("savedAt"), qint64(0));
        out.insert(QStringLiteral("tags"), QStringList());
        return out;
    }
    if (!v.isMap())
        throw HiveTypeError(
            QStringLiteral("The score \"%1\" is stored as a %2, not a score record.")
                .arg(key, typeName(v.type())));
    const BoxValue* xml = field(v, "musicXml");
    // Checked even when the text is left out, so summaries refuse the same records as the full
    // listing.
    if (!xml || !xml->isText())
        throw HiveTypeError(QStringLiteral("The score \"%1\" has no MusicXML text.").arg(key));
    const BoxValue* hash = field(v, "imageHash");
    out.insert(QStringLiteral("hash"), hash ? toVariant(*hash) : QVariant(key));
    if (text.included)
        out.insert(QStringLiteral("musicXml"), text.known ? *text.known : toQString(*xml));
    const BoxValue* title = field(v, "title");
    out.insert(QStringLiteral("title"), title ? toVariant(*title) : QVariant(QString()));
    if (const BoxValue* thumb = field(v, "thumbnail"))
        out.insert(QStringLiteral("thumbnail"), toVariant(*thumb));
    const BoxValue* savedAt = field(v, "savedAt");
    if (savedAt && !savedAt->isInteger())
        throw HiveTypeError(QStringLiteral("The score \"%1\" has a \"savedAt\" of type %2.")
                                .arg(key, typeName(savedAt->type())));
    out.insert(QStringLiteral("savedAt"), savedAt ? savedAt->asInteger() : qint64(0));
    const BoxValue* tags = field(v, "tags");
    // Sets of text are refused by name, although toVariant could convert them. Missing tags are
    // fine and list as empty.
    if (tags && !(tags->isListLike() && allText(*tags) && tags->type() != BoxValue::Type::textSet &&
                  tags->type() != BoxValue::Type::set))
        throw HiveTypeError(
            QStringLiteral("The score \"%1\" has \"tags\" that are not a list of text.").arg(key));
    out.insert(QStringLiteral("tags"), tags ? toVariant(*tags).toStringList() : QStringList());
    return out;
}
}  // namespace

namespace {
// Empties the optional on every way out of the scope, also when the put throws. A `putting` left
// behind would make onScanChanged list a later change of that key with the old text.
template <class T>
struct ResetOnExit {
    std::optional<T>& value;
    ~ResetOnExit() { value.reset(); }
};

// The bytes of a record's MusicXML, read without converting it.
size_t textBytes(const BoxValue& record) {
    // Counts UTF-8 bytes. Anything without a text gives 0, which keeps putScan on its direct path.
    if (record.isText()) return record.asString().size();
    const BoxValue* xml = record.isMap() ? field(record, "musicXml") : nullptr;
    return xml && xml->isText() ? xml->asString().size() : 0;
}
}  // namespace

// Writes of one record go in the order they were asked: one whose frame is
// made on a worker holds back those asked after it, which then start from
// what it wrote.
class HiveService::ScanTurn {
public:
    // The ticket is drawn here, so writes are ordered by when their turns were made, not by when
    // they wake up. With serving at 4 and next at 6, tickets 4 and 5 are out and 4 may write.
    ScanTurn(Impl& d, const QString& key) : d_(d), key_(key.toUtf8().toStdString()) {
        ticket_ = d_.scanTurns[key_].next++;
    }
    // Passes the turn on. Once serving reaches next no ticket is out and the key's counters are
    // dropped, so the map holds only keys with writes under way. `t` dangles after the erase.
    ~ScanTurn() {
        Impl::Turns& t = d_.scanTurns[key_];
        if (++t.serving == t.next) d_.scanTurns.erase(key_);
    }
    // A copy would count the same ticket as finished twice.
    ScanTurn(const ScanTurn&) = delete;
    ScanTurn& operator=(const ScanTurn&) = delete;
    bool isMine() const { return d_.scanTurns[key_].serving == ticket_; }

private:
    // Must outlive the turn, because the destructor still changes scanTurns.
    Impl& d_;
    std::string key_;
    quint64 ticket_ = 0;
};

// Draws the ticket before the first wait, then polls until it is served. The caller owns the turn
// and so decides when the next write may start. Await this before reading the record that is to be
// changed.
Task<std::unique_ptr<HiveService::ScanTurn>> HiveService::turnToWrite(QString key) {
    auto turn = std::make_unique<ScanTurn>(*d, key);
    while (!turn->isMine()) {
        auto waiting = delay(1);
        co_await std::move(waiting);
    }
    co_return turn;
}

// Expects the caller to hold the key's turn. `text` is the record's MusicXML if the caller has it
// at hand; without it the cached listing is dropped and the next full listing converts the text
// again.
Task<> HiveService::putScan(QString key, BoxValue record, std::optional<QString> text,
                            std::unique_ptr<ScanTurn> turn) {
    std::optional<Box::EncodedPut> encoded;
    if (textBytes(record) >= size_t(kScanEncodedOnAWorkerFrom)) {
        // Key and record move into the closure, so the worker shares nothing with the service
        // while it encodes.
        auto encoding = inBackground([k = textKey(key), r = std::move(record)]() mutable {
            return Box::encodePut(std::move(k), std::move(r));
        });
        encoded = co_await std::move(encoding);
    } else {
        encoded = Box::encodePut(textKey(key), std::move(record));
    }
    // Asked for after the await, since other code may have run meanwhile and a reference taken
    // earlier might no longer hold.
    Box& scans = d->writer(d->scans);
    if (text) d->putting = Impl::Putting{key.toUtf8().toStdString(), *text};
    // `putting` is set for the put alone, not across the commit's await, so a change announced
    // later cannot pick up this text. The lambda ends the guard's scope while still handing out
    // the commit.
    BoxCommit commit = [&] {
        const ResetOnExit done{d->putting};
        return scans.put(std::move(*encoded));
    }();
    // The next write may start once this one is in the box.
    turn.reset();
    co_await commit;
}

Task<QString> HiveService::saveScan(QString originId, QString musicXml, QString title,
                                    QStringList tags) {
    // The result is unused: a box that cannot be written shows up here, before a long text is
    // encoded for nothing.
    d->writer(d->scans);
    const QString key = newUuid();
    // Captures copies, because it may run on a worker. Short texts go through the same lambda
    // directly, so both paths build the same record.
    const auto build = [key, musicXml, title, originId, tags] {
        BoxValue record = BoxValue::map();
        record.set("musicXml", textValue(musicXml));
        record.set("title", textValue(title));
        record.set("imageHash", textValue(originId));
        record.set("savedAt", BoxValue::integer(QDateTime::currentMSecsSinceEpoch()));
        std::vector<std::string> tagTexts;
        for (const auto& t : tags) tagTexts.push_back(t.toUtf8().toStdString());
        record.set("tags", BoxValue::textList(tagTexts));
        return Box::encodePut(textKey(key), std::move(record));
    };
    // A new key: no other write can come between the encoding and the put.
    std::optional<Box::EncodedPut> encoded;
    // This counts UTF-16 units, where putScan counts UTF-8 bytes. "ä" is one unit but two bytes,
    // so a text just under the limit here can be over it on a later update.
    if (musicXml.size() >= kScanEncodedOnAWorkerFrom) {
        auto encoding = inBackground(build);
        encoded = co_await std::move(encoding);
    } else {
        encoded = build();
    }
    Box& scans = d->writer(d->scans);
    d->putting = Impl::Putting{key.toUtf8().toStdString(), musicXml};
    BoxCommit commit = [&] {
        const ResetOnExit done{d->putting};
        return scans.put(std::move(*encoded));
    }();
    co_await commit;
    co_return key;
}

// Looks only in the listing cache and decodes nothing; nullopt merely means that the text is not
// at hand.
std::optional<QString> HiveService::listedText(const QString& key) const {
    const auto it = d->listed.find(key.toUtf8().toStdString());
    if (it == d->listed.end() || !it->second.contains(QStringLiteral("musicXml")))
        return std::nullopt;
    return it->second.value(QStringLiteral("musicXml")).toString();
}

// Keeps the cache from outliving the value it was made from: a change without a known text drops
// the entry, and the next full listing builds it again.
void HiveService::onScanChanged(const std::string& key) {
    // A record put with a known text is listed with it at once: the listings
    // its announcement brings about do not convert the text again.
    if (d->putting && d->putting->key == key) {
        rememberListed(QString::fromStdString(key), d->putting->text);
        return;
    }
    d->listed.erase(key);
}

// Title, tags and date are read back from the box; only the text comes from the argument, which
// must be the stored one, as it is not compared.
void HiveService::rememberListed(const QString& key, const QString& musicXml) const {
    const BoxValue* stored = d->scans ? d->scans->get(textKey(key)) : nullptr;
    if (!stored) return;
    // Replaces an older listing of the key, where emplace would keep the outdated one.
    d->listed.insert_or_assign(key.toUtf8().toStdString(),
                               listedRecord(key, *stored, {true, &musicXml}));
}

// Spares the first listing the decoding of long records. It notes where their bytes lie, decodes
// and lists them on a worker, then hands back the results whose slots still accept them. What
// fails on the way is left for listScans.
Task<> HiveService::listLongScansAhead(const Box& scans) {
    struct Ahead {
        std::string key;
        // Points into the box's mapped bytes. A failed decode sets it to null, which keeps the
        // entry from being adopted.
        const uint8_t* raw = nullptr;
        uint32_t size = 0;
        BoxValue value;
        std::optional<QVariantMap> listed;
    };
    std::vector<Ahead> long_;
    // Integer keys are passed over because the listing cache is keyed by text only.
    for (const auto& [key, slot] : scans.entries())
        if (!key.isInt && slot.rawSize() >= uint32_t(kScanEncodedOnAWorkerFrom))
            long_.push_back({key.text, slot.raw(), slot.rawSize(), {}, {}});
    if (long_.empty()) co_return;
    // The box is in use meanwhile: what the worker reads stays mapped (it
    // holds the mappings), and a record written or read since is left as is.
    const std::weak_ptr<const int> open = d->opened;
    std::vector<Ahead> decoded;
    try {
        auto decoding =
            inBackground([items = std::move(long_), mapped = scans.mappings()]() mutable {
                for (Ahead& a : items) {
                    // A separate copy, so that a.raw still marks the start of the record when it
                    // goes to adopt.
                    const uint8_t* p = a.raw;
                    if (!decodeValue(p, a.raw + a.size, a.value)) {
                        a.raw = nullptr;  // left for the listing, which says what it found
                        continue;
                    }
                    // A record that decodes but cannot be listed keeps its decoded value and is
                    // adopted without a listing.
                    try {
                        a.listed = listedRecord(QString::fromStdString(a.key), a.value);
                    } catch (const HiveTypeError&) {
                        // Not a score record: the listing says so when it comes to it.
                    }
                }
                // `items` is a capture, not a local, so a plain return would copy the decoded
                // values.
                return std::move(items);
            });
        decoded = co_await std::move(decoding);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("long records left for the first listing: ") + errorText(e));
        co_return;
    }
    // Closed meanwhile, or this service is gone: the box went with the store.
    if (open.expired()) co_return;
    for (Ahead& a : decoded) {
        // Looked up afresh, as the entry may have been removed while the worker ran.
        const auto it = scans.entries().find(BoxKey::ofText(a.key));
        if (!a.raw || it == scans.entries().end()) continue;
        // The listing is cached only if the slot took the value. try_emplace keeps a listing made
        // in the meantime.
        if (it->second.adopt(a.raw, std::move(a.value)) && a.listed)
            d->listed.try_emplace(a.key, std::move(*a.listed));
    }
}

QList<QVariantMap> HiveService::getAllScans() const {
    return listScans(true);
}

QList<QVariantMap> HiveService::getScanSummaries() const {
    return listScans(false);
}

// Only listings with text are cached. A summary reuses a cached one and strips its text, but does
// not cache its own, which would lack the text. A malformed record's exception ends the whole
// listing.
QList<QVariantMap> HiveService::listScans(bool withText) const {
    QList<QVariantMap> out;
    const Box* scans = d->reader(d->scans);
    if (!scans) return out;
    out.reserve(qsizetype(scans->size()));
    for (const auto& [key, slot] : scans->entries()) {
        const BoxValue& value = slot.value();
        // Not cached: the integer key 7 and the text key "7" would share one cache entry.
        if (key.isInt) {
            out.append(listedRecord(keyText(key), value, {withText}));
            continue;
        }
        auto it = d->listed.find(key.text);
        if (it != d->listed.end()) {
            out.append(it->second);
            // Removes the text from the copy in `out`; the cached map keeps it.
            if (!withText) out.back().remove(QStringLiteral("musicXml"));
        } else if (withText) {
            out.append(
                d->listed.emplace(key.text, listedRecord(keyText(key), value)).first->second);
        } else {
            out.append(listedRecord(keyText(key), value, {false}));
        }
    }
    // The sort is stable, so records with the same time, such as those at 0, stay in box order.
    std::stable_sort(out.begin(), out.end(), [](const QVariantMap& a, const QVariantMap& b) {
        return a.value(QStringLiteral("savedAt")).toLongLong() >
               b.value(QStringLiteral("savedAt")).toLongLong();
    });
    return out;
}

// A bare text entry matches by its key, a record by its imageHash and not by its key. The first
// match ends the search, even if that record has no text to return.
std::optional<QString> HiveService::getCachedScan(const QString& id) const {
    const Box* scans = d->reader(d->scans);
    if (!scans) return std::nullopt;
    const std::string wanted = id.toUtf8().toStdString();
    for (const auto& [key, slot] : scans->entries()) {
        const BoxValue& value = slot.value();
        if (value.isText()) {
            if (!key.isInt && key.text == wanted) return toQString(value);
            continue;
        }
        if (!value.isMap()) continue;
        const BoxValue* hash = field(value, "imageHash");
        if (hash && hash->isText() && hash->asString() == wanted)
            return textField(value, "musicXml");
    }
    return std::nullopt;
}

// Skips the checks of listedRecord, so even a malformed entry comes back, converted as it is.
QVariant HiveService::rawScan(const QString& key) const {
    const Box* scans = d->reader(d->scans);
    const BoxValue* v = scans ? scans->get(textKey(key)) : nullptr;
    return v ? toVariant(*v) : QVariant();
}

Task<> HiveService::updateScan(QString key, QString musicXml, QString title) {
    // The turn comes before the read. An earlier write of this key may still be encoding, and a
    // record read now would lose its changes.
    auto waiting = turnToWrite(key);
    std::unique_ptr<ScanTurn> turn = co_await std::move(waiting);
    Box& scans = d->writer(d->scans);
    const BoxValue* current = scans.get(textKey(key));
    BoxValue record = BoxValue::map();
    // An existing record keeps its tags, thumbnail and savedAt. A missing or bare text entry
    // starts a new record with the key as imageHash, so getCachedScan still finds it by that id.
    if (current && current->isMap())
        record = *current;
    else
        record.set("imageHash", textValue(key));
    record.set("musicXml", textValue(musicXml));
    // An empty title means "leave it as it is"; clearing one takes updateScanTitle.
    if (!title.isEmpty()) record.set("title", textValue(title));
    auto putting = putScan(key, std::move(record), musicXml, std::move(turn));
    co_await std::move(putting);
}

namespace {
// The record to update for updateScanTitle and updateScanThumbnail.
BoxValue recordToUpdate(const Box& scans, const QString& key, bool forThumbnail) {
    const BoxValue* current = scans.get(textKey(key));
    if (!current) throw HiveError(QStringLiteral("This score is no longer in the library."));
    if (current->isMap()) return *current;
    if (!current->isText())
        throw HiveTypeError(
            QStringLiteral("The score \"%1\" is stored as a %2, not a score record.")
                .arg(key, typeName(current->type())));
    // A bare text entry becomes a record on its first update, its stored text copied without a
    // detour through QString. Only the thumbnail update needs a title here, since the title update
    // sets its own.
    BoxValue record = BoxValue::map();
    record.set("musicXml", *current);
    if (forThumbnail) record.set("title", BoxValue::text({}));
    return record;
}
}  // namespace

Task<> HiveService::updateScanTitle(QString key, QString title) {
    auto waiting = turnToWrite(key);
    std::unique_ptr<ScanTurn> turn = co_await std::move(waiting);
    Box& scans = d->writer(d->scans);
    // Throws if the score is gone, so a title change queued behind a deleteScan cannot bring the
    // score back, as updateScan would.
    BoxValue record = recordToUpdate(scans, key, false);
    record.set("title", textValue(title));
    // The text stays as it was: listed again, it is not converted again.
    auto putting = putScan(key, std::move(record), listedText(key), std::move(turn));
    co_await std::move(putting);
}

Task<> HiveService::updateScanThumbnail(QString key, QString base64Image) {
    auto waiting = turnToWrite(key);
    std::unique_ptr<ScanTurn> turn = co_await std::move(waiting);
    Box& scans = d->writer(d->scans);
    BoxValue record = recordToUpdate(scans, key, true);
    record.set("thumbnail", textValue(base64Image));
    // The text stays as it was: listed again, it is not converted again.
    auto putting = putScan(key, std::move(record), listedText(key), std::move(turn));
    co_await std::move(putting);
}

std::optional<QString> HiveService::getScanThumbnail(const QString& key) const {
    const Box* scans = d->reader(d->scans);
    const BoxValue* v = scans ? scans->get(textKey(key)) : nullptr;
    if (!v || !v->isMap()) return std::nullopt;
    return textField(*v, "thumbnail");
}

// An empty result means the id was refused and must be checked for: deleteScan removes this folder
// with its contents, and QDir reads an empty path as the current directory.
QString HiveService::audioImportFolder(const QString& scoreId) const {
    if (!isPlainPathComponent(scoreId)) return {};
    return QDir(documentsDirectory()).absoluteFilePath(QStringLiteral("audio_imports/") + scoreId);
}

Task<> HiveService::deleteScan(QString key) {
    {
        // Deleting waits its turn like a write; otherwise an update still encoding could put the
        // record back after the removal.
        auto waiting = turnToWrite(key);
        std::unique_ptr<ScanTurn> turn = co_await std::move(waiting);
        auto commit = d->writer(d->scans).remove(textKey(key));
        turn.reset();
        co_await commit;
    }
    {
        auto task = deleteAudioAssets(key);
        co_await std::move(task);
    }
    const QString folder = audioImportFolder(key);
    if (folder.isEmpty()) {
        logLine(QStringLiteral("deleteScan: \"%1\" is not a plain folder name; its audio-import "
                               "folder is left alone")
                    .arg(key));
        co_return;
    }
    const QFileInfo info(folder);
    // Tested before exists(), which follows links and is false for a broken one. Failures from
    // here on are only logged, as the record itself is already gone.
    if (info.isSymLink()) {
        // Remove the link only, never what it points at.
        if (!QFile::remove(folder))
            logLine(QStringLiteral("deleteScan: could not remove ") + folder);
    } else if (info.exists() && !QDir(folder).removeRecursively()) {
        logLine(QStringLiteral("deleteScan: could not remove all of ") + folder);
    }
}

Task<> HiveService::deleteAudioAssets(QString key) {
    auto commit = d->writer(d->audioAssets).remove(textKey(key));
    co_await commit;
}

// The object belongs to the service, so the pointer must not be deleted or used after the service
// is gone.
ScansListenable* HiveService::scansListenable() {
    return &d->listenable;
}

}  // namespace md
