#include "platform/web/WebProfile.h"

#include "platform/StandardLocations.h"
#include "platform/web/LocalFileGuard.h"
#include "platform/web/PageScheme.h"

#include <QCoreApplication>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

#include <utility>

namespace penwick::platform {

QWebEngineProfile* sharedWebProfile()
{
    static QWebEngineProfile* profile = [] {
        // How glibc's allocator works in the web engine's processes, set in the environment
        // they start with and in theirs alone: they start, from this process's environment of
        // the moment, as the first profile is made. Left to itself, the allocator raises the
        // size of a freed block it keeps rather than hand back to the system with the largest
        // block freed (to tens of megabytes), and each thread that allocates while another does
        // takes a heap of its own, which keeps what its threads freed: a page process of a 3.5 MB
        // document kept some 30 MB more (660 against 630 MB), and by the order of its frees, not
        // always. Fixed sizes and two heaps, as in this program (see shareHeapsAmongThreads). A
        // value the user set stays.
        QList<const char*> setHere;
        for (const auto& [name, value] : { std::pair { "MALLOC_MMAP_THRESHOLD_", "2097152" }, std::pair { "MALLOC_ARENA_MAX", "2" } }) {
            if (!qEnvironmentVariableIsSet(name) && qputenv(name, value))
                setHere.append(name);
        }
        auto* p = new QWebEngineProfile(QCoreApplication::instance());
        for (const char* name : setHere)
            qunsetenv(name);
        QWebEngineSettings* s = p->settings();
        s->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
        // Pages come from PageScheme, under an origin per folder; file: pages would all be one
        // origin that reads every local file.
        s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        // Only windows the user asked for (a click, a key) get as far as the page's policy.
        s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        // No name of a link, nor one a page makes, is looked up before anything loads.
        s->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
        // An address no page can show (mailto:, smb:, a scheme of the page's own...) is never
        // handed to the desktop by the engine, which would do so for any frame a script points
        // there while a click counts: only the link the person activated goes out, through the
        // view's own policy and opener.
        s->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
        p->setUrlRequestInterceptor(new LocalFileGuard({ resourcesDirectory() }, p));
        p->installUrlSchemeHandler(PageScheme::name, PageScheme::instance());
        return p;
    }();
    return profile;
}

} // namespace penwick::platform
