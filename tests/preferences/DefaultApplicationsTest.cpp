// The desktop's default programs, read from its mimeapps.list files in the order the MIME-apps
// rules weigh them, and written to the user's list, with no process asked: a desktop tool that
// takes any time (or never answers) neither hides the choice nor holds the program.
#include "TestSupport.h"
#include "platform/DefaultApplications.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <optional>
#include <utility>

using namespace penwick;

namespace {

// Creates the parent folders first, so a list can go into a folder that does not exist yet. The
// ASSERT inside this void helper returns only from the helper: a failed open skips the write but
// does not stop the calling test.
void write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// Every XDG folder of its own (two system folders of each kind), two desktops named, for one
// test; the variables are put back afterwards.
class DefaultApplicationsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Records each value together with whether the variable was set at all, so TearDown can
        // unset a variable that was absent instead of leaving it set to an empty value. PATH is
        // saved because putSilentToolFirst changes it.
        for (const char* var : { "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CURRENT_DESKTOP", "PATH" })
            saved.append({ var, qgetenv(var), qEnvironmentVariableIsSet(var) });
        // Every folder below lives under a fresh temporary root, so no list or desktop entry on
        // the machine running the test can affect a result.
        root = test::temporaryFolder();
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + "/config"));
        // Two system configuration folders, etc1 named first, so a list in etc1 outranks one in
        // etc2.
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(root + "/etc1:" + root + "/etc2"));
        qputenv("XDG_DATA_HOME", QFile::encodeName(root + "/data"));
        qputenv("XDG_DATA_DIRS", QFile::encodeName(root + "/share1:" + root + "/share2"));
        // With "Foo:Bar" the desktop-specific lists are foo-mimeapps.list and bar-mimeapps.list,
        // in lower case, which are the names the cases write.
        qputenv("XDG_CURRENT_DESKTOP", "Foo:Bar");
    }
    void TearDown() override
    {
        // TearDown runs even after a failed ASSERT in the test body, so the environment is always
        // put back.
        for (const Saved& s : std::as_const(saved)) {
            if (s.set)
                qputenv(s.name, s.value);
            else
                qunsetenv(s.name);
        }
    }

    // An installed program declaring `types`, in the data folder `folder` ("data", "share2").
    void install(const QString& id, const QString& folder = "share2", const QByteArray& extra = {}) const
    {
        // A minimal desktop entry whose Name is its id; `extra` appends keys such as Hidden=true
        // or MimeType=.
        write(root + "/" + folder + "/applications/" + id,
            "[Desktop Entry]\nType=Application\nName=" + id.toUtf8() + "\nExec=true %u\n" + extra);
    }

    // A desktop tool first on PATH that never answers.
    void putSilentToolFirst() const
    {
        const QString bin = root + "/bin";
        // The script replaces itself with a sleep that does not end within the test, so any call
        // to it would block the caller.
        write(bin + "/xdg-mime", "#!/bin/sh\nexec sleep 2147483647\n");
        // Owner execute permission lets the script run when it is found on PATH.
        QFile::setPermissions(bin + "/xdg-mime", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // Prepending puts this script ahead of any real xdg-mime on PATH.
        qputenv("PATH", QFile::encodeName(bin) + ':' + qgetenv("PATH"));
    }

    struct Saved {
        const char* name;
        QByteArray value;
        bool set;
    };
    QList<Saved> saved;
    QString root;
};

} // namespace

