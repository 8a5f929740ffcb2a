// A Standard MIDI File that cannot be read (a division of 0 met by a note, a
// time-signature exponent beyond 63). Callers treat it as a failed read.
#pragma once
#include "core/errors.h"

namespace md {

class MidiReadError : public AppError {
public:
    using AppError::AppError;
};

}  // namespace md
