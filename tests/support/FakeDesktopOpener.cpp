#include "FakeDesktopOpener.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>

namespace penwick::test {

FakeDesktopOpener& FakeDesktopOpener::instance()
{
    static FakeDesktopOpener opener;
    return opener;
}

FakeDesktopOpener::FakeDesktopOpener()
{
    const QString folder = temporaryFolder() + QStringLiteral("/fake-desktop-bin");
    m_log = temporaryFolder() + QStringLiteral("/fake-desktop-opened.log");
    QDir().mkpath(folder);
    QFile script(folder + QStringLiteral("/xdg-open"));
    if (!script.open(QIODevice::WriteOnly))
        return;
    // One line for each start, written whole at once so that starts running together keep apart.
    script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$*\" >> '%1'\n").arg(m_log).toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile(m_log).open(QIODevice::WriteOnly);
    qputenv("PATH", QFile::encodeName(folder) + ':' + qgetenv("PATH"));
    m_ready = true;
}

QStringList FakeDesktopOpener::opened() const
{
    QFile log(m_log);
    if (!log.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void FakeDesktopOpener::clear()
{
    QFile(m_log).open(QIODevice::WriteOnly | QIODevice::Truncate);
}

QString FakeDesktopOpener::pageHandingOnAddresses(const QString& marker)
{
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
