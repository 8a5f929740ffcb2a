// One open box: its entries in memory, in key order, over its frame log.
// A change is visible at once and its BoxCommit completes when its frames
// are on disk; writes of one event-loop turn share one append and one sync.
// Appends and compactions of a box run one at a time on a worker thread; a
// failed append undoes its change in memory and fails its commit.
// Rule: use a box from the UI thread only, and never keep a pointer to a
// value across an await (a later write replaces it).
#pragma once
#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <unordered_map>

#include "core/async.h"
#include "hive/box_commit.h"
#include "hive/box_file.h"
#include "hive/box_frame.h"
#include "hive/box_key.h"
#include "hive/box_slot.h"
#include "hive/box_value.h"
#include "hive/hive_errors.h"

class QThreadPool;

namespace md {

class Box : public QObject {
    Q_OBJECT
public:
    using Entries = std::map<BoxKey, BoxSlot, BoxKeyLess>;
    using Listener = std::function<void(const BoxKey& key)>;

    // Opens box `name` (lower-cased) in `directory`, reading its log on a
    // worker. Throws HiveError when the files cannot be opened or decoded.
    static Task<std::shared_ptr<Box>> open(QString directory, QString name, QThreadPool* pool);
    ~Box() override;

    const QString& name() const { return name_; }
    bool isOpen() const { return !closed_; }

    const BoxValue* get(const BoxKey& key) const;
    const BoxValue* get(std::string_view textKey) const { return get(BoxKey::ofText(std::string(textKey))); }
    bool contains(const BoxKey& key) const { return get(key) != nullptr; }
    size_t size() const { return entries_.size(); }
    // All entries in key order: integer keys, then text keys by UTF-16 units.
    // Read a value with slot.value().
    const Entries& entries() const { return entries_; }
    std::vector<BoxKey> keys() const;

    // Throw HiveError (nothing changed, nothing written) when a key or value
    // cannot be stored, or when the box is closed.
    BoxCommit put(BoxKey key, BoxValue value);
    BoxCommit putAll(std::vector<std::pair<BoxKey, BoxValue>> items);
    // A put whose frame was made ahead, on any thread: a large value is not
    // encoded on the UI thread. Throws as put does when it could not be.
    struct EncodedPut {
        BoxKey key;
        BoxValue value;
        std::string frame;
        EncodeStatus status = EncodeStatus::ok;
    };
    static EncodedPut encodePut(BoxKey key, BoxValue value);
    BoxCommit put(EncodedPut encoded);
    // Removing an absent key writes nothing.
    BoxCommit remove(BoxKey key);
    // Rewrites the log with one frame per entry (also done by itself when
    // enough frames are obsolete).
    BoxCommit compact();
    // Completes when no write or compaction is queued or running.
    BoxCommit whenIdle();
    // Writes what is queued, waits for it and closes the files.
    void close();

    // Called after every change of an entry, also when a failed write undoes one.
    int addListener(Listener listener);
    void removeListener(int id);

    // Keeps what unread values point into mapped while held (a worker
    // decoding them outlives a close).
    std::vector<std::shared_ptr<const void>> mappings() const { return mappings_; }

    int obsoleteFrames() const { return obsolete_; }
    uint64_t logEnd() const { return logEnd_; }
    QString dataPath() const;
    // Where the damaged bytes this open cut off the log were kept, or empty.
    const QString& setAsidePath() const { return setAside_; }
    // About how many records the damaged bytes held (0 when none were cut).
    int lostRecords() const { return lostRecords_; }

private:
    struct Change {
        BoxKey key;
        std::optional<BoxSlot> prev;  // the entry before this change
        bool isDelete = false;
        size_t frameOffset = 0;  // within the batch's bytes
        uint32_t frameLength = 0;
    };
    struct Write {
        std::vector<Change> changes;
        std::shared_ptr<BoxCommitState> commit;
        int counted = 0;  // obsolete frames this write counted
    };
    enum class Op { none, append, compact };
    struct OpResult {
        bool ok = true;
        std::string error;
        uint64_t end = 0;
    };
    struct Loaded;

    Box(QString name, std::unique_ptr<BoxFile> file, QThreadPool* pool);
    void ensureOpen() const;
    BoxCommit enqueue(std::vector<std::pair<BoxKey, std::optional<BoxValue>>> items);
    // Applies a write whose frames are queued already.
    BoxCommit apply(Write w, std::vector<std::pair<BoxKey, std::optional<BoxValue>>>& items);
    void notify(const BoxKey& key);
    void scheduleDispatch();
    void dispatch();
    void startAppend();
    void startCompaction();
    void runOp(Op op, std::function<OpResult()> job);
    void onOpFinished();
    void finishOp(Op op, const OpResult& r);
    void undo(std::vector<Write>& batch);
    bool needsCompaction() const;
    void rebaseUnreadValues();
    bool idle() const;

    QString name_;
    QString setAside_;
    int lostRecords_ = 0;
    std::unique_ptr<BoxFile> file_;
    QThreadPool* pool_;
    Entries entries_;
    std::vector<std::shared_ptr<const void>> mappings_;  // what unread slots point into
    // Where the last frame on disk of each key lies, for keys whose last
    // frame on disk is a put; compaction copies exactly these.
    std::unordered_map<BoxKey, BoxFrameLoc, BoxKeyHash> durable_;
    int obsolete_ = 0;
    uint64_t logEnd_ = 0;

    std::deque<Write> queued_;
    std::string queuedBytes_;
    std::vector<Write> batch_;  // the append in flight
    uint64_t batchStart_ = 0;
    std::vector<BoxFrameLoc*> compactOrder_;  // durable_ by offset, while compacting
    Op inFlight_ = Op::none;
    bool dispatchScheduled_ = false;
    bool compactDue_ = false;
    bool closing_ = false;
    bool closed_ = false;
    std::vector<std::shared_ptr<BoxCommitState>> compactWaiters_;
    std::vector<std::shared_ptr<BoxCommitState>> runningCompactWaiters_;
    std::vector<std::shared_ptr<BoxCommitState>> idleWaiters_;
    QFutureWatcher<OpResult> watcher_;

    std::map<int, Listener> listeners_;
    int nextListener_ = 1;
};

}  // namespace md
