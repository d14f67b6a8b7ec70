#pragma once

// The start of a benchmark that makes windows of the program's own parts.

#include "CoreSetup.h"
#include "platform/ApplicationStartup.h"

#include <QApplication>
#include <QTemporaryDir>

namespace penwick::bench {

// Before the application object: configuration, data and cache folders of its own under
// `home`, the offscreen platform unless another was chosen, and the web engine's settings.
inline void prepareProcess(const QTemporaryDir& home)
{
    for (const char* name : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME" })
        qputenv(name, (home.path() + QLatin1Char('/') + QLatin1String(name)).toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    platform::prepareWebEngine();
}

// After it: the benchmark's name and the program's bundled defaults.
inline void prepareApplication()
{
    QApplication::setApplicationName(QStringLiteral("PenwickBench"));
    registerBundledDefaults();
}

} // namespace penwick::bench
