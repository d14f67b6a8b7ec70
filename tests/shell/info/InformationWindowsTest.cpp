// The What's New window (when it shows, what it records, where its links go) and the credits
// window (made once, listing every component the programs are linked with).
#include "PageInput.h"
#include "PageScripts.h"
#include "TestSupport.h"
#include "platform/UserDefaults.h"
#include "platform/web/PageScheme.h"
#include "platform/web/WebPage.h"
#include "platform/web/WebView.h"
#include "shell/InformationWindows.h"
#include "common/Prefs.h"
#include "shell/TVXAppDelegate.h"
#include "shell/TVXCreditsWindowController.h"
#include "shell/TVXDraftsMenu.h"
#include "shell/WhatNewWindowController.h"
#include "common/WindowPlacement.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace penwick;

namespace {

platform::UserDefaults& defaults()
{
    return platform::UserDefaults::standard();
}

QString bundledVersion()
{
    return QStringLiteral("0.1.0");
}

class WhatsNew : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Links the page asks to open are recorded in `opened` instead of reaching a browser. The
        // opener captures this fixture, so TearDown clears it before the fixture is gone.
        platform::WebView::setDefaultUrlOpener([this](const QUrl& url) { opened.append(url); });
        // Each modal run gets `whileShown` and then its window is closed.
        QObject::connect(&windows, &InformationWindows::whatsNewWindowWillRun, &windows, [this](WhatNewWindowController* c) {
            ++runs;
            // With a zero timeout the step runs only once the event loop is turning, which is
            // after the modal run has begun. With `c` as the context object, Qt drops the call if
            // the controller is destroyed first. Closing the window ends the run, which lets the
            // blocking whatsNew() call return to the test.
            QTimer::singleShot(0, c, [this, c] {
                ASSERT_TRUE(c->window()->isVisible());
                ASSERT_TRUE(c->window()->isModal());
                if (whileShown)
                    whileShown(c);
                c->window()->close();
            });
        });
    }
    // The defaults store is shared by every test. Both keys are removed, and the bundled version
    // is registered again, because one test registers other real versions, one of them invalid.
    void TearDown() override
    {
        platform::WebView::setDefaultUrlOpener({});
        defaults().removeObject(Prefs::WHATS_NEW_VERSION);
        defaults().removeObject(Prefs::WHATS_NEW_REAL_VERSION);
        defaults().registerDefaults({ { Prefs::WHATS_NEW_REAL_VERSION, bundledVersion() } });
    }

    // `runs` counts the windows announced by whatsNewWindowWillRun. An empty `whileShown` means
    // the window closes as soon as it has appeared.
    InformationWindows windows;
    int runs = 0;
    std::function<void(WhatNewWindowController*)> whileShown;
    QList<QUrl> opened;
};

TEST_F(WhatsNew, TheBundledVersionIsRegistered)
{
    // It is read through object(), so a value that is only a registered default counts as present.
    EXPECT_EQ(defaults().object(Prefs::WHATS_NEW_REAL_VERSION).toString(), bundledVersion());
    EXPECT_TRUE(QFile::exists(WhatNewWindowController::pagePath()));
}

// An invalid QVariant in `real` means no version is registered; in `shown`, it means no version
// has ever been recorded.
TEST_F(WhatsNew, ItIsDueWhenTheRealVersionIsMissingOrDifferent)
{
    struct Case {
        QVariant real; // invalid: missing
        QVariant shown; // invalid: never shown
        bool due;
    };
    // Due is decided by comparing the two as strings, so "2.0 " differs from "2.0" and is due.
    // Only the first case, with equal values, is not due.
    const Case cases[] = {
        { QStringLiteral("2.0"), QStringLiteral("2.0"), false },
        { QStringLiteral("2.0"), QStringLiteral("1.9"), true },
        { QStringLiteral("2.0"), QVariant(), true },
        { QStringLiteral("2.0"), QStringLiteral("2.0 "), true }, // compared as strings
        { QVariant(), QStringLiteral("2.0"), true },
        { QVariant(), QVariant(), true },
    };
    for (const Case& c : cases) {
        // Labels any failure with the pair being tested, for example "2.0 / 1.9".
        SCOPED_TRACE(c.real.toString().toStdString() + " / " + c.shown.toString().toStdString());
        // Each case replaces the registered default, so no earlier case carries over into the
        // next.
        defaults().registerDefaults({ { Prefs::WHATS_NEW_REAL_VERSION, c.real } });
        defaults().setValue(Prefs::WHATS_NEW_VERSION, c.shown);
        EXPECT_EQ(InformationWindows::isWhatsNewDueAtLaunch(), c.due);
    }
}

