#pragma once

#include <QLabel>

namespace penwick {

// A notice in the popover: wrapped text in which a quoted name (between “ and ”), a path say,
// is shortened in the middle to the label's width, so that a long one takes one line rather
// than several. The whole text is the tool tip, unless one is set after it.
class NoticeLabel : public QLabel {
    Q_OBJECT
    Q_PROPERTY(QString notice READ notice WRITE setNotice)
public:
    explicit NoticeLabel(QWidget* parent = nullptr);

    void setNotice(const QString& text);
    QString notice() const { return m_notice; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showNotice();

    QString m_notice;
};

} // namespace penwick
