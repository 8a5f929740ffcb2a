// The audio import's progress view (a title, a subtitle that follows the
// progress, the screen's log, a bar and "Cancel") and its error view.
#pragma once
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

#include "features/audio_import/data/models/audio_import_state.h"

class QLabel;
class QVBoxLayout;

namespace md {

// What a progress view shows for a state; none for the states that have
// other views.
struct ProgressContent {
    QString title;
    QString subtitle;
    std::optional<double> fraction;
    bool operator==(const ProgressContent&) const = default;
};
std::optional<ProgressContent> progressContentFor(const AudioImportState& state);

class ImportProgressView : public QWidget {
public:
    ImportProgressView(std::function<void()> onCancel, QWidget* parent = nullptr);
    void present(const ProgressContent& content, const QStringList& logLines);

    QString subtitle() const;
    QString percentLabel() const;
    bool indeterminate() const { return bar_->maximum() == 0; }
    QStringList logLines() const { return lines_; }
    QPushButton* cancelButton() const { return cancel_; }

private:
    void _rebuildLog();

    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QWidget* logBox_ = nullptr;
    QVBoxLayout* logRows_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QLabel* percent_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QStringList lines_;
};

class ImportErrorView : public QWidget {
public:
    ImportErrorView(const AudioImportError& error, std::function<void()> onGoBack,
                    QWidget* parent = nullptr);
    QString message() const;
    QPushButton* goBackButton() const { return goBack_; }

private:
    QLabel* message_ = nullptr;
    QPushButton* goBack_ = nullptr;
};

}  // namespace md
