/*
 * Tests ShadowScripts from the outside: collectScripts maps application identifiers to executable
 * script files found in shipped and user folders, and runScript starts the matching script for a
 * RunningApplication and later hands the parsed ShadowItem list to a callback from the event loop.
 * The handle runScript returns owns the run, and destroying it stops the script. Each test works
 * in its own test::PrivateFolders, reads error lines through test::StdoutCapture and spins the
 * event loop with test::waitUntil. The time limit set by setTimeoutMs is shared by every run, so
 * tests that change it put kTimeoutMs back afterwards.
 */
#include "ShadowScripts.h"

#include "MiniTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <cstdio>
#include <signal.h>

using namespace penwick;

namespace {

// Builds a RunningApplication with fixed values that tests check word for word; the environment
// test expects its pid, window id and title to come back as "ed|4242|77|notes.md - Editor". Tests
// of the shipped script overwrite pid with a real process.
RunningApplication application(const QString& identifier)
{
    RunningApplication app;
    app.pid = 4242;
    app.identifier = identifier;
    app.localizedName = QStringLiteral("Editor");
    app.executablePath = QStringLiteral("/usr/bin/editor");
    app.windowId = 77;
    app.windowTitle = QStringLiteral("notes.md - Editor");
    return app;
}

// Wraps a shell body into an executable script text, so script("echo '[]'") gives "#!/bin/sh\necho
// '[]'\n".
QByteArray script(const QByteArray& body)
{
    return "#!/bin/sh\n" + body + "\n";
}

// Longer than any test may run: the waits below end with what they wait for.
constexpr int kReplyMs = 10 * 60 * 1000;

// Runs the program's script and waits for its reply; `ran` tells whether there was a run.
QList<ShadowItem> run(const RunningApplication& app, bool* ran = nullptr, int timeoutMs = kReplyMs)
{
    // An optional tells "no reply yet" apart from a reply with no entries.
    std::optional<QList<ShadowItem>> reply;
    // What a script answers is checked with all the time a busy machine may need to start and
    // run it; only a test of the time limit itself runs under the real one.
    ShadowScripts::setTimeoutMs(timeoutMs);
    // The limit is put back right after runScript returns, so this relies on a run taking the
    // limit that holds when it starts.
    auto handle = ShadowScripts::runScript(ShadowScripts::collectScripts(), app,
                                           [&](const QList<ShadowItem>& items) { reply = items; });
    ShadowScripts::setTimeoutMs(ShadowScripts::kTimeoutMs);
    // A null handle means no script was found for the identifier and no callback will come.
    if (ran)
        *ran = handle != nullptr;
    if (!handle)
        return {};
    // The callback must not fire inside runScript itself.
    EXPECT_FALSE(reply.has_value()) << "the reply comes from the event loop";
    // However long a busy machine takes: a script that runs on is stopped by the runner itself.
    EXPECT_TRUE(test::waitUntil([&] { return reply.has_value(); }, kReplyMs));
    // If the wait failed, an empty list is returned, so the calling test goes on to report its own
    // expectations.
    return reply.value_or(QList<ShadowItem>());
}

// The first block runs before any script exists, so collection and run must both come back empty
// and print nothing.
TEST(ShadowScripts, TheUsersScriptWinsAndAddsIdentifiers)
{
    test::PrivateFolders folders;
    {
        test::StdoutCapture output;
        EXPECT_TRUE(ShadowScripts::collectScripts().isEmpty());
        bool ran = true;
        EXPECT_TRUE(run(application(QStringLiteral("org.example.Editor")), &ran).isEmpty());
        EXPECT_FALSE(ran);
        EXPECT_TRUE(output.text().isEmpty()) << "missing folders are no error: " << output.text().toStdString();
    }
    test::PrivateFolders::write(folders.shippedScripts() + QStringLiteral("org.example.Editor.sh"), script("echo '[]'"));
    test::PrivateFolders::write(folders.shippedScripts() + QStringLiteral("org.example.Other.sh"), script("echo '[]'"));
    // Written with false, this file is expected to be left out, as the check below says.
    test::PrivateFolders::write(folders.shippedScripts() + QStringLiteral("org.example.Plain.sh"), script("echo '[]'"), false);
    // The same identifier exists in both folders with different extensions; the user folder's file
    // must be the one collected.
    const QString user = test::PrivateFolders::write(folders.userScripts() + QStringLiteral("org.example.Editor.py"), script("echo '[]'"));
    // With no extension, the key is what precedes the last dot, so this file is collected as
    // "org.example".
    const QString added = test::PrivateFolders::write(folders.userScripts() + QStringLiteral("org.example.New"), script("echo '[]'"));
    const auto scripts = ShadowScripts::collectScripts();
    EXPECT_EQ(scripts.value(QStringLiteral("org.example.Editor")), user);
    EXPECT_EQ(scripts.value(QStringLiteral("org.example")), added) << "the last dot starts an extension";
    EXPECT_TRUE(scripts.contains(QStringLiteral("org.example.Other")));
    EXPECT_FALSE(scripts.contains(QStringLiteral("org.example.Plain"))) << "not executable";
}

TEST(ShadowScripts, RepliesBecomeEntries)
{
    test::PrivateFolders folders;
    // Of the six elements only a.md, b.md and c.md have a string title and a string path; the one
    // without path, the numeric title and the bare string are dropped. c.md is kept, but its
    // "active" is not a boolean, so isActive stays unset, as items[2] checks.
    test::PrivateFolders::write(folders.userScripts() + QStringLiteral("ed.sh"), script(R"(cat <<'JSON'
[{"title": "a.md", "path": "/tmp/a.md"},
 {"path": "/tmp/b.md", "title": "b.md", "active": true},
 {"title": "no path"},
 {"title": 12, "path": "/tmp/numeric"},
 {"title": "c.md", "path": "/tmp/c.md", "active": "yes"},
 "not an object"]
JSON)"));
    const auto items = run(application(QStringLiteral("ed")));
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].title, QStringLiteral("a.md"));
    EXPECT_FALSE(items[0].isActive.has_value());
    EXPECT_EQ(items[1].path, QStringLiteral("/tmp/b.md"));
    EXPECT_EQ(items[1].isActive, std::optional<bool>(true));
    // Each entry also carries the identifier and executable path of the application it came from,
    // and its tool tip is its path.
    EXPECT_EQ(items[1].sourceIdentifier, QStringLiteral("ed"));
    EXPECT_EQ(items[1].sourceAppPath, QStringLiteral("/usr/bin/editor"));
    EXPECT_EQ(items[1].toolTip, QStringLiteral("/tmp/b.md"));
    EXPECT_FALSE(items[2].isActive.has_value());
}

