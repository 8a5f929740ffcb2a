/*
 * Checks that withScriptEngineFlags appends the interrupt budget to the web engine's flags, and
 * leaves them alone when they already hold a --js-flags.
 */
#include <gtest/gtest.h>

#include "script_engine_flags.h"

namespace md::host {
namespace {

TEST(ScriptEngineFlags, TheBudgetIsAddedUnlessTheScriptEngineIsAlreadyTuned) {
    struct Case {
        const char* flags;
        const char* expected;
    };
    // Outer blanks are dropped and one space joins the addition. A --js-flags of the user's own
    // wins whole, quoted or not: the budget is not merged into it.
    const Case cases[] = {
        {"", "--js-flags=--interrupt-budget=500000"},
        {"--disable-gpu --no-sandbox", "--disable-gpu --no-sandbox --js-flags=--interrupt-budget=500000"},
        {"  --disable-gpu  ", "--disable-gpu --js-flags=--interrupt-budget=500000"},
        {"--js-flags=--max-lazy", "--js-flags=--max-lazy"},
        {"--disable-gpu --js-flags=\"--no-opt\"", "--disable-gpu --js-flags=\"--no-opt\""},
        // Only a whole flag counts as the script engine's.
        {"--enable-features=js-flags-ui", "--enable-features=js-flags-ui --js-flags=--interrupt-budget=500000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(withScriptEngineFlags(QByteArray(c.flags)), QByteArray(c.expected)) << c.flags;
}

}  // namespace
}  // namespace md::host
