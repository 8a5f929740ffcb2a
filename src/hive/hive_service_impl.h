// What the pieces of HiveService share: its open boxes and caches, and the
// small conversions between the boxes' values and Qt's.
#pragma once
#include <QString>
#include <QStringList>
#include <QUuid>
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "core/log.h"
#include "hive/box.h"
#include "hive/box_store.h"
#include "hive/box_variant.h"
#include "hive/hive_service.h"

namespace md {
namespace hive_internal {

inline void logLine(const QString& message) {
    log::write(QStringLiteral("Hive"), message);
}

inline BoxKey textKey(const QString& key) {
    return BoxKey::ofText(key.toUtf8().toStdString());
}
inline QString keyText(const BoxKey& key) {
    return key.isInt ? QString::number(key.intKey)
                     : QString::fromUtf8(key.text.data(), qsizetype(key.text.size()));
}

inline QString newUuid() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

inline const BoxValue* field(const BoxValue& record, const char* name) {
    const BoxValue* v = record.find(name);
    return v && !v->isNull() ? v : nullptr;
}

inline bool allText(const BoxValue& list) {
    return std::all_of(list.asList().begin(), list.asList().end(),
                       [](const BoxValue& i) { return i.isText(); });
}

}  // namespace hive_internal

struct HiveService::Impl {
    std::unique_ptr<BoxStore> store;
    Box* scans = nullptr;
    Box* prefs = nullptr;
    Box* audioAssets = nullptr;
    Box* catalogCache = nullptr;
    QString directory;
    QStringList setAside;  // damaged data kept aside by the last init
    int keptBesideDamage = 0, lostToDamage = 0;
    ScansListenable listenable;
    // Listed records by key, dropped when their entry changes.
    mutable std::unordered_map<std::string, QVariantMap> listed;
    // The record being put and the text it holds: listed again as its change
    // is announced, so a listing made then does not convert the text.
    struct Putting {
        std::string key;
        QString text;
    };
    std::optional<Putting> putting;
    // The turns of the writes of each record being written (see ScanTurn).
    struct Turns {
        quint64 next = 0;
        quint64 serving = 0;
    };
    std::unordered_map<std::string, Turns> scanTurns;
    // The long records of the scans box being decoded on a worker since init.
    std::optional<Task<>> listingAhead;
    // Lives from an init to the close after it: work that resumes after a
    // close, or after this service is gone, finds it expired and touches
    // nothing (a store opened again may sit at the old one's address).
    std::shared_ptr<const int> opened;
    mutable bool warnedClosed = false;
    // The id handed out while the store is closed, so one run keeps one id.
    QString unsavedClientId;

    // A box for reading; null (logged once) before init.
    const Box* reader(Box* b) const {
        if (!b && !warnedClosed) {
            warnedClosed = true;
            hive_internal::logLine(
                QStringLiteral("read before the store was opened; answering with nothing"));
        }
        return b;
    }
    Box& writer(Box* b) const {
        if (!b) throw HiveError(QStringLiteral("The library is not open yet."));
        return *b;
    }
};

}  // namespace md
