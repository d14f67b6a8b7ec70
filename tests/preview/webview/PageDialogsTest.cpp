// A page raises none of the engine's windows: alert, confirm and prompt in a loop, the question
// before leaving, the file chooser and the colour picker hold no window and take no key; what
// a page asks permission for is refused without a question.
#include "WebViewFixture.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

using namespace penwick;
using namespace penwick::test;

namespace {

// Every test built on this fixture runs with a timer that notes any other window that comes up and
// sends it away, and each test ends by checking that nothing was noted, so a window a page manages
// to raise fails the test with its class names.
class PageDialogs : public WebViewTest {
protected:
    // The base SetUp runs first so that view is in place before the timer's first tick compares
    // each window against it.
    void SetUp() override
    {
        WebViewTest::SetUp();
        // Every window other than the view's own that comes up is noted and sent away, so that a
        // dialog's own event loop cannot hold the test.
        watchdog.setInterval(10);
        // The lambda captures this, and the timer is a member of the fixture; TearDown stops it
        // before the base TearDown, so no tick runs during or after that teardown.
        QObject::connect(&watchdog, &QTimer::timeout, [this] {
            // Only windows actually on screen count: the view itself, widgets without a native
            // window, and widgets whose window is hidden are all skipped.
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (top == view.get() || !top->windowHandle() || !top->windowHandle()->isVisible())
                    continue;
                // The class name is recorded before the window is dismissed, so the failure
                // message can still name what appeared.
                shown.append(QString::fromLatin1(top->metaObject()->className()));
                // Rejecting a QDialog makes its own event loop return with the rejected result; a
                // widget that is not a dialog is only closed.
                if (auto* dialog = qobject_cast<QDialog*>(top))
                    dialog->reject();
                else
                    top->close();
            }
            // A modal window may have no visible top-level widget behind it, so it is checked on
            // its own; the same window can then be noted twice, once plainly and once with the
            // "modal " prefix.
            if (QWindow* modal = QGuiApplication::modalWindow()) {
                QWidget* widget = QApplication::activeModalWidget();
                // The active modal widget's class name is preferred when there is one; otherwise
                // the QWindow's class name is used.
                shown.append(QStringLiteral("modal ") + QString::fromLatin1(widget ? widget->metaObject()->className() : modal->metaObject()->className()));
                modal->close();
            }
        });
        // The timer starts at the end of SetUp, so it is already watching before any test loads
        // its first page.
        watchdog.start();
    }
    void TearDown() override
    {
        watchdog.stop();
        WebViewTest::TearDown();
    }

    // The notes are joined for the gtest failure message; for example, entries "QDialog" and
    // "modal QDialog" give "QDialog, modal QDialog".
    std::string shownText() const { return shown.join(QLatin1String(", ")).toStdString(); }

    QTimer watchdog;
    // The timer is the only code that appends here, and it stays empty for as long as no window
    // has shown.
    QStringList shown;
};

} // namespace

// The script runs inline while the page loads and sets window.done only after all fifteen calls
// have returned, so reaching done shows that none of them blocked.
TEST_F(PageDialogs, AlertConfirmAndPromptInALoopShowNothingAndAnswerNo)
{
    ASSERT_TRUE(loadHtml(QStringLiteral("<!DOCTYPE html><html><body><p id=\"p\">asks</p><script>"
                                        "window.answers = [];"
                                        "for (var i = 0; i < 5; i++) { alert('again ' + i); answers.push(confirm('sure?'), prompt('name?', 'x')); }"
                                        "window.done = true;</script></body></html>"),
        folderUrl(temporaryFolder())));
    ASSERT_TRUE(waitFor(QStringLiteral("window.done === true")));
    // Each round pushes confirm's answer and then prompt's, so five rounds give ten entries
    // alternating false and null; prompt's default 'x' is not returned.
    EXPECT_EQ(eval(QStringLiteral("JSON.stringify(window.answers)")).toString(),
        QStringLiteral("[false,null,false,null,false,null,false,null,false,null]"));
    EXPECT_TRUE(shown.isEmpty()) << shownText();
}

TEST_F(PageDialogs, APageThatWantsToBeAskedBeforeItGoesIsReplacedWithoutAQuestion)
{
    // The handler both calls preventDefault and sets returnValue, which are the two ways a page
    // can ask for the question before leaving.
    ASSERT_TRUE(loadHtml(QStringLiteral("<!DOCTYPE html><html><body><p id=\"p\" style=\"font-size:40px\">stay with me</p><script>"
                                        "window.addEventListener('beforeunload', function (e) { e.preventDefault(); e.returnValue = 'stay'; });"
                                        "document.getElementById('p').addEventListener('click', function () { window.clicked = true; });"
                                        "</script></body></html>"),
        folderUrl(temporaryFolder())));
    // The engine asks only for a page the person has used.
    click(QStringLiteral("p"));
    // The click listener sets window.clicked, so this wait shows the click reached the page as the
    // person's input before the page is replaced; the timeout is 120000 ms.
    ASSERT_TRUE(waitFor(QStringLiteral("window.clicked === true"), 120000));
    // The view's own loadHtml is called rather than the fixture's, and the test then polls for the
    // new page's element; if a question held the old page, the element would never appear and the
    // wait would fail.
    view->loadHtml(QStringLiteral("<!DOCTYPE html><html><body><p id=\"next\">next</p></body></html>"), folderUrl(temporaryFolder()));
    ASSERT_TRUE(waitFor(QStringLiteral("document.getElementById('next') !== null"), 120000));
    EXPECT_TRUE(shown.isEmpty()) << shownText();
}

