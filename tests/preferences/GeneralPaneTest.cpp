/*
 * Tests for the general preferences pane, which makes Penwick the default Markdown editor and
 * switches the PenwickMini login item, plus two helpers used on the way: the desktop-entry text
 * builder and the direct writer of mimeapps.list. DesktopEnvironmentTest points the XDG
 * configuration, data and runtime variables at temporary folders, places Penwick's desktop file
 * there, and clears SHOW_PW_MINI, then restores everything in TearDown. Results are checked from
 * outside the pane: by running xdg-mime, reading the written files, the message label's text and
 * colour, and captured standard output.
 */
#include "PrefsTestSupport.h"

#include "TestSupport.h"
#include "preferences/GeneralPreferencesViewController.h"
#include "platform/DefaultApplications.h"
#include "platform/DesktopEntries.h"
#include "platform/UserDefaults.h"
#include "common/PenwickDesktopEntry.h"
#include "common/PenwickMiniService.h"
#include "common/Prefs.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLocalSocket>
#include <QProcessEnvironment>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>

using namespace penwick;
using penwick::test::writeFile;

namespace {

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
}

// A private XDG configuration and data folder (holding Penwick's desktop file), no desktop
// named, for one test; the variables are restored afterwards.
class DesktopEnvironmentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Records each variable's value and whether it was set at all, so TearDown can unset one
        // that was absent instead of leaving it set to empty.
        for (const char* var : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CURRENT_DESKTOP", "XDG_RUNTIME_DIR" })
            saved.append({ var, qgetenv(var), qEnvironmentVariableIsSet(var) });
        config = test::temporaryFolder() + "/config";
        data = test::temporaryFolder() + "/data";
        // Switching PenwickMini off talks to a running one: only ever to the test's own.
        runtime = test::temporaryFolder() + "/runtime";
        QDir().mkpath(runtime);
        // Owner-only permissions, as the XDG base-directory spec requires of a runtime folder.
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_CONFIG_HOME", config.toLocal8Bit());
        qputenv("XDG_DATA_HOME", data.toLocal8Bit());
        qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
        qunsetenv("XDG_CURRENT_DESKTOP");
        // Penwick's entry in the private data folder, so the button finds an existing, runnable
        // entry unless a test removes it.
        writeFile(data + "/applications/" + GeneralPreferencesViewController::desktopFileId(),
            "[Desktop Entry]\nType=Application\nName=Penwick\nExec=Penwick %F\nMimeType=text/markdown;\n");
        // Cleared here and in TearDown so the check box starts unticked and no value leaks between
        // tests.
        platform::UserDefaults::standard().removeObject(Prefs::SHOW_PW_MINI);
    }
    void TearDown() override
    {
        for (const Saved& s : saved) {
            if (s.set)
                qputenv(s.name, s.value);
            else
                qunsetenv(s.name);
        }
        platform::UserDefaults::standard().removeObject(Prefs::SHOW_PW_MINI);
    }

    // Asks the real xdg-mime for the current Markdown default, allowing up to 60 s, and trims the
    // trailing newline.
    static QString xdgMimeQuery()
    {
        QProcess process;
        process.start("xdg-mime", { "query", "default", "text/markdown" });
        EXPECT_TRUE(process.waitForFinished(60000));
        return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
    }
    QString message() const { return pane.messageLbl()->text(); }
    // Red or green text is read from the label palette's WindowText role.
    QColor messageColour() const { return pane.messageLbl()->palette().color(QPalette::WindowText); }

    struct Saved {
        const char* name;
        QByteArray value;
        bool set;
    };
    QList<Saved> saved;
    QString config, data, runtime;
    // Constructed with the fixture, which gtest does before SetUp runs, so the pane exists before
    // the XDG variables are redirected.
    GeneralPreferencesViewController pane;
};

const QString kYay = "Penwick is now your default Markdown editor. Yay!";
const QString kSad = "Couldn't make it default editor. This is sad :(";

} // namespace

