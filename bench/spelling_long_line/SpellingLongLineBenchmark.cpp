// What continuous spelling costs on a line of megabytes (an image pasted as a data URI) with a
// misspelt word after it: the document set, the view scrolled to its end, checked and painted,
// in the processor time of the main thread (the fastest of several runs) and in the steps the
// checker counts. The test suite checks the counted steps (ContinuousSpellingTest), which no
// machine's load changes; the times are for a person to read.
// Usage: bench_spelling_long_line [runs]   (default 5)
#include "BenchApplication.h"

#include "platform/text/ContinuousSpellChecker.h"
#include "platform/text/SpellChecker.h"
#include "platform/text/TextView.h"

#include <QApplication>
#include <QScrollBar>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include <time.h>

using namespace penwick;

namespace {

qint64 threadTimeNs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

QString dataUriText(qsizetype size)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    QString data;
    data.reserve(size);
    quint32 state = 7;
    while (data.size() < size) {
        state = state * 1664525u + 1013904223u;
        data += QLatin1Char(alphabet[(state >> 24) % 64]);
    }
    return QStringLiteral("![shot](data:image/png;base64,") + data + QStringLiteral(")\n\nA wrod after it.\n");
}

} // namespace

int main(int argc, char* argv[])
{
    QTemporaryDir home;
    bench::prepareProcess(home);
    QApplication app(argc, argv);
    bench::prepareApplication();
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

    platform::SpellChecker english(platform::SpellChecker::dictionaryPathFor(QStringLiteral("en_US"),
        platform::SpellChecker::dictionaryDirectories()).value_or(QString()));
    if (!english.isAvailable()) {
        std::fprintf(stderr, "hunspell-en-us is not installed\n");
        return 1;
    }
    for (const qsizetype size : { qsizetype(512 * 1024), qsizetype(2 * 1024 * 1024) }) {
        const QString text = dataUriText(size);
        qint64 fastest = std::numeric_limits<qint64>::max();
        qint64 steps = 0;
        qsizetype marks = 0;
        for (int run = 0; run < runs; ++run) {
            platform::TextView view;
            view.resize(500, 300);
            view.show();
            auto* spelling = new platform::ContinuousSpellChecker(&view, &english);
            spelling->setEnabled(true);
            QApplication::processEvents();
            const qint64 stepsBefore = spelling->steps();
            const qint64 started = threadTimeNs();
            view.setString(text);
            QApplication::processEvents();
            view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
            QApplication::processEvents();
            spelling->checkVisibleText();
            view.grab(); // paints the view and its marks
            fastest = std::min(fastest, threadTimeNs() - started);
            steps = spelling->steps() - stepsBefore;
            marks = spelling->misspelledRanges().size();
        }
        std::printf("line of %lld KiB: %.1f ms of the main thread's processor time (fastest of %d), %lld steps, %lld marks\n",
            static_cast<long long>(size / 1024), double(fastest) / 1e6, runs, static_cast<long long>(steps),
            static_cast<long long>(marks));
    }
    return 0;
}
