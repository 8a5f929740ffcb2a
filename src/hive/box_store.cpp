/*
 * Keeps the open boxes in a map under their lower-cased names and lends out raw pointers to them,
 * which closeAll ends by dropping the store's references.
 */
#include "hive/box_store.h"

namespace md {

BoxStore::BoxStore(QString directory) : directory_(std::move(directory)) {
    while (directory_.size() > 1 && directory_.endsWith(QLatin1Char('/'))) directory_.chop(1);
    pool_.setMaxThreadCount(4);
}

BoxStore::~BoxStore() { closeAll(); }

Task<Box*> BoxStore::openBox(QString name) {
    // "Notes" and "notes" are therefore one box.
    const QString key = name.toLower();
    if (Box* open = box(key)) co_return open;
    auto task = Box::open(directory_, key, &pool_);
    std::shared_ptr<Box> opened = co_await std::move(task);
    Box* raw = opened.get();
    boxes_[key] = std::move(opened);
    co_return raw;
}

Box* BoxStore::box(const QString& name) const {
    auto it = boxes_.find(name.toLower());
    return it == boxes_.end() ? nullptr : it->second.get();
}

void BoxStore::closeAll() {
    for (auto& [name, b] : boxes_) b->close();
    boxes_.clear();
    // Blocks until the workers finish, so no job outlives the pool.
    pool_.waitForDone();
}

}  // namespace md
