// When to start the score page's renderer again after it ended: at once the
// first time, then later and later, and not at all once it has ended a few
// times without ever getting ready (a renderer that cannot start would
// otherwise be restarted many times a second for ever).
#pragma once
#include <optional>
#include <vector>

namespace md {

class RendererRestarts {
public:
    // Waits before the first, second, ... restart in a row; past the last, give up.
    explicit RendererRestarts(std::vector<int> delaysMs = {0, 1000, 4000})
        : delays_(std::move(delaysMs)) {}

    // The renderer ended: the wait before starting it again, or none.
    std::optional<int> afterEnd() {
        if (ends_ >= delays_.size()) return std::nullopt;
        return delays_[ends_++];
    }
    // A page got ready: its renderer works, so the count starts afresh.
    void ready() { ends_ = 0; }
    bool gaveUp() const { return ends_ >= delays_.size(); }
    int endsInARow() const { return int(ends_); }

private:
    std::vector<int> delays_;
    size_t ends_ = 0;
};

}  // namespace md