TEST(ShadowScripts, TheEnvironmentReachesTheScript)
{
    test::PrivateFolders folders;
    // The four variables are joined by '|' into the title and the application path goes into the
    // path, so one entry shows all five values the script received.
    test::PrivateFolders::write(folders.userScripts() + QStringLiteral("ed.sh"), script(R"(
printf '[{"title":"%s|%s|%s|%s","path":"%s"}]' "$PENWICK_APP_ID" "$PENWICK_APP_PID" "$PENWICK_WINDOW_ID" "$PENWICK_WINDOW_TITLE" "$PENWICK_APP_PATH"
)"));
    const auto items = run(application(QStringLiteral("ed")));
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].title, QStringLiteral("ed|4242|77|notes.md - Editor"));
    EXPECT_EQ(items[0].path, QStringLiteral("/usr/bin/editor"));
}

TEST(ShadowScripts, FailingScriptsGiveNoEntriesAndOneErrorLine)
{
    struct Case {
        const char* name;
        QByteArray body;
        const char* reason;
    };
    // The sleeping script tells where it runs, so that its end can be seen.
    const QString sleeperPid = test::temporaryFolder() + QStringLiteral("/sleeps.pid");
    // Each case names a script, its body and a fragment of the expected error line: the sleep
    // outlasts the limit, "huge" writes 2097152 bytes, which is 2 MiB, "status" prints a valid
    // array but exits with 3, and "crash" sends itself SIGSEGV.
    const Case cases[] = {
        { "sleeps", "echo $$ > '" + sleeperPid.toUtf8() + "'; sleep 10; echo '[]'", "was stopped" },
        { "garbage", "echo 'this is not json'", "no JSON" },
        { "object", "echo '{\"title\":\"a\",\"path\":\"/a\"}'", "not a JSON array" },
        { "huge", "head -c 2097152 /dev/zero | tr '\\0' 'x'", "more than 1 MiB" },
        { "status", "echo '[]'; exit 3", "status 3" },
        { "crash", "kill -SEGV $$", "crashed" },
    };
    for (const Case& c : cases) {
        // Fresh folders for every case, so only this case's script is collected.
        test::PrivateFolders folders;
        const QString path = test::PrivateFolders::write(folders.userScripts() + QString::fromLatin1(c.name) + QStringLiteral(".sh"), script(c.body));
        QElapsedTimer timer;
        timer.start();
        QList<ShadowItem> items;
        QString logged;
        {
            test::StdoutCapture output;
            const bool sleeps = QByteArray(c.name) == "sleeps";
            // Only the sleeping case runs under the real limit; the others get the long one so a
            // slow machine cannot turn them into timeouts.
            items = run(application(QString::fromLatin1(c.name)), nullptr, sleeps ? ShadowScripts::kTimeoutMs : kReplyMs);
            logged = output.text();
        }
        if (QByteArray(c.name) == "sleeps") {
            // The lower bound sits just under the two seconds the message names.
            EXPECT_GE(timer.elapsed(), 1900) << "a slow script has its two seconds";
            // Stopped, not waited for: the script has ended by the time its reply came, ten
            // seconds before its sleep would have.
            QFile told(sleeperPid);
            ASSERT_TRUE(told.open(QIODevice::ReadOnly));
            const qint64 pid = told.readAll().trimmed().toLongLong();
            ASSERT_GT(pid, 0);
            EXPECT_TRUE(test::processEnded(pid)) << "the sleeping script still runs";
        }
        EXPECT_TRUE(items.isEmpty()) << c.name;
        // Exactly one line is logged, beginning with the script's path and naming the reason.
        EXPECT_EQ(logged.count(QLatin1Char('\n')), 1) << c.name << ": " << logged.toStdString();
        EXPECT_TRUE(logged.startsWith(QStringLiteral("Error: Shadow script ") + path)) << logged.toStdString();
        EXPECT_TRUE(logged.contains(QString::fromLatin1(c.reason))) << c.name << ": " << logged.toStdString();
    }
}

