// What the question before a link leaves the preview shows of its address, which local files
// are never handed to the desktop, and which program the question names.
#include "FakeDesktopOpener.h"
#include "TestSupport.h"
#include "platform/web/LinkHandoff.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace penwick;
using platform::LinkHandoff;

namespace {

// Writes `bytes` to `name` in the temporary folder and returns the path. A failed open or
// permission change counts as a test failure, but the path is still returned, so the caller's
// check still runs.
QString writeFile(const QString& name, const QByteArray& bytes, bool executable)
{
    const QString path = test::temporaryFolder() + QLatin1Char('/') + name;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    // Permissions are set outright rather than added, so a file written without `executable` has
    // no execute bit, whatever the default mode gave it.
    QFile::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (executable)
        permissions |= QFileDevice::ExeOwner;
    EXPECT_TRUE(QFile::setPermissions(path, permissions));
    return path;
}

} // namespace

// Each case names a prefix and a suffix the shown text must have, and whether it holds an ellipsis
// (U+2026). The loop also requires the host to appear whole after "//", after "@" or inside
// brackets, and keeps a shortened text within a length bound.
TEST(LinkHandoff, TheQuestionShowsTheSchemeAndTheHostWholeAndShortensOnlyTheRest)
{
    const QString dashes200 = QString(200, QLatin1Char('-'));
    const QString dashes120 = QString(120, QLatin1Char('-'));
    // 22 + 95 × 2 + 13 = 225 characters. That is more than 310 − 180, so for this host the loop's
    // bound becomes 225 + 180 = 405 rather than 310.
    const QString longHost = QStringLiteral("files.corp.example.com") + QStringLiteral(".a").repeated(95) + QStringLiteral(".evil.example");
    struct Case {
        QString address;
        QString head;    // shown whole at the start
        QString tail;    // shown whole at the end
        bool shortened;
    };
    // The first case pads the user part so that the host comes late in a long address. The
    // expected text cuts into those dashes yet keeps "@", the host and the whole path after it.
    // The second case shows that a long host with a short path is not shortened at all.
    const QList<Case> cases = {
        // The page pads the user name with dashes so that the host falls into the middle.
        { QStringLiteral("smb://files.corp.example.com:") + dashes200 + QStringLiteral("@evil.example/") + dashes120 + QStringLiteral("/q4-report.pdf"),
            QStringLiteral("smb://files.corp.example.com:-"), QStringLiteral("-@evil.example/") + dashes120 + QStringLiteral("/q4-report.pdf"), true },
        { QStringLiteral("smb://") + longHost + QStringLiteral("/q4-report.pdf"), QStringLiteral("smb://") + longHost + QStringLiteral("/q4-report.pdf"),
            QStringLiteral("/q4-report.pdf"), false },
        { QStringLiteral("smb://") + longHost + QLatin1Char('/') + dashes200 + dashes200 + QStringLiteral("/q4-report.pdf"),
            QStringLiteral("smb://") + longHost + QStringLiteral("/-"), QStringLiteral("-/q4-report.pdf"), true },
        { QStringLiteral("sftp://h.example:2222/") + QString(1000, QLatin1Char('x')) + QStringLiteral("/end"), QStringLiteral("sftp://h.example:2222/x"),
            QStringLiteral("x/end"), true },
        { QStringLiteral("smb://[::1]:445/share"), QStringLiteral("smb://[::1]:445/share"), QStringLiteral("/share"), false },
        // A host of letters that look like others shows as the parser reads it.
        { QStringLiteral("smb://b\u0430nk.example/x"), QStringLiteral("smb://xn--bnk-6cd.example/x"), QStringLiteral("/x"), false },
        { QStringLiteral("mailto:a@b.example"), QStringLiteral("mailto:a@b.example"), QStringLiteral("a@b.example"), false },
        { QStringLiteral("magnet:?xt=") + QString(2000, QLatin1Char('0')) + QStringLiteral("&dn=end"), QStringLiteral("magnet:?xt=0"),
            QStringLiteral("0&dn=end"), true },
    };
    for (const Case& c : cases) {
        const QUrl url(c.address);
        // Only the first 80 characters go into the trace, so failures on the 1000- and
        // 2000-character addresses stay readable.
        SCOPED_TRACE(c.address.left(80).toStdString());
        ASSERT_TRUE(url.isValid()) << url.errorString().toStdString();
        const QString shown = LinkHandoff::shownAddress(url);
        EXPECT_TRUE(shown.startsWith(c.head)) << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(c.tail)) << shown.toStdString();
        EXPECT_EQ(shown.contains(QChar(0x2026)), c.shortened) << shown.toStdString();
        // The fully encoded host is compared, so a host with non-ASCII letters must appear in its
        // encoded spelling. For [::1] the host comes back without brackets, which is why the
        // bracketed form is accepted.
        const QString host = url.host(QUrl::FullyEncoded);
        // The mailto and magnet addresses have no host and skip this check.
        if (!host.isEmpty())
            EXPECT_TRUE(shown.contains(QLatin1String("//") + host) || shown.contains(QLatin1Char('@') + host)
                || shown.contains(QLatin1Char('[') + host + QLatin1Char(']')))
                << shown.toStdString();
        if (c.shortened)
            EXPECT_LE(shown.size(), std::max<qsizetype>(310, host.size() + 180)) << shown.toStdString();
    }
}

