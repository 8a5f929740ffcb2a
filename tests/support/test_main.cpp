// Test entry point: a QApplication (offscreen) so widget, network and
// coroutine tests share one event loop.
#include <gtest/gtest.h>

#include <QApplication>

#include "app/layer_links.h"
#include "core/log.h"
#include "shared/utils/freed_memory.h"

int main(int argc, char** argv) {
    // The allocator as the program sets it up.
    md::keepLargeBlocksApart();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("MelodriftTests"));
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("MELODRIFT_TEST_VERBOSE")) md::log::setQuiet(true);
    // The wiring the program's start does before anything else.
    md::linkLayers();
    return RUN_ALL_TESTS();
}
