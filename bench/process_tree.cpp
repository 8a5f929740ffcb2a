/*
 * Measures CPU time, memory and threads of a process and its descendants through Linux's /proc,
 * and formats the figures by kind. processTree first reads the stat of each numbered directory,
 * links them by parent pid, then reads command line and memory for the members. The totals and
 * strings work on the vector it returns and do not touch /proc. Processes may end between reads,
 * so a failed read gives an empty or default value, not an error.
 */
#include "process_tree.h"

#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

namespace bench {
namespace {

// The fields of /proc/PID/stat after the command name, which may hold spaces.
QList<QByteArray> statFields(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return {};
    const QByteArray line = stat.readAll();
    // Searches for the last bracket since the name may itself contain one, then skips the bracket
    // and the space: "42 (a) b) S 7" gives S at index 0 and 7 at index 1.
    return line.mid(line.lastIndexOf(')') + 2).split(' ');
}

QString kindOf(qint64 pid, bool root) {
    if (root) return QStringLiteral("main");
    QFile f(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("?");
    const QByteArray cmdline = f.readAll();
    // A process that has ended but is not yet reaped has no command line.
    if (cmdline.isEmpty()) return QStringLiteral("ended");
    const QList<QByteArray> args = cmdline.split('\0');
    for (const QByteArray& a : args)
        if (a.startsWith("--type=")) return QString::fromLatin1(a.mid(7));
    return QFileInfo(QString::fromLocal8Bit(args.value(0))).fileName();
}

double pssMb(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    // The colon keeps out lines such as Pss_Anon. The value is in kB, so 2048 gives 2.0.
    for (const QByteArray& l : f.readAll().split('\n'))
        if (l.startsWith("Pss:")) return l.mid(4).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

}  // namespace

std::vector<ProcessCost> processTree(qint64 root) {
    QList<qint64> tree{root};
    QMap<qint64, QList<QByteArray>> fields;
    for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool ok = false;
        const qint64 pid = name.toLongLong(&ok);
        if (ok) fields[pid] = statFields(pid);
    }
    // Passes repeat until none adds a process, since the map is in pid order and a child can have
    // a lower pid than its parent. With root 100, 300 its child and 200 a child of 300, the second
    // pass finds 200.
    for (bool grew = true; grew;) {
        grew = false;
        for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
            if (tree.contains(it.key()) || it.value().size() < 2) continue;
            if (tree.contains(it.value()[1].toLongLong())) {
                tree << it.key();
                grew = true;
            }
        }
    }
    const double tick = 1000.0 / double(sysconf(_SC_CLK_TCK));
    std::vector<ProcessCost> out;
    QMap<qint64, QString> kinds;
    for (qint64 pid : tree) {
        const QList<QByteArray> f = fields.value(pid);
        // After the name: state(0) ppid(1) ... utime(11) stime(12) ... num_threads(17).
        if (f.size() < 18) continue;
        ProcessCost c;
        c.pid = pid;
        c.kind = kindOf(pid, pid == root);
        // A zygote's forks keep its command line; without a sandbox they are the renderers.
        if (kinds.value(f[1].toLongLong()) == QStringLiteral("zygote"))
            c.kind = QStringLiteral("renderer");
        // A parent enters tree before its children, so its kind is already here when they look it
        // up. Stored after the renaming, so a child of a renamed fork is not renamed in turn.
        kinds[pid] = c.kind;
        c.cpuMs = (f[11].toDouble() + f[12].toDouble()) * tick;
        c.threads = f[17].toInt();
        c.pssMb = pssMb(pid);
        out.push_back(c);
    }
    return out;
}

double totalCpuMs(const std::vector<ProcessCost>& tree) {
    double ms = 0;
    for (const ProcessCost& c : tree) ms += c.cpuMs;
    return ms;
}

double totalPssMb(const std::vector<ProcessCost>& tree) {
    double mb = 0;
    for (const ProcessCost& c : tree) mb += c.pssMb;
    return mb;
}

namespace {

// A figure summed per kind, kinds in the order they first come.
QString byKind(const std::vector<ProcessCost>& tree, double ProcessCost::*figure,
               const char* format) {
    QMap<QString, std::pair<double, int>> kinds;
    QStringList order;
    for (const ProcessCost& c : tree) {
        if (!kinds.contains(c.kind)) order << c.kind;
        kinds[c.kind].first += c.*figure;
        kinds[c.kind].second += 1;
    }
    QStringList parts;
    for (const QString& k : order) {
        const auto [sum, n] = kinds.value(k);
        parts << k + QLatin1Char(' ') + QString::asprintf(format, sum) +
                     (n > 1 ? QStringLiteral(" (%1)").arg(n) : QString());
    }
    return parts.join(QStringLiteral(", "));
}

}  // namespace

QString cpuByKind(const std::vector<ProcessCost>& tree) {
    // Works on a copy so the caller's milliseconds stay as they are; in the copy cpuMs holds
    // seconds.
    std::vector<ProcessCost> seconds = tree;
    for (ProcessCost& c : seconds) c.cpuMs /= 1000.0;
    return byKind(seconds, &ProcessCost::cpuMs, "%.2f s");
}

QString pssByKind(const std::vector<ProcessCost>& tree) {
    return byKind(tree, &ProcessCost::pssMb, "%.0f");
}

}  // namespace bench
