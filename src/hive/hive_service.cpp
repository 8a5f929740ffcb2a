// Opening and closing the local store's boxes, and what the last opening
// found damaged.
#include <QStandardPaths>

#include "hive/hive_service.h"
#include "hive/hive_service_impl.h"

namespace md {

using hive_internal::logLine;

namespace {
const QString kScans = QStringLiteral("scans");
const QString kPrefs = QStringLiteral("prefs");
const QString kAudioAssets = QStringLiteral("audio_assets");
const QString kCatalogCache = QStringLiteral("catalog_cache");
}  // namespace

HiveService& HiveService::instance() {
    static HiveService h;
    return h;
}

HiveService::HiveService() : d(std::make_unique<Impl>()) {}
HiveService::~HiveService() {
    close();
}

Task<> HiveService::init(QString directory) {
    if (isOpen()) co_return;
    if (directory.isEmpty())
        directory = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    d->directory = directory;
    d->store = std::make_unique<BoxStore>(directory);
    // Collected here and handed to the members only when all four are open: isOpen() looks at
    // scans alone, so setting it earlier would report an open store whose other boxes are still
    // null.
    Box* opened[4] = {};
    const QString names[4] = {kScans, kPrefs, kAudioAssets, kCatalogCache};
    try {
        for (int i = 0; i < 4; ++i) {
            auto task = d->store->openBox(names[i]);
            opened[i] = co_await std::move(task);
        }
    } catch (const std::exception& e) {
        logLine(QStringLiteral("could not open the local store in %1: %2")
                    .arg(directory, errorText(e)));
        // Ends the store together with what was opened before the failure. The box members were
        // not set yet, so isOpen() stays false and init can be tried again.
        d->store.reset();
        throw;
    }
    // Decoded while the start-up goes on; the window waits in
    // whenLongScansListed.
    d->opened = std::make_shared<const int>(0);
    d->listingAhead.emplace(listLongScansAhead(*opened[0]));
    d->scans = opened[0];
    d->prefs = opened[1];
    d->audioAssets = opened[2];
    d->catalogCache = opened[3];
    d->setAside.clear();
    d->keptBesideDamage = d->lostToDamage = 0;
    // Undamaged boxes stay out of both counts: with 10 records kept and 2 lost in scans, and 5 in
    // an undamaged prefs, the totals are 10 and 2.
    for (Box* b : opened) {
        if (b->setAsidePath().isEmpty()) continue;
        d->setAside << b->setAsidePath();
        d->keptBesideDamage += int(b->size());
        d->lostToDamage += b->lostRecords();
    }
    // The listing is updated before the signal, so a slot that lists the scans at once does not
    // get the old entry. A change under an integer key skips that step but is still signalled.
    d->scans->addListener([this](const BoxKey& key) {
        if (!key.isInt) onScanChanged(key.text);
        Q_EMIT d->listenable.changed();
    });
}

bool HiveService::isOpen() const {
    return d->scans != nullptr;
}

QString HiveService::documentsDirectory() const {
    if (!d->directory.isEmpty()) return d->directory;
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

// Without a store this returns at once, so the destructor may follow an explicit close. The
// directory and the damage report stay readable until the next init.
void HiveService::close() {
    if (!d->store) return;
    d->store->closeAll();
    d->opened.reset();
    d->store.reset();
    d->listingAhead.reset();  // lands on nothing (its open has ended)
    d->scans = d->prefs = d->audioAssets = d->catalogCache = nullptr;
    d->listed.clear();
}

Task<> HiveService::whenLongScansListed() {
    if (!d->listingAhead) co_return;
    // Moved into this frame before waiting, so a close() meanwhile resets an empty member and not
    // the task being awaited.
    Task<> listing = std::move(*d->listingAhead);
    d->listingAhead.reset();
    co_await std::move(listing);
}

Task<> HiveService::whenIdle() {
    for (Box* b : {d->scans, d->prefs, d->audioAssets, d->catalogCache}) {
        if (!b) continue;
        auto idle = b->whenIdle();
        co_await idle;
    }
}

QStringList HiveService::setAsideFiles() const {
    return d->setAside;
}

int HiveService::keptBesideDamage() const {
    return d->keptBesideDamage;
}
int HiveService::lostToDamage() const {
    return d->lostToDamage;
}

Box* HiveService::box(const QString& name) const {
    return d->store ? d->store->box(name) : nullptr;
}

}  // namespace md
