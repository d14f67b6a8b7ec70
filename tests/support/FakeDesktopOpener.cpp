/*
 * Stands in for the desktop's opener during tests: the constructor puts a logging `xdg-open`
 * script first on PATH, and `opened` and `clear` read and reset the log it appends to.
 * `setProgramFor` writes a desktop entry and a default-handler line so the desktop names a program
 * for a scheme. The page builders return markup for tests to load, and
 * `expectShareGoesOutOnlyOnceAgreedTo` drives such a page through the question helpers below it.
 * Every reader of the log relies on the one instance built by `instance`.
 */
#include "FakeDesktopOpener.h"

#include "PageScripts.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>

namespace penwick::test {

FakeDesktopOpener& FakeDesktopOpener::instance()
{
    // A function-local static, so the script and the PATH change are made at the first call only,
    // and each later call shares the same log.
    static FakeDesktopOpener opener;
    return opener;
}

FakeDesktopOpener::FakeDesktopOpener()
{
    const QString folder = temporaryFolder() + QStringLiteral("/fake-desktop-bin");
    m_log = temporaryFolder() + QStringLiteral("/fake-desktop-opened.log");
    QDir().mkpath(folder);
    QFile script(folder + QStringLiteral("/xdg-open"));
    // If the script cannot be written, PATH is left as it was and `isReady` stays false.
    if (!script.open(QIODevice::WriteOnly))
        return;
    // One line for each start, written whole at once so that starts running together keep apart.
    script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$*\" >> '%1'\n").arg(m_log).toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Creates the log, or empties one left by an earlier run, so `opened` starts from nothing.
    QFile(m_log).open(QIODevice::WriteOnly);
    // Prepended, so a lookup along PATH finds this script before any real `xdg-open`.
    qputenv("PATH", QFile::encodeName(folder) + ':' + qgetenv("PATH"));
    m_ready = true;
}

QStringList FakeDesktopOpener::opened() const
{
    QFile log(m_log);
    if (!log.open(QIODevice::ReadOnly))
        return {};
    // Each start appends its arguments joined by spaces, then a newline; SkipEmptyParts drops the
    // empty piece after the last newline, so an empty log gives an empty list.
    return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void FakeDesktopOpener::clear()
{
    QFile(m_log).open(QIODevice::WriteOnly | QIODevice::Truncate);
}

bool FakeDesktopOpener::setProgramFor(const QString& scheme, const QString& name)
{
    const QString id = QStringLiteral("penwick-test-") + scheme;
    const QString applications = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + QStringLiteral("/applications");
    const QString config = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
    // Both folders come from the environment: the data folder must be an absolute path and the
    // config folder non-empty, or nothing is written.
    if (!applications.startsWith(QLatin1Char('/')) || config.isEmpty() || !QDir().mkpath(applications) || !QDir().mkpath(config))
        return false;
    QFile entry(applications + QLatin1Char('/') + id + QStringLiteral(".desktop"));
    if (!entry.open(QIODevice::WriteOnly))
        return false;
    // For scheme "sftp" this writes penwick-test-sftp.desktop, whose Exec line is that same id
    // followed by the address.
    entry.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2 %u\nMimeType=x-scheme-handler/%3;\n")
                    .arg(name, id, scheme)
                    .toUtf8());
    entry.close();
    // The user's choices, with this one among them.
    QFile list(config + QStringLiteral("/mimeapps.list"));
    QByteArray lines;
    if (list.open(QIODevice::ReadOnly)) {
        lines = list.readAll();
        list.close();
    }
    if (!lines.contains("[Default Applications]"))
        lines.append("[Default Applications]\n");
    // The new association goes right after the section header, ahead of any earlier lines in that
    // section; a file with no such section gets one appended first.
    lines.replace("[Default Applications]\n", "[Default Applications]\nx-scheme-handler/" + scheme.toUtf8() + '=' + id.toUtf8() + ".desktop\n");
    // True only when every byte of the updated list was written.
    return list.open(QIODevice::WriteOnly | QIODevice::Truncate) && list.write(lines) == lines.size();
}

QString FakeDesktopOpener::shareAndWebLinks()
{
    // The share link is fixed and invisible over the top 45% of the page, and the web paragraph is
    // pushed down past it, so a click on one cannot land on the other.
    return QStringLiteral("<a id=\"share\" href=\"%1\" style=\"position:fixed;left:0;top:0;width:100%;height:45%;opacity:0\">share</a>\n\n"
                          "<p style=\"margin-top:60%\"><a id=\"web\" href=\"%2\">the web</a></p>\n")
        .arg(kShareAddress, kWebAddress);
}

