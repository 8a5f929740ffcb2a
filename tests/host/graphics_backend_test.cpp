/*
 * Checks webEngineGpuDisabled against a table of environment flags and command-line arguments,
 * where either source alone can turn the GPU off.
 */
#include <gtest/gtest.h>

#include "graphics_backend.h"

namespace md::host {
namespace {

TEST(GraphicsBackend, TheGpuIsOffOnlyWhenTheEngineIsToldSo) {
    struct Case {
        const char* flags;
        QStringList arguments;
        bool off;
    };
    // Only a whole flag counts: --disable-gpu-compositing merely begins like --disable-gpu and
    // leaves the GPU on, while doubled or trailing blanks do no harm.
    const Case cases[] = {
        {"", {}, false},
        {"--disable-gpu", {}, true},
        {"--no-sandbox  --disable-gpu ", {}, true},
        {"--disable-gpu-compositing", {}, false},
        {"--disable-gpu-sandbox --ignore-gpu-blocklist", {}, false},
        {"", {QStringLiteral("score.musicxml"), QStringLiteral("--disable-gpu")}, true},
        {"", {QStringLiteral("--disable-gpu.musicxml")}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(webEngineGpuDisabled(QByteArray(c.flags), c.arguments), c.off)
            << c.flags << " " << c.arguments.join(' ').toStdString();
}

}  // namespace
}  // namespace md::host
