// Kept whole: one box's map and its write queue (enqueue, append,
// compaction, undo on failure) are one state machine.
#include "hive/box.h"

#include <QFile>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

#include "core/log.h"

namespace md {
namespace {
void logLine(const QString& message) { log::write(QStringLiteral("Hive"), message); }

QString encodeErrorText(EncodeStatus s, const BoxKey& key) {
    switch (s) {
        case EncodeStatus::keyTooLong:
            // A key refused here is longer than 255 bytes, so 40 bytes are there to quote. The cut
            // counts bytes and may split a character, which then shows as a replacement mark.
            return QStringLiteral("The key \"%1…\" is too long to be stored: a key holds at most "
                                  "255 bytes of UTF-8.")
                .arg(QString::fromUtf8(key.text.data(), 40));
        case EncodeStatus::badKey:
            return QStringLiteral("The key cannot be stored: it is not valid UTF-8 text.");
        case EncodeStatus::frameTooLarge:
            return QStringLiteral("The value is too large to be stored.");
        case EncodeStatus::badText:
            return QStringLiteral(
                "The value cannot be stored: it holds text that is not valid UTF-8.");
        case EncodeStatus::tooDeep:
            return QStringLiteral(
                       "The value cannot be stored: its lists and maps nest more than %1 deep.")
                .arg(kMaxNesting);
        default:
            return QStringLiteral("The value cannot be stored: its content does not match its type.");
    }
}

// "1073741824 bytes of 0x00 at offset 4096, ..." for the runs an open left out.
QString runsText(const BoxFile& file) {
    QStringList parts;
    for (const BoxByteRun& r : file.leftOutRuns())
        parts << QStringLiteral("%1 bytes of 0x%2 at offset %3")
                     .arg(r.length)
                     .arg(r.byte, 2, 16, QLatin1Char('0'))
                     .arg(r.offset);
    // The file may list fewer runs than it counted. With 12 counted and 8 listed, the text ends in
    // "4 more".
    if (const uint64_t more = file.leftOutRunCount() - uint64_t(parts.size()); more > 0)
        parts << QStringLiteral("%1 more").arg(more);
    return QStringLiteral("%1 run%2 of one byte value, %3 bytes in all (%4)")
        .arg(file.leftOutRunCount())
        .arg(file.leftOutRunCount() == 1 ? "" : "s")
        .arg(file.leftOutBytes())
        .arg(parts.join(QStringLiteral(", ")));
}

// Lets through only a plain file name: a slash or a dot name would point to another directory, and
// a zero character would end the path early.
bool validBoxName(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}
}  // namespace

// What the worker builds from the log before a Box exists. The job fills it alone and open() moves
// its parts into the box after the await, so no lock is needed. An empty error means the read
// succeeded.
struct Box::Loaded {
    std::unique_ptr<BoxFile> file;
    Entries entries;
    std::shared_ptr<const void> mapping;
    std::unordered_map<BoxKey, BoxFrameLoc, BoxKeyHash> durable;
    int obsolete = 0;
    std::string error;
};

// Lower-cases the name before checking it, so names that differ only in case open the same box.
// The job turns a failed read into a string, and the exception for the caller is thrown after the
// await. The parameters are taken by value because the coroutine still uses them after it was
// suspended.
Task<std::shared_ptr<Box>> Box::open(QString directory, QString name, QThreadPool* pool) {
    const QString lowered = name.toLower();
    if (!validBoxName(lowered))
        throw HiveError(QStringLiteral("\"%1\" is not a valid box name.").arg(name));
    const std::string dir = QFile::encodeName(directory).toStdString();
    const std::string boxName = QFile::encodeName(lowered).toStdString();
    auto job = [dir, boxName]() {
        auto loaded = std::make_shared<Loaded>();
        Loaded& l = *loaded;
        try {
            // Replays the frames in log order, so the last frame of a key decides. Put a, put a,
            // delete a leaves no entry and an obsolete count of 2: one for the replaced put, one
            // for the deleted one. Deleting a key that is not there counts nothing.
            l.file = BoxFile::open(dir, boxName, [&l](ParsedFrame&& f, uint64_t offset) {
                if (f.deleted) {
                    if (l.entries.erase(f.key) != 0) ++l.obsolete;
                    l.durable.erase(f.key);
                    return;
                }
                // Must come before the insert below, which moves the key out of the frame.
                l.durable[f.key] = BoxFrameLoc{offset, f.length};
                auto [it, inserted] = l.entries.insert_or_assign(
                    std::move(f.key), BoxSlot(f.valueBytes, f.valueSize));
                if (!inserted) ++l.obsolete;
            });
            l.mapping = l.file->mapping();
        } catch (const BoxIoError& e) {
            l.error = e.what();
        } catch (const std::bad_alloc&) {
            l.error = "not enough memory to read box \"" + boxName + "\"";
        }
        return loaded;
    };
    auto task = inBackground(std::move(job));
    std::shared_ptr<Loaded> loaded = co_await std::move(task);
    if (!loaded->error.empty()) {
        const QString why = QString::fromStdString(loaded->error);
        logLine(QStringLiteral("could not open box \"%1\": %2").arg(lowered, why));
        throw HiveError(QStringLiteral("Could not open the library: %1").arg(why));
    }
    QString setAside;
    const uint32_t lost = loaded->file->lostFrames();
    // Damage does not fail the open: the box carries on with the records that were read, and the
    // log tells what was cut. An empty set-aside path here means that the cut bytes were all runs
    // of one byte value.
    if (loaded->file->cutBytes() > 0) {
        const BoxFile& file = *loaded->file;
        setAside = QFile::decodeName(QByteArray::fromStdString(file.setAsidePath()));
        const QString where =
            setAside.isEmpty()
                ? QStringLiteral("they were all runs of one byte value, noted and not kept: %1")
                      .arg(runsText(file))
            : file.leftOutRunCount() > 0
                ? QStringLiteral("the damaged bytes are kept in %1, without %2")
                      .arg(setAside, runsText(file))
                : QStringLiteral("the damaged bytes are kept in %1").arg(setAside);
        logLine(QStringLiteral("box \"%1\": cut %2 damaged bytes (about %3 records) out of its "
                               "log and kept %4 records; %5")
                    .arg(lowered)
                    .arg(file.cutBytes())
                    .arg(lost)
                    .arg(loaded->entries.size())
                    .arg(where));
        if (const uint32_t unreadable = loaded->file->unreadableFrames(); unreadable > 0)
            logLine(QStringLiteral("box \"%1\": %2 of the set-aside records checked but could not "
                                   "be read by this version, the first at %3")
                        .arg(lowered)
                        .arg(unreadable)
                        .arg(QString::fromStdString(loaded->file->unreadableNote())));
    }
    // Plain new, because the constructor is private and make_shared cannot reach it.
    std::shared_ptr<Box> box(new Box(lowered, std::move(loaded->file), pool));
    box->setAside_ = setAside;
    box->lostRecords_ = int(lost);
    box->entries_ = std::move(loaded->entries);
    if (loaded->mapping) box->mappings_.push_back(std::move(loaded->mapping));
    box->durable_ = std::move(loaded->durable);
    box->obsolete_ = loaded->obsolete;
    co_return box;
}

Box::Box(QString name, std::unique_ptr<BoxFile> file, QThreadPool* pool)
    : name_(std::move(name)), file_(std::move(file)), pool_(pool) {
    logEnd_ = file_->logEnd();
    // The watcher lives on the box's thread, so a finished job is handled there and the maps need
    // no lock.
    connect(&watcher_, &QFutureWatcher<OpResult>::finished, this, [this] { onOpFinished(); });
}

// Destroying an open box blocks until its queued writes have been carried out.
Box::~Box() { close(); }

QString Box::dataPath() const {
    return file_ ? QFile::decodeName(QByteArray::fromStdString(file_->dataPath())) : QString();
}

const BoxValue* Box::get(const BoxKey& key) const {
    auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : &it->second.value();
}

std::vector<BoxKey> Box::keys() const {
    std::vector<BoxKey> out;
    out.reserve(entries_.size());
    for (const auto& [k, v] : entries_) out.push_back(k);
    return out;
}

void Box::ensureOpen() const {
    if (closed_) throw HiveError(QStringLiteral("The library box \"%1\" is closed.").arg(name_));
}

BoxCommit Box::put(BoxKey key, BoxValue value) {
    std::vector<std::pair<BoxKey, std::optional<BoxValue>>> items;
    items.emplace_back(std::move(key), std::move(value));
    return enqueue(std::move(items));
}

BoxCommit Box::putAll(std::vector<std::pair<BoxKey, BoxValue>> items) {
    std::vector<std::pair<BoxKey, std::optional<BoxValue>>> changes;
    changes.reserve(items.size());
    for (auto& [k, v] : items) changes.emplace_back(std::move(k), std::move(v));
    return enqueue(std::move(changes));
}

BoxCommit Box::remove(BoxKey key) {
    ensureOpen();
    // Checked against memory, which already includes queued writes, so removing a key whose put is
    // still waiting does queue a delete frame.
    if (!contains(key)) return BoxCommit::completed();
    std::vector<std::pair<BoxKey, std::optional<BoxValue>>> items;
    items.emplace_back(std::move(key), std::nullopt);
    return enqueue(std::move(items));
}

// Encodes straight onto the end of queuedBytes_, behind the frames of earlier writes, and leaves
// entries_ alone until apply(). An item without a value is a delete.
BoxCommit Box::enqueue(std::vector<std::pair<BoxKey, std::optional<BoxValue>>> items) {
    ensureOpen();
    if (items.empty()) return BoxCommit::completed();
    // Encode everything first: a key or value that cannot be stored changes nothing.
    const size_t start = queuedBytes_.size();
    Write w;
    w.commit = std::make_shared<BoxCommitState>();
    w.changes.reserve(items.size());
    for (auto& [key, value] : items) {
        const size_t before = queuedBytes_.size();
        const auto status = encodeFrame(key, value ? &*value : nullptr, queuedBytes_);
        if (status != EncodeStatus::ok) {
            // Drops only the frames this call added; writes queued earlier keep theirs.
            queuedBytes_.resize(start);
            const QString text = encodeErrorText(status, key);
            logLine(QStringLiteral("box \"%1\": write refused: %2").arg(name_, text));
            throw HiveError(text);
        }
        Change c;
        c.key = key;
        c.isDelete = !value;
        // Counted from the start of the queued bytes. With 100 bytes waiting, frames of 30 and 20
        // bytes get offsets 100 and 130; if the batch then starts at 4096 in the log, they lie at
        // 4196 and 4226.
        c.frameOffset = before;
        c.frameLength = uint32_t(queuedBytes_.size() - before);
        w.changes.push_back(std::move(c));
    }
    return apply(std::move(w), items);
}

// Uses no box state, so it needs no box and no particular thread. A failure travels in the status
// until put() throws it.
Box::EncodedPut Box::encodePut(BoxKey key, BoxValue value) {
    EncodedPut out{std::move(key), std::move(value), {}};
    out.status = encodeFrame(out.key, &out.value, out.frame);
    return out;
}

BoxCommit Box::put(EncodedPut encoded) {
    ensureOpen();
    if (encoded.status != EncodeStatus::ok) {
        const QString text = encodeErrorText(encoded.status, encoded.key);
        logLine(QStringLiteral("box \"%1\": write refused: %2").arg(name_, text));
        throw HiveError(text);
    }
    Write w;
    w.commit = std::make_shared<BoxCommitState>();
    Change c;
    c.key = encoded.key;
    // Read before the frame joins the queue, since its offset is the queue's size without it.
    c.frameOffset = queuedBytes_.size();
    c.frameLength = uint32_t(encoded.frame.size());
    w.changes.push_back(std::move(c));
    // Taken whole when nothing else waits: a large frame is not copied.
    if (queuedBytes_.empty())
        queuedBytes_ = std::move(encoded.frame);
    else
        queuedBytes_ += encoded.frame;
    std::vector<std::pair<BoxKey, std::optional<BoxValue>>> items;
    items.emplace_back(std::move(encoded.key), std::move(encoded.value));
    return apply(std::move(w), items);
}

// Needs items[i] to belong to w.changes[i], and the frames to be in queuedBytes_ in the same
// order. The old slot is moved into prev rather than copied, which is what undo() puts back. When
// one call holds a key twice, the second change keeps the first one's value as its prev.
BoxCommit Box::apply(Write w, std::vector<std::pair<BoxKey, std::optional<BoxValue>>>& items) {
    for (size_t i = 0; i < items.size(); ++i) {
        Change& c = w.changes[i];
        auto node = entries_.extract(c.key);
        if (node) {
            c.prev = std::move(node.mapped());
            ++w.counted;
        }
        if (!c.isDelete) entries_.emplace(c.key, BoxSlot(std::move(*items[i].second)));
    }
    obsolete_ += w.counted;
    BoxCommit commit(w.commit);
    // The keys are copied because w is moved into the queue next. Listeners run last, when entry
    // and queue agree, so a listener that writes again queues behind this write.
    std::vector<BoxKey> touched;
    touched.reserve(w.changes.size());
    for (const auto& c : w.changes) touched.push_back(c.key);
    queued_.push_back(std::move(w));
    scheduleDispatch();
    for (const auto& k : touched) notify(k);
    return commit;
}

// Waits its turn: dispatch() sends queued writes first, so the rewrite covers the writes made
// before this call that succeeded.
BoxCommit Box::compact() {
    ensureOpen();
    auto s = std::make_shared<BoxCommitState>();
    compactWaiters_.push_back(s);
    scheduleDispatch();
    return BoxCommit(s);
}

BoxCommit Box::whenIdle() {
    if (closed_ || idle()) return BoxCommit::completed();
    auto s = std::make_shared<BoxCommitState>();
    idleWaiters_.push_back(s);
    scheduleDispatch();
    return BoxCommit(s);
}

// A compaction that is due counts as work, so whenIdle() waits for it too.
bool Box::idle() const {
    return inFlight_ == Op::none && queued_.empty() && !compactDue_ && compactWaiters_.empty();
}

int Box::addListener(Listener listener) {
    const int id = nextListener_++;
    listeners_.emplace(id, std::move(listener));
    return id;
}

void Box::removeListener(int id) { listeners_.erase(id); }

void Box::notify(const BoxKey& key) {
    // Copy: a listener may add or remove listeners.
    auto current = listeners_;
    for (auto& [id, l] : current) l(key);
}

void Box::scheduleDispatch() {
    // Nothing is scheduled while closing, since close() drives dispatch() itself. Calls made while
    // a job runs are harmless: dispatch() returns at once and finishOp() calls it again.
    if (dispatchScheduled_ || closed_ || closing_) return;
    dispatchScheduled_ = true;
    // Everything written during this turn of the event loop goes out together.
    QTimer::singleShot(0, this, [this] { dispatch(); });
}

// Starts at most one job, appends before compaction; finishOp() comes back here until nothing is
// left, and only then do the idle waiters complete. While closing, a compaction that is merely due
// is skipped, but one that a caller asked for still runs.
void Box::dispatch() {
    dispatchScheduled_ = false;
    if (inFlight_ != Op::none || closed_ || !file_) return;
    if (!queued_.empty()) {
        startAppend();
        return;
    }
    if ((compactDue_ && !closing_) || !compactWaiters_.empty()) {
        startCompaction();
        return;
    }
    compactDue_ = false;
    // Taken out first, because a resumed waiter may call whenIdle() again and add to the list.
    auto waiters = std::move(idleWaiters_);
    idleWaiters_.clear();
    for (auto& s : waiters) s->finish(nullptr);
}

void Box::startAppend() {
    batch_.assign(std::make_move_iterator(queued_.begin()), std::make_move_iterator(queued_.end()));
    queued_.clear();
    // Shared, because the job is stored in a std::function, which must be copyable; copying the
    // job then does not copy the bytes.
    auto bytes = std::make_shared<std::string>(std::move(queuedBytes_));
    queuedBytes_.clear();
    batchStart_ = logEnd_;
    // The job gets the file and never the box. The pointer stays good because close() waits for
    // the running job before it resets file_.
    BoxFile* file = file_.get();
    runOp(Op::append, [file, bytes] {
        OpResult r;
        try {
            file->append(bytes->data(), bytes->size());
            r.end = file->logEnd();
        } catch (const BoxIoError& e) {
            r.ok = false;
            r.error = e.what();
        }
        return r;
    });
}

void Box::startCompaction() {
    compactDue_ = false;
    // Only requests made up to now are answered by this run; a later one stays in compactWaiters_
    // and gets its own.
    runningCompactWaiters_ = std::move(compactWaiters_);
    compactWaiters_.clear();
    compactOrder_.clear();
    compactOrder_.reserve(durable_.size());
    // These pointers stay valid until finishOp() uses them: rehashing does not move the elements,
    // and durable_ changes only when an append finishes, which cannot happen during a compaction.
    // The worker gets copies in the same order.
    for (auto& [k, loc] : durable_) compactOrder_.push_back(&loc);
    std::sort(compactOrder_.begin(), compactOrder_.end(),
              [](const BoxFrameLoc* a, const BoxFrameLoc* b) { return a->offset < b->offset; });
    std::vector<BoxFrameLoc> frames;
    frames.reserve(compactOrder_.size());
    for (auto* loc : compactOrder_) frames.push_back(*loc);
    BoxFile* file = file_.get();
    runOp(Op::compact, [file, frames = std::move(frames)] {
        OpResult r;
        try {
            r.end = file->compact(frames);
        } catch (const BoxIoError& e) {
            r.ok = false;
            r.error = e.what();
        }
        return r;
    });
}

void Box::runOp(Op op, std::function<OpResult()> job) {
    inFlight_ = op;
    // While closing, the job runs right here, and finishOp() calls dispatch() for the next one, so
    // no event loop is needed.
    if (closing_) {
        const OpResult r = job();
        finishOp(op, r);
        return;
    }
    watcher_.setFuture(QtConcurrent::run(pool_, std::move(job)));
}

void Box::onOpFinished() {
    // close() calls this directly after waiting, so the watcher's own signal may arrive
    // afterwards; it then finds no job in flight and does nothing.
    if (inFlight_ == Op::none) return;
    const OpResult r = watcher_.result();
    finishOp(inFlight_, r);
}

// Brings the bookkeeping up to date first, completes the commits next and dispatches last, so
// whoever wakes up sees the settled result and can queue more work.
void Box::finishOp(Op op, const OpResult& r) {
    inFlight_ = Op::none;
    std::vector<std::shared_ptr<BoxCommitState>> commits;
    std::exception_ptr error;
    if (op == Op::append) {
        std::vector<Write> batch = std::move(batch_);
        batch_.clear();
        for (auto& w : batch) commits.push_back(w.commit);
        if (r.ok) {
            // Goes in write order, so with two frames of one key in the batch the later one's
            // place remains.
            for (const auto& w : batch) {
                for (const auto& c : w.changes) {
                    if (c.isDelete)
                        durable_.erase(c.key);
                    else
                        durable_[c.key] = BoxFrameLoc{batchStart_ + c.frameOffset, c.frameLength};
                }
            }
            logEnd_ = r.end;
            if (needsCompaction()) compactDue_ = true;
        } else {
            const QString why = QString::fromStdString(r.error);
            logLine(QStringLiteral("box \"%1\": write failed, change undone: %2").arg(name_, why));
            error = std::make_exception_ptr(HiveError(why));
            undo(batch);
        }
    } else {
        commits = std::move(runningCompactWaiters_);
        runningCompactWaiters_.clear();
        if (r.ok) {
            // Mirrors the layout of the rewritten log, where the frames lie back to back from
            // offset 0: lengths 40, 25 and 60 give offsets 0, 40 and 65.
            uint64_t offset = 0;
            for (auto* loc : compactOrder_) {
                loc->offset = offset;
                offset += loc->length;
            }
            logEnd_ = r.end;
            obsolete_ = 0;
            rebaseUnreadValues();
        } else {
            // The old locations stay in use. compactDue_ was cleared at the start, so unless a
            // caller asks, the next attempt waits for an append to succeed and find it due.
            const QString why = QString::fromStdString(r.error);
            logLine(QStringLiteral("box \"%1\": compaction failed: %2").arg(name_, why));
            error = std::make_exception_ptr(HiveError(why));
        }
        compactOrder_.clear();
    }
    for (auto& s : commits) s->finish(error);
    dispatch();
}

void Box::undo(std::vector<Write>& batch) {
    // Newest first. If A was replaced by B and then C in one failed batch, undoing C restores B
    // and undoing B restores A; the other way round would end at B.
    for (auto w = batch.rbegin(); w != batch.rend(); ++w) {
        // The floor matters when a compaction has set the count to 0 after this write added to it.
        obsolete_ = std::max(0, obsolete_ - w->counted);
        for (auto c = w->changes.rbegin(); c != w->changes.rend(); ++c) {
            // A later, still queued write of the same key now replaces what
            // this one replaced; memory keeps showing the later value.
            Change* later = nullptr;
            for (auto& q : queued_) {
                for (auto& qc : q.changes) {
                    if (qc.key == c->key) {
                        later = &qc;
                        break;
                    }
                }
                if (later) break;
            }
            if (later) {
                later->prev = std::move(c->prev);
                continue;
            }
            // No earlier slot means the key was new, so its entry goes away.
            if (c->prev)
                entries_.insert_or_assign(c->key, std::move(*c->prev));
            else
                entries_.erase(c->key);
            notify(c->key);
        }
    }
}

// Points unread values at the rewritten file. The old mappings may be dropped only after the loop,
// when no slot in entries_ needs them; a caller holding a copy from mappings() keeps its own
// alive.
void Box::rebaseUnreadValues() {
    auto mapping = file_->mapping();
    const auto* base = static_cast<const uint8_t*>(mapping.get());
    for (auto& [key, slot] : entries_) {
        if (slot.isBuilt()) continue;
        // An unread value is still the one of its key's last frame on disk.
        const auto it = durable_.find(key);
        if (it == durable_.end() || !base) {
            slot.value();  // read it while the old mapping lives
            continue;
        }
        // Skips the 4 length bytes and the key: a kind byte and 4 bytes for an integer, or a kind
        // byte, a length byte and the text. An integer key gives 9, the text key "theme" 11.
        const size_t header = 4 + (key.isInt ? 5 : 2 + key.text.size());
        slot.rebase(base + it->second.offset + header);
    }
    mappings_.clear();
    if (mapping) mappings_.push_back(std::move(mapping));
}

// Wants more than 60 obsolete frames and more than 15% of the entry count: 61 against 400 entries
// (0.1525) compacts, 61 against 500 (0.122) does not. The empty check also avoids dividing by
// zero.
bool Box::needsCompaction() const {
    if (obsolete_ <= 60) return false;
    return entries_.empty() || double(obsolete_) / double(entries_.size()) > 0.15;
}

void Box::close() {
    if (closed_) return;
    // Set before anything else, so that jobs started from here on run on this thread and no new
    // timer is set.
    closing_ = true;
    if (inFlight_ != Op::none) {
        watcher_.waitForFinished();
        // The finished signal needs the event loop, which does not run while this function blocks,
        // so the result is handled by hand.
        onOpFinished();
    }
    // Whatever is still queued is written now, on this thread.
    while (!queued_.empty() && inFlight_ == Op::none) dispatch();
    // Set before the waiters wake up, so one that tries to write gets an error. Compaction
    // requests still waiting fail because none was run for them; idle waiters succeed because
    // nothing is left to write.
    closed_ = true;
    file_.reset();
    auto pendingCompactions = std::move(compactWaiters_);
    compactWaiters_.clear();
    for (auto& s : pendingCompactions)
        s->finish(std::make_exception_ptr(HiveError(QStringLiteral("The box was closed."))));
    auto waiters = std::move(idleWaiters_);
    idleWaiters_.clear();
    for (auto& s : waiters) s->finish(nullptr);
}

}  // namespace md
