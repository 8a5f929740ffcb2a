// The store of named boxes in one directory. Opening a box that is already
// open hands back the same box. Rule: UI thread only.
#pragma once
#include <QString>
#include <QThreadPool>
#include <map>
#include <memory>

#include "core/async.h"
#include "hive/box.h"

namespace md {

class BoxStore {
public:
    explicit BoxStore(QString directory);
    ~BoxStore();
    BoxStore(const BoxStore&) = delete;
    BoxStore& operator=(const BoxStore&) = delete;

    const QString& directory() const { return directory_; }
    // Throws HiveError when the box cannot be opened.
    Task<Box*> openBox(QString name);
    // The open box of that name, or null.
    Box* box(const QString& name) const;
    void closeAll();

private:
    QString directory_;
    QThreadPool pool_;  // the workers that write the box files
    std::map<QString, std::shared_ptr<Box>> boxes_;
};

}  // namespace md
