#include "NoticeLabel.h"

#include <QFontMetrics>
#include <QResizeEvent>

namespace penwick {

NoticeLabel::NoticeLabel(QWidget* parent)
    : QLabel(parent)
{
    setWordWrap(true);
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The popover's width decides; a long name never widens it.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void NoticeLabel::setNotice(const QString& text)
{
    m_notice = text;
    setToolTip(text);
    showNotice();
}

void NoticeLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    if (event->size().width() != event->oldSize().width())
        showNotice();
}

void NoticeLabel::showNotice()
{
    const QFontMetrics metrics = fontMetrics();
    const int width = contentsRect().width() - 2 * margin() - indent() - metrics.horizontalAdvance(QStringLiteral("“”."));
    QString shown;
    qsizetype from = 0;
    while (from < m_notice.size()) {
        const qsizetype open = m_notice.indexOf(QChar(0x201C), from);
        const qsizetype close = open < 0 ? -1 : m_notice.indexOf(QChar(0x201D), open + 1);
        if (close < 0) {
            shown += m_notice.mid(from);
            break;
        }
        const QString name = m_notice.mid(open + 1, close - open - 1);
        shown += m_notice.mid(from, open + 1 - from);
        shown += width > 0 ? metrics.elidedText(name, Qt::ElideMiddle, width) : name;
        from = close;
    }
    if (shown != text())
        setText(shown);
}

} // namespace penwick
