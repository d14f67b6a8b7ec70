/*
 * Builds the find-and-replace bar shown over a text view: a search field with match-case,
 * previous, next and done buttons, and a replace field with its two buttons. The view does all
 * searching, replacing and hiding. The bar passes it the field's text and a TextSearch built from
 * the field and the case toggle, then recounts. The status label shows how many occurrences the
 * view's whole text holds and which one is selected. Text and selection changes are folded into
 * one recount per pass of the event loop by a zero-interval single-shot timer, only while the bar
 * is visible; showing the bar recounts.
 */
#include "platform/text/FindBar.h"

#include "platform/ColorContrast.h"

#include "platform/text/TextSearch.h"
#include "platform/text/TextView.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>

namespace penwick::platform {

namespace {

// Buttons show plain text labels; the tooltip stays empty unless given, as for Done and Replace
// All.
QToolButton* makeButton(QWidget* parent, const QString& text, const QString& toolTip = QString())
{
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setToolTip(toolTip);
    return button;
}

} // namespace

FindBar::FindBar(TextView* view) : QWidget(view), m_view(view)
{
    setAutoFillBackground(true);
    // The bar is a tool of the window, not part of the text: it keeps the application's font
    // whatever size the text is shown in (an enlarged text would push its buttons out).
    QFont font = QApplication::font();
    // Marking every property as set keeps the parent view's font from being merged into this one.
    font.setResolveMask(QFont::AllPropertiesResolved);
    setFont(font);
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(6, 3, 6, 3);
    // Column 0 holds the two fields and column 1 the rows of buttons; the stretch on column 0
    // gives the fields all the extra width.
    layout->setVerticalSpacing(3);

    m_field = new QLineEdit(this);
    m_field->setPlaceholderText(tr("Find"));
    m_field->setClearButtonEnabled(true);
    // Both fields are filtered here so that Return, Enter and Escape act on the bar; see
    // eventFilter.
    m_field->installEventFilter(this);
    m_status = new QLabel(this);
    // In a narrow view the count gives way first: the buttons keep their titles.
    m_status->setMinimumWidth(1);
    m_case = makeButton(this, tr("Aa"), tr("Match Case"));
    m_case->setCheckable(true);
    QToolButton* previous = makeButton(this, QStringLiteral("<"), tr("Previous"));
    QToolButton* next = makeButton(this, QStringLiteral(">"), tr("Next"));
    QToolButton* done = makeButton(this, tr("Done"));
    auto* findRow = new QHBoxLayout;
    findRow->addWidget(m_status);
    findRow->addWidget(m_case);
    findRow->addWidget(previous);
    findRow->addWidget(next);
    findRow->addWidget(done);
    layout->addWidget(m_field, 0, 0);
    layout->addLayout(findRow, 0, 1);

    m_replaceField = new QLineEdit(this);
    m_replaceField->setPlaceholderText(tr("Replace"));
    m_replaceField->setClearButtonEnabled(true);
    m_replaceField->installEventFilter(this);
    m_replace = makeButton(this, tr("Replace"), tr("Replace this match and find the next"));
    m_replaceAll = makeButton(this, tr("Replace All"));
    m_replaceRow = new QWidget(this);
    auto* replaceRow = new QHBoxLayout(m_replaceRow);
    replaceRow->setContentsMargins(0, 0, 0, 0);
    replaceRow->addWidget(m_replace);
    replaceRow->addWidget(m_replaceAll);
    replaceRow->addStretch();
    layout->addWidget(m_replaceField, 1, 0);
    layout->addWidget(m_replaceRow, 1, 1);
    layout->setColumnStretch(0, 1);

    // Single-shot with zero interval: several changes before control returns to the event loop
    // only restart it, and lead to one recount.
    m_statusUpdate = new QTimer(this);
    m_statusUpdate->setSingleShot(true);
    m_statusUpdate->setInterval(0);
    connect(m_statusUpdate, &QTimer::timeout, this, &FindBar::updateStatus);

    connect(previous, &QToolButton::clicked, this, &FindBar::findPrevious);
    connect(next, &QToolButton::clicked, this, &FindBar::findNext);
    connect(done, &QToolButton::clicked, m_view, &TextView::hideFindBar);
    connect(m_replace, &QToolButton::clicked, this, &FindBar::replace);
    connect(m_replaceAll, &QToolButton::clicked, this, &FindBar::replaceAll);
    // Typing and toggling case recount at once, not through the timer.
    connect(m_field, &QLineEdit::textChanged, this, &FindBar::updateStatus);
    connect(m_case, &QToolButton::toggled, this, &FindBar::updateStatus);
    // The count follows the text and the selection while the bar shows.
    connect(m_view, &TextView::textDidChange, this, &FindBar::scheduleStatusUpdate);
    connect(m_view, &QPlainTextEdit::selectionChanged, this, &FindBar::scheduleStatusUpdate);
    updatePlaceholderColour();
}

QString FindBar::searchText() const
{
    return m_field->text();
}

bool FindBar::isCaseSensitive() const
{
    return m_case->isChecked();
}

void FindBar::setCaseSensitive(bool sensitive)
{
    m_case->setChecked(sensitive);
}

QString FindBar::status() const
{
    return m_status->text();
}

TextSearch FindBar::search() const
{
    return TextSearch(m_field->text(), isCaseSensitive() ? Qt::CaseSensitive : Qt::CaseInsensitive);
}

void FindBar::findNext()
{
    find(false);
}

void FindBar::findPrevious()
{
    find(true);
}

void FindBar::find(bool backwards)
{
    // The view moves the selection to the match it finds, and the recount that follows reports
    // that match's place.
    m_view->findNext(m_field->text(), backwards, search().caseSensitivity());
    updateStatus();
}

void FindBar::replace()
{
    // Nothing is replaced in a read-only view; showEvent also hides the replace controls then.
    if (m_view->isReadOnly())
        return;
    m_view->replaceFound(search(), m_replaceField->text());
    updateStatus();
}

void FindBar::replaceAll()
{
    if (m_view->isReadOnly())
        return;
    m_view->replaceAll(search(), m_replaceField->text());
    updateStatus();
}

void FindBar::scheduleStatusUpdate()
{
    // Changes made while the bar is hidden are not counted; showEvent recounts when it appears.
    if (isVisible())
        m_statusUpdate->start();
}

void FindBar::updateStatus()
{
    // Stopping the timer drops any pending recount, which this one makes redundant.
    m_statusUpdate->stop();
    if (m_field->text().isEmpty()) {
        m_status->clear();
        return;
    }
    const TextSearch current = search();
    // Every recount reads and searches the view's whole text.
    const QString text = m_view->string();
    const TextRanges all = current.occurrences(text);
    if (all.isEmpty()) {
        m_status->setText(tr("Not found"));
        return;
    }
    // The selection names a match only when it equals an occurrence exactly. With two matches,
    // selecting the second one whole gives "2 of 2", but selecting only part of it gives "2
    // matches".
    const qsizetype selected = all.indexOf(m_view->selectedRange());
    if (selected >= 0)
        m_status->setText(tr("%1 of %2").arg(selected + 1).arg(all.size()));
    else
        m_status->setText(all.size() == 1 ? tr("1 match") : tr("%1 matches").arg(all.size()));
}

void FindBar::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        updatePlaceholderColour();
}

