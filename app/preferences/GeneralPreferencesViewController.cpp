/*
 * Preferences pane for two general settings: a check box that mirrors and stores the Penwick Mini
 * login setting, and a button that makes the app the default Markdown editor. The check box is
 * kept in sync both ways. An observer on the stored value redraws it with its signals blocked, and
 * a user toggle writes the value and updates the Mini service. Making the default first ensures a
 * user desktop entry exists, then asks the desktop to set the default. If that fails, a freshly
 * written entry is rolled back, and the outcome shows in a coloured label.
 */
#include "preferences/GeneralPreferencesViewController.h"

#include "platform/AtomicFileWriter.h"
#include "platform/DefaultApplications.h"
#include "platform/UserDefaults.h"
#include "common/MagicStrings.h"
#include "common/PenwickDesktopEntry.h"
#include "common/PenwickMiniService.h"
#include "common/Prefs.h"

#include <QCheckBox>
#include <QColor>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace penwick {

GeneralPreferencesViewController::GeneralPreferencesViewController(QWidget* parent)
    : PreferencePane(parent)
    , m_messageLbl(new QLabel(this))
    , m_enableMiniCheckBox(new QCheckBox(QStringLiteral("Run Penwick Mini at login (scratch and shadow notes from the tray)"), this))
    , m_defaultEditorButton(new QPushButton(QStringLiteral("Make Penwick the default Markdown editor"), this))
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_enableMiniCheckBox);
    layout->addSpacing(12);
    layout->addWidget(m_defaultEditorButton, 0, Qt::AlignLeft);
    m_messageLbl->setWordWrap(true);
    layout->addWidget(m_messageLbl);
    layout->addStretch();

    // Shows the stored value first; the observer keeps the box current afterwards.
    showStoredMiniSetting();
    // The box shows the setting and a click stores it, as a binding would.
    m_settingObservation = platform::UserDefaults::standard().observe(Prefs::SHOW_PW_MINI, this,
        [this](const QString&) { showStoredMiniSetting(); });
    // Only user clicks reach here, since code-driven updates in showStoredMiniSetting run under a
    // signal blocker.
    connect(m_enableMiniCheckBox, &QCheckBox::toggled, this, [this](bool on) {
        platform::UserDefaults::standard().setValue(Prefs::SHOW_PW_MINI, on);
        togglePenwickMini(on);
    });
    connect(m_defaultEditorButton, &QPushButton::clicked, this, &GeneralPreferencesViewController::makeDefaultMarkdownEditor);
}

QIcon GeneralPreferencesViewController::toolbarItemImage() const
{
    return QIcon::fromTheme(QStringLiteral("preferences-system"), namedImage(QStringLiteral("general_pref")));
}

QString GeneralPreferencesViewController::desktopFileId()
{
    return MagicStrings::FULL_APP_PATH + QStringLiteral(".desktop");
}

void GeneralPreferencesViewController::showStoredMiniSetting()
{
    // Without the blocker, setChecked would emit toggled, write the value back and call the Mini
    // service again.
    const QSignalBlocker block(m_enableMiniCheckBox);
    m_enableMiniCheckBox->setChecked(platform::UserDefaults::standard().boolForKey(Prefs::SHOW_PW_MINI));
}

void GeneralPreferencesViewController::viewWillAppear()
{
    m_enableMiniCheckBox->setEnabled(true);
    m_messageLbl->clear();
}

void GeneralPreferencesViewController::togglePenwickMini(bool on)
{
    PenwickMiniService::updateStatus(on);
}

void GeneralPreferencesViewController::makeDefaultMarkdownEditor()
{
    m_messageLbl->clear();
    // The desktop names a default only by a desktop entry: Penwick writes its own when the
    // desktop has none, and takes it away again when the change does not go through.
    QFile existing(PenwickDesktopEntry::userPath());
    // The earlier bytes are kept for a rollback; nullopt when the file could not be opened, for
    // instance because none exists.
    const std::optional<QByteArray> before = existing.open(QIODevice::ReadOnly) ? std::optional<QByteArray>(existing.readAll()) : std::nullopt;
    existing.close();
    QString reason;
    const PenwickDesktopEntry::Outcome entry = PenwickDesktopEntry::ensure(&reason);
    // 0 means success; -1 marks an entry that could not be ensured, with the reason filled in by
    // ensure.
    int status = entry == PenwickDesktopEntry::Outcome::Failed ? -1 : 0;
    if (status == 0) {
        status = platform::DefaultApplications().setDefault(desktopFileId(), kMarkdownMimeType, &reason);
        // Rolls back only an entry written by this call: an entry that existed before gets its old
        // bytes written back atomically; otherwise the new entry is removed.
        if (status != 0 && entry == PenwickDesktopEntry::Outcome::Written) {
            if (before)
                platform::writeFileAtomically(PenwickDesktopEntry::userPath(), *before);
            else
                PenwickDesktopEntry::remove();
        }
    }
    QPalette palette = m_messageLbl->palette();
    // Green text on success; on failure, red text with the reason on a second line.
    if (status == 0) {
        palette.setColor(QPalette::WindowText, QColor::fromRgbF(0, 0.5, 0, 1.0));
        m_messageLbl->setText(QStringLiteral("Penwick is now your default Markdown editor. Yay!"));
    } else {
        palette.setColor(QPalette::WindowText, QColor::fromRgbF(0.8, 0, 0, 1.0));
        m_messageLbl->setText(QStringLiteral("Couldn't make it default editor. This is sad :(") + QLatin1Char('\n') + reason);
    }
    m_messageLbl->setPalette(palette);
}

} // namespace penwick
