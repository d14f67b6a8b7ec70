#pragma once

#include <QLabel>

namespace penwick {

// A notice in the popover: wrapped text in which a quoted name (between “ and ”), a path say,
// is shortened in the middle, to the label's width and further while the text takes more than
// two lines, so that a long one leaves the popover its room to type. The whole text is the tool
// tip, unless one is set after it.
class NoticeLabel : public QLabel {
    Q_OBJECT
    Q_PROPERTY(QString notice READ notice WRITE setNotice)
public:
    explicit NoticeLabel(QWidget* parent = nullptr);

    void setNotice(const QString& text);
    QString notice() const { return m_notice; }
    static constexpr int kMostLines = 2;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showNotice();

    QString m_notice;
};

} // namespace penwick