TEST_F(WhatsNew, AtLaunchItShowsOnceAndRecordsTheVersionAfterClosing)
{
    // A shown version older than the bundled one makes the window due at launch.
    defaults().setValue(Prefs::WHATS_NEW_VERSION, QStringLiteral("0.0.9"));
    whileShown = [](WhatNewWindowController*) {
        EXPECT_EQ(defaults().stringForKey(Prefs::WHATS_NEW_VERSION), "0.0.9") << "recorded only once it has closed";
    };
    // This call blocks until the fixture closes the window. Only after that is the bundled version
    // written as the shown version.
    windows.showWhatsNewAtLaunchIfDue();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(defaults().stringForKey(Prefs::WHATS_NEW_VERSION), bundledVersion());
    // The next launch shows nothing.
    windows.showWhatsNewAtLaunchIfDue();
    EXPECT_EQ(runs, 1);
}

TEST_F(WhatsNew, TheMenuCommandShowsItAndWritesNoSetting)
{
    // With the bundled version already recorded, nothing is due, so the two runs show the menu
    // command ignores the due check.
    defaults().setValue(Prefs::WHATS_NEW_VERSION, bundledVersion());
    windows.whatsNew();
    windows.whatsNew();
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(defaults().stringForKey(Prefs::WHATS_NEW_VERSION), bundledVersion());
    // The real version only ever comes from the registered default; showing the window never
    // writes it.
    EXPECT_FALSE(defaults().hasValue(Prefs::WHATS_NEW_REAL_VERSION));

    // With no shown version the window would be due at launch, yet the menu command still records
    // nothing.
    defaults().removeObject(Prefs::WHATS_NEW_VERSION);
    windows.whatsNew();
    EXPECT_FALSE(defaults().hasValue(Prefs::WHATS_NEW_VERSION));
}

TEST_F(WhatsNew, ALinkOpensInTheBrowserOnceAndThePageStays)
{
    // The page's state is copied out inside the hook, because the window and its view are gone
    // once whatsNew() returns.
    QUrl pageAfter;
    QString titleAfter;
    whileShown = [&](WhatNewWindowController* c) {
        platform::WebView* view = c->webView();
        // The page must finish loading before the click, or the link may not be in the document
        // yet.
        ASSERT_TRUE(test::waitForScript(view, QStringLiteral("document.readyState == 'complete'")));
        // A person's click: a page's own script clicking a link opens nothing.
        ASSERT_TRUE(test::clickInPage(view, QStringLiteral("a[href=\"https://prismjs.com/\"]")));
        // Opening is asynchronous; this waits up to 120000 ms for the opener to record the link.
        ASSERT_TRUE(test::waitUntil([&] { return !opened.isEmpty(); }, 120000));
        // A request without an address is answered too: refused, with nothing opened.
        EXPECT_FALSE(c->decidePolicyForNavigation({ QUrl(), platform::NavigationKind::LinkClicked, true }));
        pageAfter = view->url();
        titleAfter = test::evaluate(view, QStringLiteral("document.title")).toString();
    };
    windows.whatsNew();
    EXPECT_EQ(opened, QList<QUrl> { QUrl(QStringLiteral("https://prismjs.com/")) });
    // toFileUrl turns the view's page address into a file URL. The match shows the view never
    // navigated to the clicked link and still shows the page on disk.
    EXPECT_EQ(platform::PageScheme::toFileUrl(pageAfter), QUrl::fromLocalFile(WhatNewWindowController::pagePath()));
    EXPECT_EQ(titleAfter, "What's New in Penwick");
}