void FindBar::updatePlaceholderColour()
{
    // The fields take the view's colours (a theme's dark background): their placeholders must
    // be readable on that background, not on the one of the application's palette.
    const QPalette colours = palette();
    // The placeholder colour is derived from the bar's own text and base colours, and is
    // recomputed on each palette change.
    const QColor placeholder = mutedTextColor(colours.color(QPalette::Text), colours.color(QPalette::Base));
    for (QLineEdit* field : { m_field, m_replaceField }) {
        // Each field gets a palette that sets only the placeholder colour; its other roles still
        // come from the bar.
        QPalette own;
        own.setColor(QPalette::PlaceholderText, placeholder);
        field->setPalette(own);
    }
}

void FindBar::showEvent(QShowEvent* event)
{
    // Read-only is checked at each show, so a view made read-only later hides the replace controls
    // the next time the bar opens.
    m_replaceRow->setVisible(!m_view->isReadOnly());
    m_replaceField->setVisible(!m_view->isReadOnly());
    updateStatus();
    QWidget::showEvent(event);
}

bool FindBar::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == m_field || watched == m_replaceField) && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Return in the replace field replaces; in the search field it finds, backwards when
            // Shift is held.
            if (watched == m_replaceField)
                replace();
            else
                find(key->modifiers() & Qt::ShiftModifier);
            // Consuming the key keeps it from reaching the line edit's own handling.
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            m_view->hideFindBar();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace penwick::platform
