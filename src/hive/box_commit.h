// The outcome of one write to a box: completes once its frames are on disk
// (or the write failed and was undone). Awaitable from coroutines; a caller
// that does not wait can attach a callback instead.
#pragma once
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace md {

struct BoxCommitState {
    bool done = false;
    std::exception_ptr error;
    std::vector<std::coroutine_handle<>> waiters;
    std::vector<std::function<void(std::exception_ptr)>> callbacks;

    // Marks the write finished and resumes whoever waits on it.
    void finish(std::exception_ptr e);
};

class BoxCommit {
public:
    explicit BoxCommit(std::shared_ptr<BoxCommitState> s) : s_(std::move(s)) {}
    static BoxCommit completed();

    bool isDone() const { return s_->done; }
    std::exception_ptr error() const { return s_->error; }
    // Called with the error (null on success) when the write finishes.
    void onDone(std::function<void(std::exception_ptr)> callback);

    bool await_ready() const noexcept { return s_->done; }
    void await_suspend(std::coroutine_handle<> h) { s_->waiters.push_back(h); }
    void await_resume() const {
        if (s_->error) std::rethrow_exception(s_->error);
    }

private:
    std::shared_ptr<BoxCommitState> s_;
};

}  // namespace md
