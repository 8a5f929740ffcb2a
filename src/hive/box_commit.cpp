/*
 * Completes an outcome once and ignores later calls; callbacks run before waiting coroutines
 * resume, all on the caller's thread.
 */
#include "hive/box_commit.h"

namespace md {

void BoxCommitState::finish(std::exception_ptr e) {
    if (done) return;
    done = true;
    error = std::move(e);
    // Emptied first, so nothing called below can change a list being walked.
    auto ws = std::move(waiters);
    auto cbs = std::move(callbacks);
    for (auto& cb : cbs) cb(error);
    for (auto h : ws) h.resume();
}

BoxCommit BoxCommit::completed() {
    auto s = std::make_shared<BoxCommitState>();
    s->done = true;
    return BoxCommit(std::move(s));
}

void BoxCommit::onDone(std::function<void(std::exception_ptr)> callback) {
    if (s_->done)
        callback(s_->error);
    else
        s_->callbacks.push_back(std::move(callback));
}

}  // namespace md