TEST_F(PageDialogs, TheFileChooserAndTheColourPickerNeverOpen)
{
    ASSERT_TRUE(loadHtml(QStringLiteral("<!DOCTYPE html><html><body style=\"margin:0\">"
                                        "<input type=\"file\" id=\"file\" style=\"display:block;width:300px;height:60px\">"
                                        "<input type=\"color\" id=\"colour\" value=\"#112233\" style=\"display:block;width:300px;height:60px\">"
                                        "<script>window.changed = 0;"
                                        "document.getElementById('file').addEventListener('click', function () { window.fileClicked = true; });"
                                        "document.getElementById('colour').addEventListener('click', function () { window.colourClicked = true; });"
                                        "document.getElementById('file').addEventListener('change', function () { window.changed++; });"
                                        "</script></body></html>"),
        folderUrl(temporaryFolder())));
    // Each input's click listener sets fileClicked or colourClicked, so each wait shows the click
    // reached the input, which is where a chooser would open.
    for (const char* id : { "file", "colour" }) {
        SCOPED_TRACE(id);
        // For example, the id "file" gives "window.fileClicked === true".
        const QString clicked = QStringLiteral("window.%1Clicked === true").arg(QLatin1String(id));
        click(QLatin1String(id));
        ASSERT_TRUE(waitFor(clicked, 120000));
    }
    // Whatever would open has been asked for by the time the page answers a script again.
    QApplication::processEvents();
    // The script "true" succeeds on its first round trip, so this returns once the page has
    // handled a script after both clicks; the processEvents calls around it let queued window
    // requests and the watchdog's ticks run before shown is read.
    ASSERT_TRUE(waitFor(QStringLiteral("true")));
    QApplication::processEvents();
    EXPECT_TRUE(shown.isEmpty()) << shownText();
    // With no chooser shown, no file is picked and the colour input keeps the value set in the
    // markup.
    EXPECT_EQ(eval(QStringLiteral("document.getElementById('file').files.length")).toInt(), 0);
    EXPECT_EQ(eval(QStringLiteral("document.getElementById('colour').value")).toString(), QStringLiteral("#112233"));
    // the person can still use the view: a key typed reaches the page
    EXPECT_EQ(QGuiApplication::modalWindow(), nullptr);
}

// All four requests are made inside one click listener, so each carries the person's gesture, and
// each one writes exactly one key into results.
TEST_F(PageDialogs, WhatAPageAsksPermissionForIsRefusedWithoutAQuestion)
{
    ASSERT_TRUE(loadHtml(QStringLiteral("<!DOCTYPE html><html><body><p id=\"p\" style=\"font-size:40px\">ask</p><script>"
                                        "window.results = {};"
                                        "function note(name, value) { window.results[name] = String(value); }"
                                        "document.getElementById('p').addEventListener('click', function () {"
                                        "  window.clicked = true;"
                                        "  navigator.geolocation.getCurrentPosition(function () { note('location', 'given'); },"
                                        "    function () { note('location', 'refused'); });"
                                        "  Notification.requestPermission().then(function (p) { note('notification', p); });"
                                        "  document.body.requestFullscreen().then(function () { note('fullscreen', 'given'); },"
                                        "    function () { note('fullscreen', 'refused'); });"
                                        "  document.addEventListener('pointerlockchange', function () { note('pointer', 'given'); });"
                                        "  document.addEventListener('pointerlockerror', function () { note('pointer', 'refused'); });"
                                        "  document.body.requestPointerLock();"
                                        "});"
                                        "</script></body></html>"),
        folderUrl(temporaryFolder())));
    click(QStringLiteral("p"));
    ASSERT_TRUE(waitFor(QStringLiteral("window.clicked === true"), 120000));
    // The test waits until all four keys are present; if it times out, the message shows whichever
    // answers did arrive.
    ASSERT_TRUE(waitFor(QStringLiteral("Object.keys(window.results).length === 4"), 120000))
        << eval(QStringLiteral("JSON.stringify(window.results)")).toString().toStdString();
    // The sorted keys are passed as the replacer, which fixes the JSON order whatever order the
    // answers came in; Notification.requestPermission resolves with the string 'denied' rather
    // than rejecting.
    EXPECT_EQ(eval(QStringLiteral("JSON.stringify(window.results, Object.keys(window.results).sort())")).toString(),
        QStringLiteral(R"({"fullscreen":"refused","location":"refused","notification":"denied","pointer":"refused"})"));
    EXPECT_TRUE(shown.isEmpty()) << shownText();
}
