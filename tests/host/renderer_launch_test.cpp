#include <gtest/gtest.h>

#include "renderer_launch.h"

namespace md::host {
namespace {

TEST(RendererLaunch, RenderersStartDirectlyOnlyWhenTheSandboxIsOff) {
    struct Case {
        bool disableSandboxSet;
        const char* flags;
        QStringList arguments;
        const char* expected;
    };
    const Case cases[] = {
        // The sandbox needs the helpers that fork its renderers.
        {false, "", {}, ""},
        {false, "--disable-gpu", {QStringLiteral("score.musicxml")}, "--disable-gpu"},
        {false, "--no-sandboxes", {}, "--no-sandboxes"},
        // Off through the environment (any value), the flags or the arguments.
        {true, "", {}, "--no-zygote"},
        {true, " --disable-gpu ", {}, "--disable-gpu --no-zygote"},
        {false, "--disable-gpu --no-sandbox", {}, "--disable-gpu --no-sandbox --no-zygote"},
        {false, "", {QStringLiteral("--no-sandbox")}, "--no-zygote"},
        // Said once.
        {true, "--no-zygote --no-sandbox", {}, "--no-zygote --no-sandbox"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(withRendererLaunch(c.disableSandboxSet, QByteArray(c.flags), c.arguments),
                  QByteArray(c.expected))
            << c.flags << " " << c.disableSandboxSet;
}

}  // namespace
}  // namespace md::host
