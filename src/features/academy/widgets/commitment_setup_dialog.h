// The commitment wager: three presets and a custom one with steppers; "Lock
// Goal" posts the chosen terms and closes with true once the back end took
// them. A failure stays in the dialog's red box and can be retried. The
// dialog stores nothing itself and is not closed by a tap outside.
#pragma once
#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <map>
#include <memory>

#include "core/async.h"
#include "features/academy/data/commitment_terms.h"

namespace md {

class ModalOverlay;
class RestClient;
class Spinner;

class CommitmentPresetCard;

class CommitmentSetupDialog : public QWidget {
    Q_OBJECT

public:
    // Shown over context's window; the client sends the POST.
    CommitmentSetupDialog(QWidget* context, std::shared_ptr<RestClient> client);

    // Shows the dialog and completes with true when the commitment was
    // accepted, false when it was cancelled or closed otherwise.
    static Task<bool> show(QWidget* context, std::shared_ptr<RestClient> client);

    Task<> submitCommitment();
    void selectPreset(const QString& id);
    void cancel();

    ModalOverlay* overlay() const { return overlay_; }
    const QString& selectedPreset() const { return selected_; }
    const commitment::Custom& custom() const { return custom_; }
    bool isSubmitting() const { return submitting_; }
    QString errorMessage() const { return error_->isVisible() ? error_->text() : QString(); }
    QString coinsOn(const QString& presetId) const;
    QWidget* customBox() const { return customBox_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* lockButton() const { return lock_; }
    // The custom steppers: "duration", "goal", "stake".
    QPushButton* minusButton(const QString& stepper) const;
    QPushButton* plusButton(const QString& stepper) const;
    QString stepperValue(const QString& stepper) const;

private:
    struct Stepper {
        QPushButton* minus = nullptr;
        QPushButton* plus = nullptr;
        QLabel* value = nullptr;
    };
    QWidget* buildStepper(const QString& key, const QString& label);
    void step(const QString& key, int direction);
    void refresh();
    void setSubmitting(bool submitting);

    std::shared_ptr<RestClient> client_;
    ModalOverlay* overlay_ = nullptr;
    QString selected_ = QStringLiteral("regular");
    commitment::Custom custom_;
    bool submitting_ = false;
    QLabel* error_ = nullptr;
    std::map<QString, CommitmentPresetCard*> cards_;
    QWidget* customBox_ = nullptr;
    std::map<QString, Stepper> steppers_;
    QPushButton* cancel_ = nullptr;
    QPushButton* lock_ = nullptr;
    Spinner* spinner_ = nullptr;
};

}  // namespace md
