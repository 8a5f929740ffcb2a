// What a file dialog offers: runs `open`, which shows a file dialog (in a
// nested loop or not), and cancels the dialog once it is up.
#pragma once
#include <QStringList>
#include <functional>

namespace md::test {

struct OfferedFiles {
    bool shown = false;
    QStringList nameFilters;
};

OfferedFiles cancelNextFileDialog(const std::function<void()>& open, int timeoutMs = 5000);

}  // namespace md::test
