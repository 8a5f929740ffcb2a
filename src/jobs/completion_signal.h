// A signal a coroutine can await (QCoro resumes it from the event loop).
#pragma once
#include <QObject>

namespace md {

class CompletionSignal : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void completed();
};

}  // namespace md