TEST_F(WhatsNew, OnceClosedItsPageProcessEnds)
{
    // A pid of 0 means the hook never ran. ASSERT_GT then stops the test before it checks /proc.
    qint64 pid = 0;
    whileShown = [&](WhatNewWindowController* c) {
        ASSERT_TRUE(test::waitForScript(c->webView(), QStringLiteral("document.readyState == 'complete'")));
        pid = c->webView()->webPage()->renderProcessPid();
    };
    windows.whatsNew();
    ASSERT_GT(pid, 0);
    // Gone, or ended and not yet reaped.
    auto ended = [pid] {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return true;
        const QByteArray line = stat.readAll();
        return line.mid(line.lastIndexOf(')') + 2, 1) == "Z";
    };
    EXPECT_TRUE(test::waitUntil(ended, 60000));
}

TEST_F(WhatsNew, APersonClosesItWithEscapeCtrlWOrTheCloseButton)
{
    enum class Way { Escape, CtrlW, Button };
    // The same window is opened once for each way of closing it. SCOPED_TRACE shows the way as 0,
    // 1 or 2.
    for (const Way way : { Way::Escape, Way::CtrlW, Way::Button }) {
        SCOPED_TRACE(int(way));
        bool closedByPerson = false;
        whileShown = [&](WhatNewWindowController* c) {
            QDialog* window = c->window();
            platform::WebView* view = c->webView();
            ASSERT_TRUE(test::waitForScript(view, QStringLiteral("document.readyState == 'complete'")));
            // Key events are only delivered to the focus widget of the active window, so the
            // window is made active and the view is focused first.
            QApplication::setActiveWindow(window);
            view->setFocus();
            ASSERT_TRUE(test::waitUntil([&] { return window->isActiveWindow() && QApplication::focusWidget(); }));
            // The keys go where the page has put the focus.
            QWidget* focused = QApplication::focusWidget();
            if (way == Way::Escape)
                QTest::keyClick(focused, Qt::Key_Escape);
            else if (way == Way::CtrlW)
                QTest::keyClick(focused, Qt::Key_W, Qt::ControlModifier);
            else {
                auto* buttons = window->findChild<QDialogButtonBox*>();
                ASSERT_NE(buttons, nullptr);
                QPushButton* close = buttons->button(QDialogButtonBox::Close);
                ASSERT_NE(close, nullptr);
                ASSERT_TRUE(close->isVisible());
                QTest::mouseClick(close, Qt::LeftButton);
            }
            // Only the key or click can hide the window within 5000 ms. If it fails to, the
            // fixture's queued close still ends the run, so the test fails instead of hanging.
            closedByPerson = test::waitUntil([&] { return !window->isVisible(); }, 5000);
        };
        windows.whatsNew();
        EXPECT_TRUE(closedByPerson);
    }
}

// This test builds no fixture, so it makes its own connection that closes the window at once, and
// it clears the setting itself at the end.
TEST(WhatsNewAtLaunch, TheApplicationShowsItOnceTheLaunchHasFinished)
{
    TVXAppDelegate delegate(nullptr);
    int runs = 0;
    QObject::connect(delegate.informationWindows(), &InformationWindows::whatsNewWindowWillRun, &delegate,
        [&](WhatNewWindowController* c) {
            ++runs;
            QTimer::singleShot(0, c, [c] { c->window()->close(); });
        });
    defaults().setValue(Prefs::WHATS_NEW_VERSION, QStringLiteral("0.0.1"));
    // The first finished launch finds 0.0.1 recorded and shows the window. Closing it records the
    // bundled version, so the second launch finds nothing due.
    delegate.applicationDidFinishLaunching();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(defaults().stringForKey(Prefs::WHATS_NEW_VERSION), bundledVersion());
    delegate.applicationDidFinishLaunching();
    EXPECT_EQ(runs, 1) << "the next launch shows nothing";
    // The delegate's menu command shows the window even when nothing is due.
    delegate.whatsNew();
    EXPECT_EQ(runs, 2);
    defaults().removeObject(Prefs::WHATS_NEW_VERSION);
}