TEST(LinkHandoff, AProgramADesktopEntryOrAScriptIsToldFromADocument)
{
    const QByteArray entry = "[Desktop Entry]\nType=Application\nName=Payload\nExec=sh -c 'touch /tmp/ran'\n";
    // The bytes of /bin/true make "tool" a real executable image, though it is written without the
    // execute bit. The test needs that file to exist and be readable.
    QFile elf(QStringLiteral("/bin/true"));
    ASSERT_TRUE(elf.open(QIODevice::ReadOnly));
    const QByteArray program = elf.readAll();
    struct Case {
        QString name;
        QByteArray bytes;
        bool executable;
        bool startsAProgram;
    };
    // Neither the name nor the execute bit decides alone. An entry named .txt counts, and so do
    // scripts without the execute bit, while plain words count only when the file is executable.
    const QList<Case> cases = {
        { QStringLiteral("payload.desktop"), entry, true, true },
        { QStringLiteral("plain-payload.desktop"), entry, false, true },
        { QStringLiteral("entry-named.txt"), entry, false, true },
        { QStringLiteral("run-me.sh"), "#!/bin/sh\ntouch /tmp/ran\n", true, true },
        { QStringLiteral("run-me-too.sh"), "#!/bin/sh\ntouch /tmp/ran\n", false, true },
        { QStringLiteral("run-me-unnamed"), "#!/bin/sh\ntouch /tmp/ran\n", false, true },
        { QStringLiteral("tool.py"), "import os\nos.system('touch /tmp/ran')\n", false, true },
        { QStringLiteral("tool"), program, false, true },
        { QStringLiteral("any-name.txt"), "plain words\n", true, true },
        { QStringLiteral("notes.txt"), "plain words\n", false, false },
        { QStringLiteral("report.pdf"), "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n", false, false },
        { QStringLiteral("photo.png"), QByteArray::fromHex("89504e470d0a1a0a"), false, false },
        { QStringLiteral("doc.md"), "# Notes\n", false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString path = writeFile(c.name, c.bytes, c.executable);
        EXPECT_EQ(LinkHandoff::startsAProgram(path), c.startsAProgram);
    }
    EXPECT_FALSE(LinkHandoff::startsAProgram(test::temporaryFolder() + QStringLiteral("/not-there.sh")));
}

// The desktop's tool may take any time on a busy machine, or never answer: the program named
// is the one the desktop's lists name, at once.
TEST(LinkHandoff, TheProgramIsNamedAtOnceThoughTheDesktopsToolNeverAnswers)
{
    // An xdg-mime that only sleeps is put first on PATH, so any call into the desktop's tool would
    // stall the test. The expectations can pass only if programFor answers from the lists
    // FakeDesktopOpener sets.
    const QString bin = test::temporaryFolder() + QStringLiteral("/silent-bin");
    QDir().mkpath(bin);
    const QString tool = writeFile(QStringLiteral("silent-xdg-mime"), "#!/bin/sh\nexec sleep 2147483647\n", true);
    ASSERT_TRUE(QFile::copy(tool, bin + QStringLiteral("/xdg-mime")));
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin) + ':' + path);
    ASSERT_TRUE(test::FakeDesktopOpener::setProgramFor(QStringLiteral("sftp"), QStringLiteral("Share Browser")));
    ASSERT_TRUE(test::FakeDesktopOpener::setProgramFor(QStringLiteral("smb"), QStringLiteral("Windows Shares")));
    EXPECT_EQ(LinkHandoff::programFor(QStringLiteral("sftp")), QStringLiteral("Share Browser"));
    // The scheme is matched without regard to case: "SMB" finds the entry set for "smb". A scheme
    // with no entry gives nullopt.
    EXPECT_EQ(LinkHandoff::programFor(QStringLiteral("SMB")), QStringLiteral("Windows Shares"));
    EXPECT_EQ(LinkHandoff::programFor(QStringLiteral("irc")), std::nullopt);
    // PATH is put back so that later tests in this process find the system's tools.
    qputenv("PATH", path);
}