// A script that hangs is stopped with everything it started, and the event loop runs meanwhile.
TEST(ShadowScripts, AStoppedScriptTakesItsChildrenAlong)
{
    test::PrivateFolders folders;
    const QString childFile = folders.home + QStringLiteral("/child");
    test::PrivateFolders::write(folders.userScripts() + QStringLiteral("hangs.sh"),
                                script("sleep 100 &\necho $! > '" + childFile.toUtf8() + "'\nsleep 100"));
    std::optional<QList<ShadowItem>> reply;
    QString logged;
    qint64 scriptPid = 0;
    {
        test::StdoutCapture output;
        auto handle = ShadowScripts::runScript(ShadowScripts::collectScripts(), application(QStringLiteral("hangs")),
                                               [&](const QList<ShadowItem>& items) { reply = items; });
        ASSERT_TRUE(handle);
        // Waiting for the pid file ensures the child exists before its end is checked.
        ASSERT_TRUE(test::waitUntil([&] { return QFileInfo(childFile).size() > 0; }, 60000));
        scriptPid = handle->processId();
        EXPECT_GT(scriptPid, 0);
        EXPECT_FALSE(reply.has_value()) << "the script still runs while the event loop goes on";
        // This run keeps the default limit, so the reply comes only after the runner has stopped
        // the script.
        ASSERT_TRUE(test::waitUntil([&] { return reply.has_value(); }, 60000));
        logged = output.text();
    }
    EXPECT_TRUE(reply->isEmpty());
    EXPECT_TRUE(logged.contains(QStringLiteral("was stopped"))) << logged.toStdString();
    QFile file(childFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const qint64 child = file.readAll().trimmed().toLongLong();
    ASSERT_GT(child, 0);
    // The child is polled because its end may follow the reply; the script itself must already be
    // gone.
    EXPECT_TRUE(test::waitUntil([&] { return test::processEnded(child); }, 60000)) << "the script's child was left running";
    EXPECT_TRUE(test::processEnded(scriptPid));
}

// Dropping a run stops the script and its children, and no reply comes.
TEST(ShadowScripts, DroppingARunStopsItsScript)
{
    test::PrivateFolders folders;
    const QString childFile = folders.home + QStringLiteral("/child");
    test::PrivateFolders::write(folders.userScripts() + QStringLiteral("hangs.sh"),
                                script("sleep 100 &\necho $! > '" + childFile.toUtf8() + "'\nsleep 100"));
    bool replied = false;
    auto handle = ShadowScripts::runScript(ShadowScripts::collectScripts(), application(QStringLiteral("hangs")),
                                           [&](const QList<ShadowItem>&) { replied = true; });
    ASSERT_TRUE(handle);
    ASSERT_TRUE(test::waitUntil([&] { return QFileInfo(childFile).size() > 0; }, 60000));
    const qint64 scriptPid = handle->processId();
    // Destroying the handle must stop the script and everything it started.
    handle.reset();
    QFile file(childFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const qint64 child = file.readAll().trimmed().toLongLong();
    EXPECT_TRUE(test::waitUntil([&] { return test::processEnded(child) && test::processEnded(scriptPid); }, 60000));
    // Any reply queued by the stopped run would be delivered here, so replied staying false shows
    // none was sent.
    QCoreApplication::processEvents();
    EXPECT_FALSE(replied);
}

// Nothing a script started runs on once the script ended or was stopped: children in the
// background, children keeping its output, children in sessions of their own and double forks.
// Each child writes its process id before the script goes on, so that it surely ran.
TEST(ShadowScripts, NothingAScriptStartedOutlivesIt)
{
    // How a run ends: the script answers by itself, the runner stops it at the limit, or the test
    // drops the handle.
    enum class End { Itself, TimedOut, Dropped };
    struct Case {
        const char* name;
        const char* start; // starts $CHILD, a program that writes its id, then sleeps
        End end;
    };
    // The cases cover a background child with its output redirected, one still holding the
    // script's output, one in its own session, and one started from a subshell that exits at once,
    // leaving the child to another parent.
    const Case cases[] = {
        { "background", "$CHILD >/dev/null 2>&1 &", End::Itself },
        { "keeps-output", "$CHILD &", End::Itself },
        { "session", "setsid $CHILD >/dev/null 2>&1 &", End::Itself },
        { "double-fork", "( setsid $CHILD >/dev/null 2>&1 & ) &", End::Itself },
        { "session-timed-out", "setsid $CHILD >/dev/null 2>&1 &", End::TimedOut },
        { "double-fork-dropped", "( setsid $CHILD >/dev/null 2>&1 & ) &", End::Dropped },
    };
    for (const Case& c : cases) {
        test::PrivateFolders folders;
        const QString pidFile = folders.home + QStringLiteral("/child-pid");
        // The child writes its own pid and then execs sleep, so that pid stays the one to watch.
        const QString child = test::PrivateFolders::write(folders.home + QStringLiteral("/child.sh"),
                                                          script("echo $$ > '" + pidFile.toUtf8() + "'\nexec sleep 300"));
        // The script starts the child, polls every 10 ms until the pid file has content, and then
        // either answers with an empty array or sleeps to be stopped or dropped.
        const QByteArray body = "CHILD='" + child.toUtf8() + "'\n" + QByteArray(c.start) + "\n"
            + "while [ ! -s '" + pidFile.toUtf8() + "' ]; do sleep 0.01; done\n"
            + (c.end == End::Itself ? "echo '[]'" : "sleep 300");
        test::PrivateFolders::write(folders.userScripts() + QString::fromLatin1(c.name) + QStringLiteral(".sh"), script(body));
        std::optional<QList<ShadowItem>> reply;
        qint64 keeper = 0;
        {
            test::StdoutCapture output;
            auto handle = ShadowScripts::runScript(ShadowScripts::collectScripts(), application(QString::fromLatin1(c.name)),
                                                   [&](const QList<ShadowItem>& items) { reply = items; });
            ASSERT_TRUE(handle) << c.name;
            keeper = handle->processId();
            ASSERT_TRUE(test::waitUntil([&] { return QFileInfo(pidFile).size() > 0; }, 60000)) << c.name;
            // For TimedOut the reply comes only once the runner has stopped the script at the
            // default limit.
            if (c.end == End::Dropped)
                handle.reset();
            else
                EXPECT_TRUE(test::waitUntil([&] { return reply.has_value(); }, 60000)) << c.name;
        }
        if (c.end == End::Itself) {
            ASSERT_TRUE(reply.has_value()) << c.name;
            EXPECT_TRUE(reply->isEmpty()) << c.name;
        }
        QFile file(pidFile);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.name;
        const qint64 childPid = file.readAll().trimmed().toLongLong();
        ASSERT_GT(childPid, 0) << c.name;
        EXPECT_TRUE(test::waitUntil([&] { return test::processEnded(childPid); }, 60000)) << c.name << ": the child runs on";
        EXPECT_TRUE(test::waitUntil([&] { return test::processEnded(keeper); }, 60000)) << c.name;
        // A child left running is killed here, so a later case does not inherit it.
        if (!test::processEnded(childPid))
            ::kill(pid_t(childPid), SIGKILL);
    }
}

// The editors' script marks active the one file the title names, matching names and paths whole.
TEST(ShadowScripts, TheShippedEditorScriptMatchesWholeNamesAndPaths)
{
    test::PrivateFolders folders;
    // What the shipped script answers, however long a busy machine takes to run it.
    ShadowScripts::setTimeoutMs(kReplyMs);
    // The scope guard puts the limit back even when an ASSERT leaves the test early.
    const auto restore = qScopeGuard([] { ShadowScripts::setTimeoutMs(ShadowScripts::kTimeoutMs); });
    qputenv("PENWICK_RESOURCES", QByteArray()); // the shipped scripts
    const QString notes = folders.home + QStringLiteral("/notes");
    for (const char* file : { "a.md", "data.md", "sub/a.md" })
        test::PrivateFolders::write(notes + QLatin1Char('/') + QString::fromLatin1(file), "text", false);
    QProcess editor;
    editor.setWorkingDirectory(notes);
    // sh takes "editor" as its $0 and the rest as arguments it never reads, but they stay in its
    // command line with notes as its working folder; "--flag" is expected to be skipped, leaving
    // three files.
    editor.start(QStringLiteral("sh"), { QStringLiteral("-c"), QStringLiteral("sleep 60; :"), QStringLiteral("editor"),
                                          QStringLiteral("a.md"), QStringLiteral("data.md"), QStringLiteral("--flag"),
                                          QStringLiteral("sub/a.md") });
    ASSERT_TRUE(editor.waitForStarted(60000));
    RunningApplication app = application(QStringLiteral("org.geany.Geany"));
    // The application's pid points at this process, so the shipped script inspects its arguments
    // and working folder.
    app.pid = editor.processId();
    struct Case {
        QString title;
        const char* active; // the active file under notes/, or "" for none
    };
    // The folder in parentheses picks sub/a.md over a.md; "metadata.md" and "a.mdx" contain a file
    // name without being it and must mark nothing, like "Untitled".
    const Case cases[] = {
        { QStringLiteral("…/data.md - Geany"), "data.md" },
        { QStringLiteral("data.md - Geany"), "data.md" },
        { notes + QStringLiteral("/sub/a.md - Kate"), "sub/a.md" },
        { QStringLiteral("a.md (~/notes/sub) - gedit"), "sub/a.md" },
        { QStringLiteral("a.md (~/notes) - gedit"), "a.md" },
        { QStringLiteral("*a.md - Mousepad"), "a.md" },
        { QStringLiteral("metadata.md - Geany"), "" },
        { QStringLiteral("a.mdx - Geany"), "" },
        { QStringLiteral("Untitled - Geany"), "" },
    };
    for (const Case& c : cases) {
        app.windowTitle = c.title;
        const QList<ShadowItem> items = run(app);
        ASSERT_EQ(items.size(), 3) << c.title.toStdString();
        QStringList active;
        for (const ShadowItem& item : items) {
            if (item.isActive.value_or(false))
                active << item.path.mid(notes.size() + 1);
        }
        EXPECT_EQ(active, c.active[0] ? QStringList { QString::fromUtf8(c.active) } : QStringList()) << c.title.toStdString();
    }
    editor.kill();
    editor.waitForFinished(5000);
}

// A file whose name is not UTF-8 is left out; the other files are listed.
TEST(ShadowScripts, TheShippedEditorScriptLeavesOutNamesThatAreNotUtf8)
{
    test::PrivateFolders folders;
    // What the shipped script answers, however long a busy machine takes to run it.
    ShadowScripts::setTimeoutMs(kReplyMs);
    const auto restore = qScopeGuard([] { ShadowScripts::setTimeoutMs(ShadowScripts::kTimeoutMs); });
    qputenv("PENWICK_RESOURCES", QByteArray()); // the shipped scripts
    const QByteArray notes = QFile::encodeName(folders.home + QStringLiteral("/notes"));
    ASSERT_TRUE(QDir().mkpath(QFile::decodeName(notes)));
    // This name holds a byte that is not valid UTF-8 on its own, so it is built and created as raw
    // bytes.
    const QByteArray latin1 = notes + "/lat\xe9n.md";
    const QByteArray plain = notes + "/plain.md";
    // fopen takes the bytes as they are, which a QString path could not carry.
    for (const QByteArray& name : { latin1, plain }) {
        FILE* file = std::fopen(name.constData(), "w");
        ASSERT_NE(file, nullptr);
        std::fclose(file);
    }
    // The arguments as bytes, as the editor was given them.
    QProcess editor;
    // The outer shell builds the name with printf from an octal escape, so the argument holds the
    // raw byte, then execs the inner shell, keeping the same pid; $1 is notes and $2 the plain
    // file.
    editor.start(QStringLiteral("sh"), { QStringLiteral("-c"), QStringLiteral("exec sh -c 'sleep 60; :' editor \"$(printf '%s/lat\\351n.md' \"$1\")\" \"$2\""),
                                          QStringLiteral("sh"), QFile::decodeName(notes), QFile::decodeName(plain) });
    ASSERT_TRUE(editor.waitForStarted(60000));
    RunningApplication app = application(QStringLiteral("org.kde.kate"));
    app.pid = editor.processId();
    app.windowTitle = QStringLiteral("plain.md - Kate");
    QByteArray cmdline;
    // Until the exec has happened the pid still shows the outer command line, so the test waits
    // for the raw name to appear there.
    ASSERT_TRUE(test::waitUntil([&] {
        QFile file(QStringLiteral("/proc/%1/cmdline").arg(app.pid));
        cmdline = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        return cmdline.contains(latin1);
    }, 10000));
    const QList<ShadowItem> items = run(app);
    editor.kill();
    editor.waitForFinished(5000);
    // Only plain.md is listed, and it is active because the title names it.
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].path, QFile::decodeName(plain));
    EXPECT_EQ(items[0].isActive, std::optional<bool>(true));
}

