// Haptic taps of the interface. Desktops have no actuator, so the default
// instance does nothing; the interface stays so a platform that has one can
// plug it in and tests can count the taps.
#pragma once

namespace md {

class Haptics {
public:
    enum class Impact { light, medium, heavy };
    virtual ~Haptics() = default;
    // May throw when the platform refuses; callers log and go on.
    virtual void impact(Impact strength) = 0;

    // The process-wide instance (a no-op on Linux).
    static Haptics& instance();
};

}  // namespace md