TEST(WhatsNewAtLaunch, TheDraftsMenuIsFilledOnlyAfterTheWindowCloses)
{
    // The drafts folder is emptied and remade, so the menu lists only the files this test writes.
    const QString folder = TVXDraftsMenu::draftsFolder();
    QDir(folder).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(folder));
    auto writeDraft = [&](const QString& name) {
        QFile file(folder + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("draft text");
    };
    writeDraft(QStringLiteral("1_Left behind.pwtemp"));
    QMenu menu;
    TVXDraftsMenu drafts;
    drafts.setDraftFilesMenu(&menu);
    TVXAppDelegate delegate(nullptr);
    delegate.addDraftsMenu(&drafts);
    // The menu title keeps only the name: the numbered prefix and the extension of "1_Left
    // behind.pwtemp" are gone, leaving "Left behind".
    auto titles = [&] {
        QStringList shown;
        for (QAction* action : menu.actions())
            shown << action->text().section(QStringLiteral(" \u2014 "), 0, 0); // the name, before its date and first line
        return shown;
    };
    // This stays empty unless the window was shown. Once it is set, it holds the menu as it was
    // while the window was open.
    std::optional<QStringList> whileShown;
    QObject::connect(delegate.informationWindows(), &InformationWindows::whatsNewWindowWillRun, &delegate,
        [&](WhatNewWindowController* c) {
            QTimer::singleShot(0, c, [&, c] {
                whileShown = titles();
                c->window()->close();
            });
        });
    defaults().setValue(Prefs::WHATS_NEW_VERSION, QStringLiteral("0.0.1"));
    delegate.applicationDidFinishLaunching();
    ASSERT_TRUE(whileShown.has_value()) << "What's New was shown";
    // While What's New is open, the drafts menu is still empty. It is filled only after the window
    // closes.
    EXPECT_TRUE(whileShown->isEmpty()) << whileShown->join(", ").toStdString();
    EXPECT_EQ(titles(), QStringList { "Left behind" });

    // A closed tab refills it.
    writeDraft(QStringLiteral("2_Another.pwtemp"));
    // Closing a tab rereads the folder, so the draft written after launch is listed after the
    // first one.
    delegate.didCloseTabItemForWindowController(nullptr);
    EXPECT_EQ(titles(), (QStringList { "Left behind", "Another" }));
    defaults().removeObject(Prefs::WHATS_NEW_VERSION);
    QDir(folder).removeRecursively();
}

// --- Credits ---

struct Component {
    // These are the first two tab-separated columns of the list. The third column is not read
    // here.
    QString name, licence;
    // Packages come from the fourth column and library prefixes from the fifth, each separated by
    // spaces. A "-" in the fifth column means no libraries.
    QStringList packages, libraries;
};

// A missing file gives an empty list. So does any line without exactly five tab-separated fields,
// and the size check in the coverage test then fails. Empty lines and lines starting with '#' are
// skipped.
QList<Component> componentList()
{
    QList<Component> components;
    QFile file(QStringLiteral(PENWICK_SOURCE_DIR "/scripts/components.tsv"));
    if (!file.open(QIODevice::ReadOnly))
        return components;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() != 5)
            return {};
        components.append({ fields[0], fields[1], fields[3].split(QLatin1Char(' '), Qt::SkipEmptyParts),
            fields[4] == QLatin1String("-") ? QStringList() : fields[4].split(QLatin1Char(' '), Qt::SkipEmptyParts) });
    }
    return components;
}

