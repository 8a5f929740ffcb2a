// The desktop's save dialog behind SaveDialog: opens over the active window
// in the user's documents folder with the suggested name.
#pragma once
#include <QPointer>

#include "features/library/data/export_service.h"

class QFileDialog;

namespace md {

class FileSaveDialog : public SaveDialog {
public:
    ~FileSaveDialog() override;
    Task<std::optional<QString>> chooseSavePath(QString dialogTitle,
                                                QString suggestedName) override;
    // Builds the dialog over the active window, hidden, for the next
    // chooseSavePath (its first building takes tens of milliseconds).
    void prepare() override;

private:
    QPointer<QFileDialog> prepared_;
};

}  // namespace md