// One file is one path however the editor was started ("./a.md", through a link, by its whole
// path); "-dash.md" after "--" is a file; a name with a line break or a control character is read
// whole and written as JSON allows.
TEST(ShadowScripts, TheShippedEditorScriptGivesEachFileOnceByItsRealPathAndReadsEveryName)
{
    test::PrivateFolders folders;
    qputenv("PENWICK_RESOURCES", QByteArray()); // the shipped scripts
    const QString notes = folders.home + QStringLiteral("/notes");
    const QString link = folders.home + QStringLiteral("/notes-link");
    const QString newline = QStringLiteral("new\nline.md");
    const QString control = QStringLiteral("ctl\x01x.md");
    for (const QString& file : { QStringLiteral("plain.md"), QStringLiteral("-dash.md"), newline, control })
        test::PrivateFolders::write(notes + QLatin1Char('/') + file, "text", false);
    // Working from the link, "./plain.md" and the link-based path both lead to the same real file.
    ASSERT_TRUE(QFile::link(notes, link));
    QProcess editor;
    editor.setWorkingDirectory(link);
    // "--flag" is expected to be skipped, while "-dash.md" after "--" counts as a file, as do the
    // names with a line break and a control character.
    editor.start(QStringLiteral("sh"), { QStringLiteral("-c"), QStringLiteral("sleep 60; :"), QStringLiteral("editor"),
                                          QStringLiteral("./plain.md"), link + QStringLiteral("/plain.md"), QStringLiteral("--flag"),
                                          QStringLiteral("--"), QStringLiteral("-dash.md"), newline, control });
    ASSERT_TRUE(editor.waitForStarted(60000));
    RunningApplication app = application(QStringLiteral("org.gnome.gedit"));
    app.pid = editor.processId();
    app.windowTitle = QStringLiteral("plain.md (~/notes-link) - gedit");
    const QList<ShadowItem> items = run(app);
    editor.kill();
    editor.waitForFinished(5000);
    // Expected paths use the resolved folder, since each file is reported by its real path rather
    // than through the link.
    const QString real = QFileInfo(notes).canonicalFilePath();
    QStringList titles, paths;
    for (const ShadowItem& item : items) {
        titles << item.title;
        paths << item.path;
    }
    // plain.md appears once although it was given twice, and the order follows the arguments.
    EXPECT_EQ(titles, (QStringList { QStringLiteral("plain.md"), QStringLiteral("-dash.md"), newline, control }));
    EXPECT_EQ(paths, (QStringList { real + QStringLiteral("/plain.md"), real + QStringLiteral("/-dash.md"), real + QLatin1Char('/') + newline,
                         real + QLatin1Char('/') + control }));
    ASSERT_FALSE(items.isEmpty());
    // The title names plain.md in ~/notes-link, so the first entry is the active one.
    EXPECT_EQ(items[0].isActive, std::optional<bool>(true));
}

TEST(ShadowScripts, AnEmptyArrayOrNoScriptIsNoError)
{
    test::PrivateFolders folders;
    test::PrivateFolders::write(folders.userScripts() + QStringLiteral("ed.sh"), script("echo '[]'"));
    test::StdoutCapture output;
    EXPECT_TRUE(run(application(QStringLiteral("ed"))).isEmpty());
    // "none" has no script, so run returns at once with nothing, and nothing may be logged.
    EXPECT_TRUE(run(application(QStringLiteral("none"))).isEmpty());
    const QString logged = output.text();
    EXPECT_TRUE(logged.isEmpty());
}

} // namespace
