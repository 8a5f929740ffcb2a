// The "Edit Display Name" dialog: one field, validated on "Save" only; while
// saving both actions are disabled and "Save" becomes a spinner.
#pragma once
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <functional>

#include "core/async.h"

namespace md {

class Spinner;

class DisplayNameDialog : public QWidget {
public:
    // Shown over context's window; onSaved runs after a successful save,
    // before the dialog closes.
    DisplayNameDialog(QWidget* context, const QString& currentName, std::function<void()> onSaved);

    QLineEdit* field() const { return field_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* cancelButton() const { return cancel_; }
    QString errorText() const { return error_->isVisible() ? error_->text() : QString(); }
    bool isSaving() const { return saving_; }
    Task<> save();
    void dismiss();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void setSaving(bool saving);
    void place();

    QWidget* card_;
    QLineEdit* field_;
    QLabel* error_;
    QPushButton* cancel_;
    QPushButton* save_;
    Spinner* spinner_;
    QPointer<QWidget> context_;
    std::function<void()> onSaved_;
    bool saving_ = false;
    bool closed_ = false;
};

}  // namespace md
