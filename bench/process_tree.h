// What a program and all its child processes cost, read from /proc: CPU
// time, memory and threads of each, and the kind of each (a web engine's
// helpers name theirs with --type=).
#pragma once
#include <QString>
#include <QtGlobal>
#include <vector>

namespace bench {

struct ProcessCost {
    qint64 pid = 0;
    // "main", the helper's --type= (gpu-process, zygote, utility, renderer), or
    // "renderer" for a zygote's fork.
    QString kind;
    double cpuMs = 0;  // user and system time since the process started
    double pssMb = 0;
    int threads = 0;
};

// The process and its descendants alive now, the root first.
std::vector<ProcessCost> processTree(qint64 root);

double totalCpuMs(const std::vector<ProcessCost>& tree);
double totalPssMb(const std::vector<ProcessCost>& tree);

// CPU time per kind, e.g. "main 1.20 s, renderer 0.80 s (2)".
QString cpuByKind(const std::vector<ProcessCost>& tree);
// Memory per kind in MB, e.g. "main 700, renderer 1642 (2)".
QString pssByKind(const std::vector<ProcessCost>& tree);

}  // namespace bench
