// The page of the external preview window comes back after its process was killed (the system
// out of memory, say) while the person types in the editor, in a window of its own. The engine
// focuses a page that comes back and asks for its window to be activated; with no window manager
// to ask (as here), that takes the keyboard at once, and a window manager raises the window and
// hands it the keyboard too. The same holds for a page lost again in the load that was bringing
// it back.
#include "PaneFixture.h"

#include "X11TestClient.h"
#include "XvfbServer.h"
#include "preview/ExternalPreviewWindowController.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTextCursor>
#include <QWebEnginePage>
#include <QWindow>

#include <csignal>
#include <functional>
#include <sys/types.h>

using namespace penwick;
using namespace penwick::test;

namespace {

// The window each key the X server handed the program went to.
class KeyWindows : public QObject {
public:
    KeyWindows() { qApp->installEventFilter(this); }
    ~KeyWindows() override { qApp->removeEventFilter(this); }

    QList<QWindow*> windows;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && event->spontaneous() && watched->isWindowType())
            windows.append(static_cast<QWindow*>(watched));
        return false;
    }
};

class LostPageKeyboard : public PaneTest {
protected:
    void SetUp() override
    {
        PENWICK_REQUIRE_XVFB();
        ASSERT_TRUE(x11.isConnected());
        PaneTest::SetUp();
    }

    // The person types in the editor, in a window of its own.
    void focusEditor()
    {
        editor->activateWindow();
        editor->setFocus();
        ASSERT_TRUE(waitUntil([&] { return QGuiApplication::focusWindow() == editor->window()->windowHandle() && editor->hasFocus(); }, 60000));
    }

    // Kills the process of the external window's page and types one key after another until the
    // page is back in a new process, then a few more. `delivered` tells whether the program got
    // the key; `kept` whether the keyboard is still where the person put it. Returns the keys typed.
    QString typeWhileThePageComesBack(const std::function<bool(int typed)>& delivered, const std::function<bool()>& kept)
    {
        const qint64 pid = externalView()->page()->renderProcessPid();
        EXPECT_GT(pid, 0);
        if (pid <= 0 || ::kill(pid_t(pid), SIGKILL) != 0)
            return {};
        return typeUntilBack(externalView(), pid, delivered, kept);
    }

    // Types one key after another until the page of `in` is back in a process other than `lost`
    // and loaded, then a few more (see typeWhileThePageComesBack).
    QString typeUntilBack(platform::WebView* in, qint64 lost, const std::function<bool(int typed)>& delivered, const std::function<bool()>& kept)
    {
        QWebEnginePage* page = in->page();
        const auto back = [&] {
            const qint64 now = page->renderProcessPid();
            return now > 0 && now != lost && !in->isLoadPending() && !in->isPageGone();
        };
        QString typed;
        bool keptThroughout = true;
        const auto type = [&] {
            const char key = char('a' + typed.size() % 26);
            x11.pressKeys({ quint32(key) });
            typed += QLatin1Char(key);
            EXPECT_TRUE(waitUntil([&] { return delivered(int(typed.size())); }, 60000)) << "key " << typed.size();
            keptThroughout = keptThroughout && kept();
        };
        // Keys go on while the page comes back, as fast as the program takes them; a machine on
        // which it takes longer only has a longer wait at the end.
        while (!back() && typed.size() < 2000)
            type();
        EXPECT_TRUE(waitUntil([&] {
            keptThroughout = keptThroughout && kept();
            return back();
        }, 120000)) << "the page is back in a new process";
        for (int more = 0; more < 5; ++more)
            type();
        EXPECT_TRUE(keptThroughout) << "the keyboard stayed where the person had it";
        return typed;
    }

    X11TestClient x11;
};

} // namespace

TEST_F(LostPageKeyboard, KeysTypedInTheEditorOfAnotherWindowAllReachIt)
{
    setText(QStringLiteral("# Notes\n\nSome text.\n"));
    controller()->showExternalPreviewWindow();
    ASSERT_TRUE(pane->externalWindow()->isVisible());
    render();
    settle(true);
    QWindow* editorWindow = editor->window()->windowHandle();
    ASSERT_NE(editorWindow, nullptr);
    focusEditor();
    const QString before = editor->string();

    KeyWindows keys;
    const QString typed = typeWhileThePageComesBack([&](int count) { return keys.windows.size() >= count; },
        [&] { return QGuiApplication::focusWindow() == editorWindow && QApplication::focusWidget() == editor.get(); });
    ASSERT_FALSE(typed.isEmpty());
    EXPECT_EQ(keys.windows.count(editorWindow), keys.windows.size()) << "every key went to the editor's window";
    EXPECT_TRUE(waitUntil([&] { return editor->string().size() == before.size() + typed.size(); }, 60000));
    EXPECT_TRUE(editor->string().contains(typed)) << editor->string().toStdString();
}

// The person types in the editor, in a window of its own, while the pane's page is lost in its
// load twice (killed, brought back, killed again: the pane says why it is empty), then mends the
// document and types on while the page comes back in a new process.
TEST_F(LostPageKeyboard, KeysTypedWhileAPageLostInItsLoadsComesBackAllReachTheEditor)
{
    QWindow* editorWindow = editor->window()->windowHandle();
    QWindow* paneWindow = pane->window()->windowHandle();
    ASSERT_NE(editorWindow, nullptr);
    ASSERT_NE(paneWindow, nullptr);
    ASSERT_NE(editorWindow, paneWindow);
    focusEditor();

    // A page whose load never ends: each process is killed while the page loads in it.
    setText(QStringLiteral("# Looping\n\none two three\n\n<script>while (true) {}</script>\n"));
    render();
    qint64 lost = 0;
    for (int loss = 0; loss < 2; ++loss) {
        qint64 pid = 0;
        ASSERT_TRUE(waitUntil([&] {
            pid = view()->page()->renderProcessPid();
            return pid > 0 && pid != lost && view()->isLoadPending();
        }, 120000)) << "loss " << loss;
        ASSERT_EQ(::kill(pid_t(pid), SIGKILL), 0);
        lost = pid;
    }
    ASSERT_TRUE(waitUntil([&] { return view()->isPageGone(); }, 120000));
    EXPECT_FALSE(paneWindow->flags().testFlag(Qt::WindowDoesNotAcceptFocus)) << "the pane's window may be activated while its page is gone";

    // The person, in the editor again, mends the document and types on while the page comes back.
    focusEditor();
    setText(QStringLiteral("# Mended\n\none two three four\n"));
    editor->moveCursor(QTextCursor::End);
    render();
    KeyWindows keys;
    const QString before = editor->string();
    const QString typed = typeUntilBack(view(), lost, [&](int count) { return keys.windows.size() >= count; },
        [&] { return QGuiApplication::focusWindow() == editorWindow && QApplication::focusWidget() == editor.get(); });
    ASSERT_FALSE(typed.isEmpty());
    EXPECT_EQ(keys.windows.count(editorWindow), keys.windows.size()) << "every key went to the editor's window";
    EXPECT_TRUE(waitUntil([&] { return editor->string().size() == before.size() + typed.size(); }, 60000));
    EXPECT_TRUE(waitFor(QStringLiteral("document.querySelector('h1') && document.querySelector('h1').textContent === 'Mended'")))
        << "gone " << view()->isPageGone() << " pending " << view()->isLoadPending() << " pid " << view()->page()->renderProcessPid()
        << " body " << eval(QStringLiteral("document.body ? document.body.innerHTML.slice(0, 300) : 'none'")).toString().toStdString();
}
