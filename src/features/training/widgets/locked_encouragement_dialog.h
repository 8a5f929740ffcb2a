// The coach's note on a locked song: which song to finish first, and a
// "GOT IT!" button that closes it.
#pragma once
#include <QDialog>
#include <optional>

class QPushButton;
class QLabel;

namespace md {

class LockedEncouragementDialog : public QDialog {
public:
    static constexpr int kMaxWidth = 420;
    LockedEncouragementDialog(std::optional<QString> previousTitle, QString characterId,
                              QWidget* parent = nullptr);
    // "Complete "<title>" first ..." as plain text.
    static QString message(const std::optional<QString>& previousTitle);
    QString messageText() const;
    QPushButton* gotItButton() const { return gotIt_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::optional<QString> previousTitle_;
    QLabel* text_ = nullptr;
    QPushButton* gotIt_ = nullptr;
};

}  // namespace md
