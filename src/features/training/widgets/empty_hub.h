// What the practice path shows when it has no section: the invitation to
// import a piece, after a failed first page a retry, or, when no server is
// set up, what to do about it (a retry could not help).
#pragma once
#include <QWidget>
#include <functional>

class QPushButton;

namespace md {

class EmptyHub : public QWidget {
public:
    explicit EmptyHub(QWidget* parent = nullptr);
};

class PathRetryView : public QWidget {
public:
    PathRetryView(std::function<void()> onRetry, QWidget* parent = nullptr);
    QPushButton* retryButton() const { return retry_; }

private:
    QPushButton* retry_;
};

class PathNoServerView : public QWidget {
public:
    explicit PathNoServerView(QWidget* parent = nullptr);
};

}  // namespace md
