// State holders. A Notifier owns one immutable State value; operations build
// the next value (copy-with-changes) and hand it to setState, which emits
// changed() only when the value differs (State needs operator==). Screens read
// state() and connect to changed(); they never modify state directly.
#pragma once
#include <QObject>
#include <functional>
#include <map>
#include <memory>

namespace md {

class NotifierBase : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    void changed();
};

template <class State>
class Notifier : public NotifierBase {
public:
    explicit Notifier(State initial = State{}, QObject* parent = nullptr)
        : NotifierBase(parent), state_(std::move(initial)) {}

    const State& state() const { return state_; }

protected:
    void setState(State next) {
        if (next == state_) return;
        state_ = std::move(next);
        Q_EMIT changed();
    }

private:
    State state_;
};

// A keyed family of holders: one instance per key, made on first use and kept
// for the life of the family.
template <class Key, class Holder>
class NotifierFamily {
public:
    using Factory = std::function<std::unique_ptr<Holder>(const Key&)>;
    explicit NotifierFamily(Factory factory) : factory_(std::move(factory)) {}

    Holder& get(const Key& key) {
        auto it = holders_.find(key);
        if (it == holders_.end()) it = holders_.emplace(key, factory_(key)).first;
        return *it->second;
    }
    bool contains(const Key& key) const { return holders_.count(key) != 0; }
    void remove(const Key& key) { holders_.erase(key); }

private:
    Factory factory_;
    std::map<Key, std::unique_ptr<Holder>> holders_;
};

// A holder of a single plain value that notifies on change.
template <class T>
class ValueNotifier : public Notifier<T> {
public:
    using Notifier<T>::Notifier;
    void set(T value) { this->setState(std::move(value)); }
};

}  // namespace md
