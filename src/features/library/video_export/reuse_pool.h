// Large frame buffers (QImage, QByteArray) used again once nothing else
// holds them: fresh memory for every 1080p frame (8 MB) costs more in page
// faults than drawing the frame. The pool lives on one thread; the other
// holders may let go of their shallow copies on any thread.
#pragma once
#include <QImage>
#include <atomic>
#include <cstddef>
#include <optional>
#include <vector>

namespace md {

template <class T>
class ReusePool {
public:
    explicit ReusePool(size_t keep) : keep_(keep) {}

    // A buffer nobody else holds any more and that `fits`, taken out of the
    // pool (the caller then holds it alone); nothing when there is none.
    template <class Fits>
    std::optional<T> take(Fits fits) {
        for (auto it = items_.begin(); it != items_.end(); ++it) {
            if (!it->isDetached() || !fits(*it)) continue;
            // The last other holder's reads happen before our writes.
            std::atomic_thread_fence(std::memory_order_acquire);
            T item = std::move(*it);
            items_.erase(it);
            return item;
        }
        return std::nullopt;
    }

    // Keeps a shallow copy for a later take (beyond `keep`, the oldest goes).
    void recycle(const T& item) {
        if (item.isNull()) return;
        if (items_.size() >= keep_) items_.erase(items_.begin());
        items_.push_back(item);
    }

    void clear() { items_.clear(); }
    size_t size() const { return items_.size(); }

private:
    size_t keep_;
    std::vector<T> items_;
};

// A frame image of `size` and `format` from the pool, or a new one (made
// only when none is free).
inline QImage reusedFrame(ReusePool<QImage>& pool, QSize size, QImage::Format format) {
    if (auto image =
            pool.take([&](const QImage& i) { return i.size() == size && i.format() == format; }))
        return std::move(*image);
    return QImage(size, format);
}

}  // namespace md
