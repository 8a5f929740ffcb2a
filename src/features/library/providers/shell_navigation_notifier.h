// Shell navigation state: a holder that nothing reads (the shell takes its
// view from the route name); kept for the callers that reset it.
#pragma once
#include "core/notifier.h"

namespace md {

struct ShellNavigationState {
    quint64 generation = 0;  // makes each new state distinct from the last
    bool operator==(const ShellNavigationState&) const = default;
};

class ShellNavigationNotifier : public Notifier<ShellNavigationState> {
public:
    // Replaces the state with a fresh one, notifying listeners.
    void setView() { setState({state().generation + 1}); }
};

ShellNavigationNotifier& shellNavigationProvider();

}  // namespace md
