// A fresh local store for each library test.
#pragma once
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "hive/hive_service.h"
#include "support/test_support.h"

namespace md::test {

// HiveService is a singleton, so tests are kept apart by opening it on a new folder and closing it
// afterwards.
class LibraryStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        run(HiveService::instance().init(dir_.path()));
    }
    void TearDown() override { HiveService::instance().close(); }
    HiveService& hive() { return HiveService::instance(); }

    // Deleted with the fixture object, which happens after TearDown has closed the store.
    QTemporaryDir dir_;
};

inline std::string s(const QString& q) { return q.toStdString(); }

}  // namespace md::test
