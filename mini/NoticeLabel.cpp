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
    const int width = contentsRect().width() - 2 * margin() - indent();
    // The text with each quoted name shortened in the middle to `nameWidth`.
    const auto compose = [&](int nameWidth) {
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
            shown += nameWidth > 0 ? metrics.elidedText(name, Qt::ElideMiddle, nameWidth) : name;
            from = close;
        }
        return shown;
    };
    const auto lines = [&](const QString& text) {
        return metrics.boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, text).height() / qMax(1, metrics.lineSpacing());
    };
    int nameWidth = width - metrics.horizontalAdvance(QStringLiteral("“”."));
    QString shown = compose(nameWidth);
    // Two lines at most, so that the text below keeps its room: the names give way, down to a
    // few letters each (the whole text is on pointing at it).
    const int fewest = metrics.horizontalAdvance(QStringLiteral("MMMM…"));
    while (width > 0 && nameWidth > fewest && lines(shown) > kMostLines) {
        nameWidth = qMax(fewest, nameWidth - metrics.averageCharWidth() * 2);
        shown = compose(nameWidth);
    }
    if (shown != text())
        setText(shown);
}

} // namespace penwick
