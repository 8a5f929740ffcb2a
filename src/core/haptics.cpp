/*
 * Supplies the shared Haptics instance, one whose taps are accepted and ignored.
 */
#include "core/haptics.h"

namespace md {
namespace {
class SilentHaptics final : public Haptics {
public:
    void impact(Impact) override {}
};
}  // namespace

Haptics& Haptics::instance() {
    static SilentHaptics haptics;
    return haptics;
}

}  // namespace md
