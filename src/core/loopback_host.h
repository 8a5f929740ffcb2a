// "localhost" or a loopback address: the one place plain http may go.
#pragma once
#include <QString>

namespace md {
bool isLoopbackHost(const QString& host);
}
