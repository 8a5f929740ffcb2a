// A flag the export sheet raises and the export reads between its steps.
// Watchers added with onCancel run once, when it is raised (the encoder's
// wait for the host is cut short that way). UI event loop only.
#pragma once
#include <functional>
#include <map>

namespace md {

class CancellationToken {
public:
    bool isCancelled() const { return cancelled_; }
    void cancel() {
        if (cancelled_) return;
        cancelled_ = true;
        auto watchers = std::move(watchers_);
        watchers_.clear();
        for (auto& [id, fn] : watchers) fn();
    }
    int onCancel(std::function<void()> fn) {
        watchers_.emplace(++nextId_, std::move(fn));
        return nextId_;
    }
    void removeWatcher(int id) { watchers_.erase(id); }

private:
    bool cancelled_ = false;
    int nextId_ = 0;
    std::map<int, std::function<void()>> watchers_;
};

}  // namespace md