TEST_F(DesktopEnvironmentTest, TheButtonMakesPenwickTheDefaultMarkdownEditor)
{
    // The test needs the real tool to check the result.
    ASSERT_FALSE(QStandardPaths::findExecutable("xdg-mime").isEmpty()) << "xdg-utils is installed by scripts/install-deps.sh";
    EXPECT_EQ(pane.identifier(), "GeneralPreferences");
    EXPECT_EQ(pane.toolbarItemLabel(), "General");
    EXPECT_FALSE(pane.toolbarItemImage().isNull());

    // Other groups and other types in the list must survive the change.
    writeFile(config + "/mimeapps.list", "[Added Associations]\ntext/plain=gedit.desktop;\n\n[Default Applications]\n"
                                         "text/markdown=other.desktop;\nimage/png=eog.desktop;\n");
    pane.defaultEditorButton()->click();
    EXPECT_EQ(message(), kYay);
    // Success shows in dark green, RGB 0, 0.5, 0.
    EXPECT_EQ(messageColour(), QColor::fromRgbF(0, 0.5, 0, 1));
    EXPECT_EQ(xdgMimeQuery(), "org.penwick.Penwick.desktop");
    const QByteArray list = contents(config + "/mimeapps.list");
    EXPECT_TRUE(list.contains("text/plain=gedit.desktop;")) << list.toStdString();
    EXPECT_TRUE(list.contains("image/png=eog.desktop;")) << list.toStdString();

    // Appearing clears the message.
    pane.viewWillAppear();
    EXPECT_EQ(message(), "");
    EXPECT_TRUE(pane.enableMiniCheckBox()->isEnabled());
}

// The first press succeeds; then XDG_CONFIG_HOME names a plain file, so no list can be written
// there. The second press must report failure rather than keep the earlier success message.
TEST_F(DesktopEnvironmentTest, AFailureIsShownInRedAndEachPressStartsAfresh)
{
    pane.defaultEditorButton()->click();
    EXPECT_EQ(message(), kYay);
    const QString file = test::temporaryFolder() + "/not-a-folder";
    writeFile(file);
    qputenv("XDG_CONFIG_HOME", file.toLocal8Bit());
    pane.defaultEditorButton()->click();
    EXPECT_EQ(message().section('\n', 0, 0), kSad);
    EXPECT_FALSE(message().section('\n', 1).isEmpty()) << "the reason follows";
    // Failure shows in red, RGB 0.8, 0, 0.
    EXPECT_EQ(messageColour(), QColor::fromRgbF(0.8, 0, 0, 1));
}

