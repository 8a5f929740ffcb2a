/*
 * Opens the shared store in a temporary folder kept until the process exits.
 */
#include "hive/hive_service.h"
#include "support/test_support.h"

namespace md::test {

void openTestStore() {
    auto& hive = HiveService::instance();
    if (hive.isOpen()) return;
    static QTemporaryDir dir;
    run(hive.init(dir.path()));
}

}  // namespace md::test