// Takes the first `PACKAGES=( ... )` block of the install script. Text after a '#' on each line is
// dropped, and the rest is split on whitespace. With no such block the capture is empty, and so is
// the list.
QStringList installedPackages()
{
    QFile file(QStringLiteral(PENWICK_SOURCE_DIR "/scripts/install-deps.sh"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString script = QString::fromUtf8(file.readAll());
    const auto block = QRegularExpression(QStringLiteral("PACKAGES=\\(([^)]*)\\)")).match(script);
    QStringList packages;
    for (QString line : block.captured(1).split(QLatin1Char('\n'))) {
        line = line.section(QLatin1Char('#'), 0, 0);
        packages += line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    }
    return packages;
}

// The libraries a program or library names as needed.
QStringList neededLibraries(const QString& binary)
{
    // Runs `readelf -d` and keeps the names in brackets from its NEEDED entries. For example,
    // "(NEEDED) Shared library: [libc.so.6]" gives "libc.so.6". Output that does not finish within
    // 30000 ms gives an empty list.
    QProcess readelf;
    readelf.start(QStringLiteral("readelf"), { QStringLiteral("-d"), binary });
    if (!readelf.waitForFinished(30000))
        return {};
    QStringList needed;
    const QString out = QString::fromUtf8(readelf.readAllStandardOutput());
    for (auto it = QRegularExpression(QStringLiteral("\\(NEEDED\\)\\s+Shared library: \\[([^\\]]+)\\]")).globalMatch(out); it.hasNext();)
        needed.append(it.next().captured(1));
    return needed;
}

TEST(Credits, TheFoldersTheListNamesExist)
{
    QFile file(QStringLiteral(PENWICK_SOURCE_DIR "/scripts/components.tsv"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The comment lines at the top name the files and folders that go with the list.
    QString text;
    // Only comment lines are searched, because only they name the files and folders that go with
    // the list.
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char('#')))
            text += line + QLatin1Char('\n');
    }
    int named = 0;
    // A path counts only if it starts with one of the five top folders. Each path found must exist
    // under the source folder.
    for (auto it = QRegularExpression(QStringLiteral("\\b((?:tests|scripts|app|core|resources)/[\\w/.-]+)")).globalMatch(text); it.hasNext();) {
        const QString path = it.next().captured(1);
        ++named;
        EXPECT_TRUE(QFileInfo::exists(QStringLiteral(PENWICK_SOURCE_DIR "/") + path)) << path.toStdString();
    }
    // At least two paths must be named, so a header that names nothing cannot pass.
    EXPECT_GE(named, 2);
}

TEST(Credits, TheListCoversEveryLinkedLibraryAndComesFromTheInstallScript)
{
    const QList<Component> components = componentList();
    // Fewer than ten components usually means a line broke the five-field format, which empties
    // the whole list.
    ASSERT_GE(components.size(), 10) << "the list reads as five tab-separated fields a line";
    const QStringList installed = installedPackages();
    ASSERT_FALSE(installed.isEmpty());
    for (const Component& component : components) {
        for (const QString& package : component.packages)
            EXPECT_TRUE(installed.contains(package)) << component.name.toStdString() << ": " << package.toStdString();
    }
    // A component matches when its name starts with the required text. "Qt 6" therefore accepts
    // any longer name that begins with it.
    for (const char* required : { "Qt 6", "cmark-gfm", "Discount", "LibYAML", "SQLite", "ICU", "MathJax", "Prism", "Hunspell",
             "eSpeak NG", "libsndfile" }) {
        EXPECT_TRUE(std::any_of(components.begin(), components.end(),
            [&](const Component& c) { return c.name.startsWith(QLatin1String(required)); }))
            << required;
    }
    int checked = 0;
    // The four binaries come from build macros. Each one must name at least one needed library, or
    // readelf failed.
    for (const char* binary : { PENWICK_PROGRAM, PENWICK_MINI_PROGRAM, PENWICK_MINI_APPLICATION, PENWICK_CORE_LIBRARY }) {
        const QStringList needed = neededLibraries(QString::fromLocal8Bit(binary));
        ASSERT_FALSE(needed.isEmpty()) << binary;
        for (const QString& library : needed) {
            // Libraries of the program's own build are not credited.
            if (library.startsWith(QLatin1String("libPenwick")))
                continue; // our own
            ++checked;
            EXPECT_TRUE(std::any_of(components.begin(), components.end(),
                [&](const Component& c) {
                    // A library is covered when it starts with any prefix in any component. A
                    // prefix "libfoo" covers "libfoo.so.1".
                    return std::any_of(c.libraries.begin(), c.libraries.end(), [&](const QString& prefix) { return library.startsWith(prefix); });
                }))
                << binary << " links " << library.toStdString() << ", which the credits do not name";
        }
    }
    // More than ten libraries have to be checked, so an empty readelf result cannot pass
    // unnoticed.
    EXPECT_GT(checked, 10);
}

TEST(Credits, TheWindowIsMadeOnceShowsEveryComponentAndClosesWithCtrlW)
{
    InformationWindows windows;
    windows.showCredits();
    TVXCreditsWindowController* first = windows.creditsWindowController();
    ASSERT_NE(first, nullptr);
    QWidget* window = first->window();
    ASSERT_TRUE(test::waitUntil([&] { return window->isVisible(); }));
    // Closing only hides the window. The second showCredits() must show the same controller and
    // window, not build new ones.
    window->close();
    windows.showCredits();
    EXPECT_EQ(windows.creditsWindowController(), first) << "made once, kept";
    EXPECT_EQ(first->window(), window);
    EXPECT_TRUE(window->isVisible());

    QTextBrowser* text = first->creditsTextView();
    EXPECT_TRUE(text->isReadOnly());
    const QString shown = text->toPlainText();
    // Every component's name and licence must appear somewhere in the plain text of the window.
    for (const Component& component : componentList()) {
        EXPECT_TRUE(shown.contains(component.name)) << component.name.toStdString();
        EXPECT_TRUE(shown.contains(component.licence)) << component.licence.toStdString();
    }

    QApplication::setActiveWindow(window);
    ASSERT_TRUE(test::waitUntil([&] { return window->isActiveWindow(); }));
    // The check runs right after the key, with no wait, so Ctrl+W must hide the window while the
    // key is being handled.
    QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(window->isVisible());
}

TEST(Credits, EscapeClosesTheWindowWhereverTheFocusIs)
{
    InformationWindows windows;
    windows.showCredits();
    TVXCreditsWindowController* credits = windows.creditsWindowController();
    ASSERT_NE(credits, nullptr);
    QWidget* window = credits->window();
    ASSERT_TRUE(test::waitUntil([&] { return window->isVisible(); }));
    QApplication::setActiveWindow(window);
    // Focus is put on the text browser, and the test waits until it holds the focus, so that
    // Escape is tested from inside the text.
    credits->creditsTextView()->setFocus();
    ASSERT_TRUE(test::waitUntil([&] { return window->isActiveWindow() && QApplication::focusWidget() == credits->creditsTextView(); }));
    // The key goes to the text, as a person's would.
    QTest::keyClick(credits->creditsTextView(), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
}

TEST(Credits, TheWindowOpensCentredAndWholeOnItsScreen)
{
    // Placed by nobody, the window opens at the screen's corner (or, under a window manager,
    // wherever it likes, bottom cut off on a short screen).
    InformationWindows windows;
    windows.showCredits();
    QWidget* window = windows.creditsWindowController()->window();
    ASSERT_TRUE(test::waitUntil([&] { return window->isVisible(); }));
    const QRect area = window->screen()->availableGeometry();
    EXPECT_TRUE(area.contains(window->frameGeometry())) << "whole on the screen";
    // Centred means the frame's centre lies within 2 pixels, by Manhattan distance, of the centre
    // of the screen's available area. This allows for halves lost to integer rounding.
    EXPECT_LE((window->frameGeometry().center() - area.center()).manhattanLength(), 2) << "centred";
}

TEST(Credits, AWindowTallerThanTheScreenIsFittedAndCentred)
{
    // The frame adds 1 pixel left, right and bottom, and 20 pixels on top for the title bar. A 520
    // by 560 window is therefore 522 by 581 with its frame.
    const QMargins titleBar(1, 20, 1, 1);
    const struct {
        const char* where;
        QSize size;
        QRect screen;
        QRect expected;
    } cases[] = {
        { "room enough", { 520, 560 }, { 0, 0, 1280, 1000 }, { 379, 229, 520, 560 } },
        { "a short screen: fitted, title bar on", { 520, 560 }, { 0, 0, 1024, 500 }, { 251, 20, 520, 479 } },
        { "a second screen", { 520, 560 }, { 1280, 0, 800, 600 }, { 1419, 29, 520, 560 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        const QRect placed = centredWindowGeometry(c.size, titleBar, c.screen);
        EXPECT_EQ(placed, c.expected);
        // The placed window plus its frame must lie wholly within the screen, title bar included.
        EXPECT_TRUE(c.screen.contains(placed.marginsAdded(titleBar)));
    }
}

} // namespace

// The page and About name one version: the program's own.
TEST_F(WhatsNew, ThePageNamesTheProgramsVersion)
{
    // The application version is set for this test only and put back after the window has closed.
    const QString before = QApplication::applicationVersion();
    QApplication::setApplicationVersion(QStringLiteral("9.8.7"));
    QString shown;
    whileShown = [&](WhatNewWindowController* c) {
        platform::WebView* view = c->webView();
        // The page fills in the version itself after loading, so the test waits until that text is
        // no longer empty before reading it.
        ASSERT_TRUE(test::waitForScript(view, QStringLiteral("document.querySelector('.app-version').textContent != ''")));
        shown = test::evaluate(view, QStringLiteral("document.querySelector('.version').textContent")).toString();
    };
    windows.whatsNew();
    QApplication::setApplicationVersion(before);
    EXPECT_EQ(shown, QStringLiteral("Version 9.8.7"));
}