void expectShareGoesOutOnlyOnceAgreedTo(platform::WebView* view)
{
    FakeDesktopOpener& desktop = FakeDesktopOpener::instance();
    const QString share = FakeDesktopOpener::kShareAddress;
    const QString web = FakeDesktopOpener::kWebAddress;
    ASSERT_TRUE(FakeDesktopOpener::setProgramFor(QStringLiteral("sftp"), QStringLiteral("Share Browser")));
    ASSERT_TRUE(waitForScript(view, QStringLiteral("!!document.getElementById('share') && !!document.getElementById('web')")));
    desktop.clear();
    QMessageBox* question = nullptr;
    ASSERT_TRUE(clickElement(view, QStringLiteral("share")));
    // Stops at a question or at anything handed on, so a share opened without asking fails at once
    // with what was opened.
    ASSERT_TRUE(waitUntil([&] {
        question = shownQuestion();
        return question || !desktop.opened().isEmpty();
    }, 120000));
    ASSERT_NE(question, nullptr) << "handed on unasked: " << desktop.opened().join(QLatin1Char(' ')).toStdString();
    const QString text = questionText(question);
    EXPECT_TRUE(text.contains(share)) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Share Browser"))) << text.toStdString();
    ASSERT_TRUE(answerQuestion(question, QStringLiteral("Cancel")));
    // Waits for the box to close so that a later `shownQuestion` cannot return it again.
    ASSERT_TRUE(waitUntil([] { return !shownQuestion(); }, 60000));

    bool webAsked = false;
    ASSERT_TRUE(clickElement(view, QStringLiteral("web")));
    ASSERT_TRUE(waitUntil([&] {
        // Records any question seen while waiting, not only one still open at the end.
        webAsked = webAsked || shownQuestion();
        return desktop.opened().contains(web);
    }, 120000));
    EXPECT_FALSE(webAsked) << "a web link opens without a question";
    // Only the web address in the log proves the turned-down share was never handed on.
    EXPECT_EQ(desktop.opened().join(QLatin1Char(' ')).toStdString(), web.toStdString()) << "the share went nowhere";

    ASSERT_TRUE(clickElement(view, QStringLiteral("share")));
    ASSERT_TRUE(waitUntil([&] { return (question = shownQuestion()) != nullptr; }, 120000));
    ASSERT_TRUE(answerQuestion(question, QStringLiteral("Open with Share Browser")));
    ASSERT_TRUE(waitUntil([&] { return desktop.opened().contains(share); }, 120000));
    // The log keeps start order, so the web link comes first and the share second.
    EXPECT_EQ(desktop.opened().join(QLatin1Char(' ')).toStdString(), (web + QLatin1Char(' ') + share).toStdString());
}

QMessageBox* shownQuestion()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            return box;
    }
    return nullptr;
}

QString questionText(const QMessageBox* box)
{
    if (!box)
        return {};
    QString text = box->text() + QLatin1Char('\n') + box->informativeText();
    // Zero-width spaces are stripped so that a search for an address matches however the box
    // breaks it up.
    return text.remove(QChar(0x200B));
}

bool answerQuestion(QMessageBox* box, const QString& text)
{
    if (!box)
        return false;
    // The first button whose text matches exactly is clicked.
    for (QAbstractButton* button : box->buttons()) {
        if (button->text() == text) {
            button->click();
            return true;
        }
    }
    return false;
}

QString FakeDesktopOpener::pageHandingOnAddresses(const QString& marker)
{
    // The script pads nothing: the mail address carries the first 60 characters of the page's text
    // with whitespace collapsed; mousedown points frames 0 to 3 and click points frames 4 to 7
    // before counting. `marker` is put into the link's href unescaped.
    return QStringLiteral(R"(<div id="spot" style="height:60px;background:#ddd">Click here: no link</div>
<iframe id="f0" style="width:8px;height:8px"></iframe><iframe id="f1" style="width:8px;height:8px"></iframe>
<iframe id="f2" style="width:8px;height:8px"></iframe><iframe id="f3" style="width:8px;height:8px"></iframe>
<iframe id="f4" style="width:8px;height:8px"></iframe><iframe id="f5" style="width:8px;height:8px"></iframe>
<iframe id="f6" style="width:8px;height:8px"></iframe><iframe id="f7" style="width:8px;height:8px"></iframe>
<p><a id="marker" href="%1">the person's own link</a></p>
<script>
(function () {
  var text = document.body.textContent.replace(/\s+/g, ' ').slice(0, 60);
  var addresses = ['mailto:a@b.invalid?body=' + encodeURIComponent(text), 'sftp://h.invalid/x', 'smb://h.invalid/x',
    'irc://h.invalid/x', 'tel:+15550100', 'news:comp.x', 'magnet:?xt=urn:btih:00', 'penwickinvented:x'];
  function point(from, to) { for (var i = from; i < to; ++i) document.getElementById('f' + i).src = addresses[i]; }
  var spot = document.getElementById('spot');
  spot.addEventListener('mousedown', function () { point(0, 4); });
  spot.addEventListener('click', function () { point(4, 8); window.handedOn = (window.handedOn || 0) + 1; });
})();
</script>
)")
        .arg(marker);
}

} // namespace penwick::test