TEST_F(DesktopEnvironmentTest, WithNoEntryAnywhereTheButtonWritesPenwicksOwnAndTheDefaultTakes)
{
    const QString entry = data + "/applications/" + GeneralPreferencesViewController::desktopFileId();
    // Removes Penwick's entry from the private folder; the system folder below has only another
    // editor, which xdg-mime reports before the click.
    QFile::remove(entry);
    // The desktop's other folders hold none of Penwick's, but another Markdown editor that the
    // desktop falls back on when the entry named is not one it can run.
    const QString system = test::temporaryFolder() + "/system-data";
    writeFile(system + "/applications/other.desktop",
        "[Desktop Entry]\nType=Application\nName=Other\nExec=sh %F\nMimeType=text/markdown;\n");
    writeFile(system + "/applications/mimeinfo.cache", "[MIME Cache]\ntext/markdown=other.desktop;\n");
    qputenv("XDG_DATA_DIRS", system.toLocal8Bit());
    ASSERT_EQ(xdgMimeQuery(), "other.desktop");
    writeFile(config + "/mimeapps.list", "[Default Applications]\ntext/markdown=other.desktop;\n");

    pane.defaultEditorButton()->click();
    EXPECT_EQ(message(), kYay);
    EXPECT_EQ(xdgMimeQuery(), "org.penwick.Penwick.desktop");
    ASSERT_TRUE(QFile::exists(entry));
    const QByteArray text = contents(entry);
    // The written entry runs the current executable, here the test binary, with %F for files.
    EXPECT_TRUE(text.contains("\nExec=" + QCoreApplication::applicationFilePath().toUtf8() + " %F\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("\nMimeType=text/markdown;")) << text.toStdString();
    // Validation runs only where desktop-file-validate is installed.
    if (!QStandardPaths::findExecutable("desktop-file-validate").isEmpty()) {
        QProcess validate;
        validate.start("desktop-file-validate", { entry });
        ASSERT_TRUE(validate.waitForFinished(60000));
        EXPECT_EQ(validate.exitCode(), 0) << validate.readAllStandardOutput().toStdString();
    }
    // The companion tells Penwick's windows apart by it, and so finds their shadow script.
    const auto found = platform::DesktopEntries::entryForWMClass("Penwick");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id, "org.penwick.Penwick");

    // An entry that runs is left as it is, whoever wrote it.
    const QByteArray own = "[Desktop Entry]\nType=Application\nName=Mine\nExec=sh %F\nMimeType=text/markdown;\n";
    // A hand-written but runnable entry is not replaced on the next press.
    writeFile(entry, own);
    pane.defaultEditorButton()->click();
    EXPECT_EQ(message(), kYay);
    EXPECT_EQ(contents(entry), own);
}

TEST(PenwickDesktopEntryText, AProgramPathIsQuotedOnlyWhereItMustBe)
{
    struct Case {
        QString program;
        QString exec;
    };
    // Expected quoting: a plain path stays bare; a path with a space is quoted; inside quotes "$"
    // is escaped with a backslash that is itself doubled, so the source literal "\\\\$" yields \\$
    // in the file; "%" becomes "%%" quoted or not.
    const Case cases[] = {
        { "/usr/bin/Penwick", "Exec=/usr/bin/Penwick %F\n" },
        { "/opt/my apps/Penwick", "Exec=\"/opt/my apps/Penwick\" %F\n" },
        { "/opt/a$b/Penwick", "Exec=\"/opt/a\\\\$b/Penwick\" %F\n" },
        { "/opt/100%/Penwick", "Exec=/opt/100%%/Penwick %F\n" },
    };
    for (const Case& c : cases)
        EXPECT_TRUE(PenwickDesktopEntry::text(c.program).contains("\n" + c.exec)) << PenwickDesktopEntry::text(c.program).toStdString();
}

TEST_F(DesktopEnvironmentTest, AFailureChangesNothingAndSaysWhy)
{
    const QString applications = data + "/applications";
    const QString entry = applications + "/" + GeneralPreferencesViewController::desktopFileId();
    // No applications folder and an empty system data folder, so no Penwick entry exists anywhere.
    ASSERT_TRUE(QDir(applications).removeRecursively());
    const QString nowhere = test::temporaryFolder() + "/system-data";
    QDir().mkpath(nowhere);
    qputenv("XDG_DATA_DIRS", nowhere.toLocal8Bit());
    const QByteArray list = "[Default Applications]\ntext/markdown=other.desktop;\n";
    writeFile(config + "/mimeapps.list", list);

    // No entry can be written: a file stands where the applications folder belongs.
    writeFile(applications, "not a folder");
    pane.defaultEditorButton()->click();
    EXPECT_EQ(message().section('\n', 0, 0), kSad);
    EXPECT_TRUE(message().section('\n', 1).contains(applications)) << message().toStdString();
    EXPECT_EQ(messageColour(), QColor::fromRgbF(0.8, 0, 0, 1));
    EXPECT_EQ(contents(config + "/mimeapps.list"), list);

    // The entry can be written but the default cannot be kept: the entry goes again.
    ASSERT_TRUE(QFile::remove(applications));
    const QString file = test::temporaryFolder() + "/not-a-folder";
    writeFile(file);
    // Now the entry is written, but the list cannot be, so the new entry is removed again and the
    // list on disk is untouched; XDG_CONFIG_HOME is pointed back only to read it.
    qputenv("XDG_CONFIG_HOME", file.toLocal8Bit());
    pane.defaultEditorButton()->click();
    EXPECT_EQ(message().section('\n', 0, 0), kSad);
    EXPECT_FALSE(message().section('\n', 1).isEmpty());
    EXPECT_FALSE(QFile::exists(entry));
    qputenv("XDG_CONFIG_HOME", config.toLocal8Bit());
    EXPECT_EQ(contents(config + "/mimeapps.list"), list);
}

TEST_F(DesktopEnvironmentTest, WithoutXdgMimeTheListIsWrittenDirectly)
{
    // setDefault returns 0 on success and nonzero on failure.
    const platform::DefaultApplications direct(QStringLiteral(""));
    // Only the text/markdown line under [Default Applications] is replaced; the comment, the
    // text/html line and the [Removed Associations] entry for the same type are kept, and the new
    // value ends with ";".
    writeFile(config + "/mimeapps.list", "# mine\n[Default Applications]\ntext/html=firefox.desktop\ntext/markdown=old.desktop;\n"
                                         "[Removed Associations]\ntext/markdown=x.desktop;\n");
    EXPECT_EQ(direct.setDefault("org.penwick.Penwick.desktop", "text/markdown"), 0);
    EXPECT_EQ(contents(config + "/mimeapps.list"), "# mine\n[Default Applications]\ntext/html=firefox.desktop\n"
                                                   "text/markdown=org.penwick.Penwick.desktop;\n"
                                                   "[Removed Associations]\ntext/markdown=x.desktop;\n");
    EXPECT_EQ(direct.queryDefault("text/markdown"), "org.penwick.Penwick.desktop");
    EXPECT_EQ(xdgMimeQuery(), "org.penwick.Penwick.desktop") << "the desktop's own tool reads what was written";

    // A list without the group gains it; a missing list is created.
    EXPECT_EQ(direct.setDefault("a.desktop", "text/x-rst"), 0);
    EXPECT_TRUE(contents(config + "/mimeapps.list").contains("[Default Applications]\ntext/x-rst=a.desktop;\n"));
    QFile::remove(config + "/mimeapps.list");
    EXPECT_EQ(direct.setDefault("a.desktop", "text/markdown"), 0);
    EXPECT_EQ(contents(config + "/mimeapps.list"), "[Default Applications]\ntext/markdown=a.desktop;\n");

    const QString file = test::temporaryFolder() + "/plain";
    writeFile(file);
    // A plain file as the configuration folder makes the write fail with a nonzero result.
    qputenv("XDG_CONFIG_HOME", file.toLocal8Bit());
    EXPECT_NE(direct.setDefault("a.desktop", "text/markdown"), 0);
}

TEST_F(DesktopEnvironmentTest, TheBoxWritesAndRemovesTheAutostartEntry)
{
    const QString entry = config + "/autostart/" + PenwickMiniService::kAutostartFileName;
    // Unticked at first because SetUp cleared SHOW_PW_MINI.
    EXPECT_FALSE(pane.enableMiniCheckBox()->isChecked());
    pane.enableMiniCheckBox()->click();
    EXPECT_TRUE(platform::UserDefaults::standard().boolForKey(Prefs::SHOW_PW_MINI));
    ASSERT_TRUE(QFile::exists(entry));
    const QByteArray text = contents(entry);
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\nType=Application\n")) << text.toStdString();
    // The Exec line ends with a quoted path to the PenwickMini program.
    EXPECT_TRUE(text.contains("/PenwickMini\"\n")) << text.toStdString();
    if (!QStandardPaths::findExecutable("desktop-file-validate").isEmpty()) {
        QProcess validate;
        validate.start("desktop-file-validate", { entry });
        ASSERT_TRUE(validate.waitForFinished(60000));
        EXPECT_EQ(validate.exitCode(), 0) << validate.readAllStandardOutput().toStdString();
    }

    pane.enableMiniCheckBox()->click();
    EXPECT_FALSE(platform::UserDefaults::standard().boolForKey(Prefs::SHOW_PW_MINI));
    EXPECT_FALSE(QFile::exists(entry));

    // The box follows the setting when it changes elsewhere.
    platform::UserDefaults::standard().setValue(Prefs::SHOW_PW_MINI, true);
    EXPECT_TRUE(pane.enableMiniCheckBox()->isChecked());
    // A change of the setting from elsewhere only ticks the box; the autostart file is written or
    // removed on a click alone.
    EXPECT_FALSE(QFile::exists(entry)) << "only a click changes the login item";

    // A failure is logged, nothing else.
    pane.enableMiniCheckBox()->setChecked(false);
    ASSERT_TRUE(QDir(config + "/autostart").removeRecursively());
    writeFile(config + "/autostart", "a file where the folder should be");
    const std::string out = test::capturedStdout([&] { pane.enableMiniCheckBox()->click(); });
    // Exactly one line is logged to standard output and nothing else changes.
    EXPECT_EQ(out, "Error: Error changing startup item status of Penwick mini\n");
}

TEST_F(DesktopEnvironmentTest, SwitchingOffEndsARunningPenwickMini)
{
    // Runs the real PenwickMini offscreen with a private HOME; it inherits XDG_RUNTIME_DIR from
    // SetUp, so the socket it listens on is the test's own.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString home = test::temporaryFolder() + "/home";
    QDir().mkpath(home);
    environment.insert("HOME", home);
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    QProcess mini;
    mini.setProcessEnvironment(environment);
    mini.start(QStringLiteral(PENWICK_MINI_PROGRAM), {});
    ASSERT_TRUE(mini.waitForStarted(60000));
    const QString socket = runtime + "/penwick-mini";
    // The socket file appearing marks it ready; startup may take up to 120 s, and its output is
    // shown on timeout.
    ASSERT_TRUE(test::waitUntil([&] { return QFileInfo::exists(socket); }, 120000))
        << mini.readAllStandardOutput().toStdString() << mini.readAllStandardError().toStdString();

    pane.enableMiniCheckBox()->click();
    // Switching on only writes the entry.
    EXPECT_EQ(mini.state(), QProcess::Running) << "switching on starts nothing and ends nothing";

    pane.enableMiniCheckBox()->click();
    // Switching off ends the running instance, which exits normally with code 0.
    ASSERT_TRUE(mini.waitForFinished(60000)) << "PenwickMini is still running";
    EXPECT_EQ(mini.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(mini.exitCode(), 0);

    // With none running, switching off still removes the entry and waits for nothing.
    pane.enableMiniCheckBox()->click();
    pane.enableMiniCheckBox()->click();
    EXPECT_FALSE(QFile::exists(config + "/autostart/" + PenwickMiniService::kAutostartFileName));
    EXPECT_FALSE(PenwickMiniService::stopApp());
}

TEST_F(DesktopEnvironmentTest, AFailedSwitchIsLoggedOnceEachWay)
{
    // A folder where the entry should be: it can be neither written nor removed. That a failed
    // switch-off leaves a running PenwickMini alone is checked in the launcher's own tests.
    writeFile(config + "/autostart/" + PenwickMiniService::kAutostartFileName + "/inside", "x");
    const std::string out = test::capturedStdout([&] {
        pane.enableMiniCheckBox()->click();
        pane.enableMiniCheckBox()->click();
    });
    EXPECT_EQ(out, "Error: Error changing startup item status of Penwick mini\n"
                   "Error: Error changing startup item status of Penwick mini\n");
}
