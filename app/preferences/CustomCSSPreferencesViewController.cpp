/*
 * Edits the custom CSS style sheet in a preferences pane. Each showing reads the sheet on a pool
 * thread, hands the result back to the main thread and loads it into the editor in slices. Until
 * that finishes, the editor stays read-only and Save stays disabled. A generation counter ties
 * each read and each slice load to the showing that started it, so a result from an earlier
 * showing is dropped. Leaving the pane saves when the text was edited or no sheet file existed; a
 * leave that comes during loading waits until loading ends.
 */
#include "preferences/CustomCSSPreferencesViewController.h"

#include "Services/CustomCSSManager.h"
#include "platform/text/TextView.h"
#include "common/AppLogger.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QThreadPool>
#include <QVBoxLayout>

#include <utility>

namespace penwick {

CustomCSSPreferencesViewController::CustomCSSPreferencesViewController(QWidget* parent)
    : PreferencePane(parent)
    , m_textEditor(new platform::TextView(this))
    , m_errorLbl(new QLabel(QStringLiteral("Could not save the custom CSS."), this))
    , m_saveButton(new QPushButton(QStringLiteral("Save"), this))
{
    auto* intro = new QLabel(QStringLiteral("Style rules added to every preview page, after the preview style:"), this);
    m_textEditor->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_errorLbl->setStyleSheet(QStringLiteral("color: rgb(204, 0, 0);"));
    m_errorLbl->hide();

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_errorLbl);
    buttons->addStretch();
    buttons->addWidget(m_saveButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addWidget(m_textEditor, 1);
    layout->addLayout(buttons);

    connect(m_saveButton, &QPushButton::clicked, this, &CustomCSSPreferencesViewController::save);
    connect(m_textEditor, &platform::TextView::textDidChange, this, [this] { m_edited = true; });
}

CustomCSSPreferencesViewController::~CustomCSSPreferencesViewController()
{
    appLog().debug(QStringLiteral("Deallocated"));
}

void CustomCSSPreferencesViewController::viewWillAppear()
{
    // Incrementing first means any read still in flight from an earlier showing carries an older
    // number, so sheetRead and sheetShown ignore it.
    const quint64 generation = ++m_loadGeneration;
    m_loading = true;
    // A pending leave from an earlier showing is dropped; only a disappearance during this load
    // sets it again.
    m_leaveWhenLoaded = false;
    m_saveButton->setEnabled(false);
    m_textEditor->setReadOnly(true);
    m_textEditor->setPlaceholderText(tr("Reading the style sheet…"));
    // The pane may be destroyed before the read returns; the guarded pointer then turns the
    // delivery into a no-op.
    QPointer<CustomCSSPreferencesViewController> self(this);
    QThreadPool::globalInstance()->start([self, generation] {
        StoreFileError error;
        const std::optional<QString> css = CustomCSSManager::sharedInstance().readCustomCSS(&error);
        // The result goes back through the application object's queue, so the widget is only
        // touched on the main thread.
        QMetaObject::invokeMethod(qApp, [self, generation, css, error] {
            if (self)
                self->sheetRead(generation, css, error);
        }, Qt::QueuedConnection);
    });
}

void CustomCSSPreferencesViewController::sheetRead(quint64 generation, const std::optional<QString>& css, const StoreFileError& error)
{
    if (generation != m_loadGeneration)
        return;
    if (!css) {
        // A missing file still ends loading, with an empty editor, and marks the pane so that
        // leaving writes a sheet even without edits.
        m_fileMissing = error.code == StoreFileError::FileNotFound;
        // No style sheet of one's own yet is the usual state, not a fault.
        if (!m_fileMissing)
            appLog().error(QStringLiteral("Error loading custom CSS: ") + error.message);
        sheetShown(generation);
        return;
    }
    m_fileMissing = false;
    QPointer<CustomCSSPreferencesViewController> self(this);
    m_textEditor->loadStringInSlices(*css, [self, generation] {
        if (self)
            self->sheetShown(generation);
    });
}

void CustomCSSPreferencesViewController::sheetShown(quint64 generation)
{
    if (generation != m_loadGeneration)
        return;
    m_loading = false;
    // Cleared once the text is in, so only changes after loading count as edits.
    m_edited = false;
    m_saveButton->setEnabled(true);
    m_textEditor->setReadOnly(false);
    m_textEditor->setPlaceholderText(QString());
    // std::exchange reads and clears the flag in one step, so a deferred leave runs at most once
    // per load.
    if (std::exchange(m_leaveWhenLoaded, false))
        leave();
}

void CustomCSSPreferencesViewController::viewDidDisappear()
{
    // Saving now would write a partly loaded sheet; the leave is deferred to sheetShown instead.
    if (m_loading) {
        m_leaveWhenLoaded = true;
        return;
    }
    leave();
}

void CustomCSSPreferencesViewController::leave()
{
    if (m_fileMissing || m_edited)
        save();
}

void CustomCSSPreferencesViewController::save()
{
    // Half a sheet is never written over the whole one.
    if (m_loading)
        return;
    m_errorLbl->hide();
    StoreFileError error;
    if (!CustomCSSManager::sharedInstance().saveCustomCSS(m_textEditor ? m_textEditor->string() : QString(), &error)) {
        m_errorLbl->show();
        appLog().error(QStringLiteral("Error saving custom CSS: ") + error.message);
        return;
    }
    m_fileMissing = false;
    m_edited = false;
}

} // namespace penwick
