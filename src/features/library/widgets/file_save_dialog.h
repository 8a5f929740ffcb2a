// The desktop's save dialog behind SaveDialog: opens over the active window
// in the user's documents folder with the suggested name.
#pragma once
#include "features/library/data/export_service.h"

namespace md {

class FileSaveDialog : public SaveDialog {
public:
    Task<std::optional<QString>> chooseSavePath(QString dialogTitle,
                                                QString suggestedName) override;
};

}  // namespace md
