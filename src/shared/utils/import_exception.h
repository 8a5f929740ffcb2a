// An expected import failure; its message is shown to the user unchanged and
// is also its whole text form.
#pragma once
#include "core/errors.h"

namespace md {

class ImportException : public AppError {
public:
    using AppError::AppError;
};

}  // namespace md