TEST_F(DefaultApplicationsTest, TheChoiceIsReadFromTheListsInTheOrderOfTheRules)
{
    struct Case {
        const char* name;
        QList<std::pair<QString, QByteArray>> lists; // folder-relative path, contents
        // std::nullopt means no program should be found for the type.
        std::optional<QString> expected;
    };
    // `a` and `b` name two different installed programs for the same type, so whichever one comes
    // back shows which list was weighed first.
    const QByteArray a = "[Default Applications]\ntext/markdown=a.desktop;\n";
    const QByteArray b = "[Default Applications]\ntext/markdown=b.desktop;\n";
    const QList<Case> cases = {
        { "the user's configuration before the system's", { { "etc1/mimeapps.list", b }, { "config/mimeapps.list", a } }, "a.desktop" },
        { "the first system folder before the second", { { "etc2/mimeapps.list", b }, { "etc1/mimeapps.list", a } }, "a.desktop" },
        { "configuration before the applications folders", { { "data/applications/mimeapps.list", b }, { "etc2/mimeapps.list", a } }, "a.desktop" },
        { "the user's data before the system's", { { "share1/applications/mimeapps.list", b }, { "data/applications/mimeapps.list", a } }, "a.desktop" },
        { "the system's data folders in order", { { "share2/applications/mimeapps.list", b }, { "share1/applications/mimeapps.list", a } }, "a.desktop" },
        { "a desktop's own list before the common one", { { "config/mimeapps.list", b }, { "config/foo-mimeapps.list", a } }, "a.desktop" },
        { "the desktops in the order named", { { "config/bar-mimeapps.list", b }, { "config/foo-mimeapps.list", a } }, "a.desktop" },
        { "a desktop's list in a later folder after the common one of an earlier", { { "etc1/foo-mimeapps.list", b }, { "config/mimeapps.list", a } }, "a.desktop" },
        { "a program not installed is passed over in its line",
            { { "config/mimeapps.list", "[Default Applications]\ntext/markdown=gone.desktop;a.desktop;\n" }, { "etc1/mimeapps.list", b } }, "a.desktop" },
        { "a list naming only programs not installed is passed over",
            { { "config/mimeapps.list", "[Default Applications]\ntext/markdown=gone.desktop;\n" }, { "etc1/mimeapps.list", b } }, "b.desktop" },
        { "a hidden program is passed over",
            { { "config/mimeapps.list", "[Default Applications]\ntext/markdown=hidden.desktop;\n" }, { "etc1/mimeapps.list", b } }, "b.desktop" },
        { "other groups and types name no default",
            { { "config/mimeapps.list", "[Added Associations]\ntext/plain=b.desktop;\n[Default Applications]\nimage/png=b.desktop;\n# text/markdown=b.desktop\n" } },
            "declares.desktop" },
        { "without a default, an added program", { { "etc1/mimeapps.list", "[Added Associations]\ntext/markdown=b.desktop;\n" } }, "b.desktop" },
        { "a program removed by an earlier list is not taken",
            { { "config/mimeapps.list", "[Removed Associations]\ntext/markdown=b.desktop;declares.desktop;\n" },
                { "etc1/mimeapps.list", "[Added Associations]\ntext/markdown=b.desktop;\n" } },
            std::nullopt },
        { "without any list, the program that declares the type", {}, "declares.desktop" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every folder is emptied, so lists and entries from an earlier case do not carry over;
        // the programs are installed again just below.
        for (const char* folder : { "config", "etc1", "etc2", "data", "share1", "share2" })
            QDir(root + "/" + folder).removeRecursively();
        // Both a and b are installed, so in most cases the order of the lists is the only thing
        // that decides between them.
        install("a.desktop", "data");
        install("b.desktop", "share1");
        install("hidden.desktop", "share2", "Hidden=true\n");
        // declares.desktop lists text/markdown in MimeType; it is the fallback when no list names
        // a default and nothing removes it.
        install("declares.desktop", "share2", "MimeType=text/plain;text/markdown;\n");
        for (const auto& [path, bytes] : c.lists)
            write(root + "/" + path, bytes);
        // A new DefaultApplications object answers each case.
        EXPECT_EQ(platform::DefaultApplications().queryDefault("text/markdown"), c.expected);
    }
}

// Before, the tool was asked and waited for up to ten seconds of the clock: a slow desktop
// was taken for none, and the choice was not written.
TEST_F(DefaultApplicationsTest, ADesktopToolThatNeverAnswersNeitherHidesNorHoldsTheChoice)
{
    install("org.example.Reader.desktop", "data");
    // The default is written before the silent tool is put on PATH, so the expected answer can
    // only come from reading the list.
    write(root + "/config/mimeapps.list", "[Default Applications]\napplication/pdf=org.example.Reader.desktop;\n");
    putSilentToolFirst();
    const platform::DefaultApplications applications;
    EXPECT_EQ(applications.queryDefault("application/pdf"), "org.example.Reader.desktop");

    install("org.example.Writer.desktop", "data");
    QString error;
    // A return of 0 means success; on failure the error text is streamed into the assertion
    // message.
    EXPECT_EQ(applications.setDefault("org.example.Writer.desktop", "text/markdown", &error), 0) << error.toStdString();
    EXPECT_EQ(applications.queryDefault("text/markdown"), "org.example.Writer.desktop");
    QFile list(root + "/config/mimeapps.list");
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    // The new line goes into the existing [Default Applications] group ahead of the PDF line, and
    // the PDF line is kept.
    EXPECT_EQ(list.readAll(), "[Default Applications]\ntext/markdown=org.example.Writer.desktop;\napplication/pdf=org.example.Reader.desktop;\n");
}
