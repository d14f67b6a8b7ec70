// How long a site's page takes to be made ready for Real Preview (its script block put in,
// its own addresses made whole), for pages of growing size full of tags: the fastest of
// several runs, in the processor time of this thread. Also without a site address, where only
// the page's tags are looked through and the block put in.
// Usage: bench_real_preview_page [runs]   (default 7)
#include "preview/RealPreviewOutput.h"

#include <QString>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include <time.h>

using penwick::BlogType;
using penwick::RealPreviewOutput;

namespace {

qint64 threadTimeNs()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1'000'000'000LL + t.tv_nsec;
}

// A page of `items` entries, each with a link, an image and a little text, and a script that
// holds a "</body>" in a string.
QString sitePage(int items)
{
    QString page = QStringLiteral("<!DOCTYPE html><html><head><title>Site</title><link rel=\"stylesheet\" href=\"css/site.css\">"
                                  "<script>var s=\"</body>\";</script></head><body><div class=\"markdown-body\">");
    for (int i = 0; i < items; ++i)
        page += QStringLiteral("<p class=\"entry\"><a href=\"posts/%1.html\">Post %1</a> <img src=\"img/%1.png\" alt=\"\"> "
                               "some words of the entry, <em>stressed</em> and <code>code</code>.</p>\n")
                    .arg(i);
    page += QStringLiteral("</div></body></html>\n");
    return page;
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const QUrl site(QStringLiteral("http://127.0.0.1:8000/post/"));
    std::printf("%10s %12s %12s %18s\n", "entries", "page KiB", "ms", "ms without site");
    for (const int items : { 1000, 10000, 40000 }) {
        const QString page = sitePage(items);
        qint64 best[2] = { std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::max() };
        for (int run = 0; run < runs; ++run) {
            for (int i = 0; i < 2; ++i) {
                const qint64 start = threadTimeNs();
                const QString ready = RealPreviewOutput::preparePageHTML(page, BlogType::GitHub, i == 0 ? site : QUrl());
                best[i] = std::min(best[i], threadTimeNs() - start);
                if (ready.size() <= page.size())
                    return 1;
            }
        }
        std::printf("%10d %12lld %12.2f %18.2f\n", items, static_cast<long long>(page.size() * 2 / 1024), double(best[0]) / 1e6,
            double(best[1]) / 1e6);
    }
    return 0;
}
