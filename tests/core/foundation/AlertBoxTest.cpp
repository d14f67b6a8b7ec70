// The real alert boxes: sized for their text, not wrapped into a narrow column.
#include "TestSupport.h"
#include "platform/Dialogs.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

using namespace penwick;

TEST(AlertBox, AShortMessageWithALongerExplanationShowsTheExplanationOnOneLine)
{
    platform::AlertSpec alert;
    alert.messageText = QStringLiteral("Delete 'a.md'?");
    alert.informativeText = QStringLiteral("The note will be deleted from the database for good");
    alert.buttons = { QStringLiteral("Yes"), QStringLiteral("Cancel") };
    alert.cancelButton = 1;
    platform::QtDialogs dialogs;
    std::optional<int> answer;
    QWidget* box = dialogs.beginSheetAlert(nullptr, alert, [&](int index) { answer = index; });
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return box->isVisible(); }));
    auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    ASSERT_NE(informative, nullptr);
    // At the width it was given, the text takes no more lines than at any width: one.
    const int oneLine = informative->heightForWidth(QWIDGETSIZE_MAX / 2);
    EXPECT_EQ(informative->heightForWidth(informative->width()), oneLine)
        << "at " << informative->width() << " px, for a text of " << informative->fontMetrics().horizontalAdvance(alert.informativeText);
    static_cast<QMessageBox*>(box)->reject();
    ASSERT_TRUE(test::waitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, 1);
}

// A file name of 255 bytes without a space is one word: the box stays on the screen, and the
// whole name is there to read.
TEST(AlertBox, AVeryLongWordWrapsInsteadOfRunningOffTheScreen)
{
    const QString name = QString(251, QLatin1Char('n')) + QStringLiteral(".md");
    platform::AlertSpec alert;
    alert.messageText = QStringLiteral("Delete '%1'?").arg(name);
    alert.informativeText = QStringLiteral("The item will be moved to the Trash");
    alert.buttons = { QStringLiteral("Yes"), QStringLiteral("Cancel") };
    alert.cancelButton = 1;
    platform::QtDialogs dialogs;
    QWidget* box = dialogs.beginSheetAlert(nullptr, alert, [](int) {});
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return box->isVisible(); }));
    const QRect screen = box->screen()->availableGeometry();
    EXPECT_LE(box->frameGeometry().width(), screen.width());
    auto* message = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    ASSERT_NE(message, nullptr);
    EXPECT_LE(message->mapTo(box, QPoint(message->width(), 0)).x(), box->width()) << "the text ends inside the box";
    QString shown = message->text();
    shown.remove(QChar(0x200B));
    EXPECT_EQ(shown, alert.messageText);
    static_cast<QMessageBox*>(box)->reject();
}

// The second line quotes a long name or path of one word: it wraps inside the box, and the text
// is all there, as given.
TEST(AlertBox, AVeryLongNameInTheExplanationWrapsInsideTheBox)
{
    const QString path = QStringLiteral("/home/someone/") + QString(180, QLatin1Char('d')) + QStringLiteral("/") + QString(200, QLatin1Char('n')) + QStringLiteral(".md");
    platform::AlertSpec alert;
    alert.messageText = QStringLiteral("Error opening n.md");
    alert.informativeText = QStringLiteral("The file “%1” couldn’t be opened: Permission denied").arg(path);
    platform::QtDialogs dialogs;
    QWidget* box = dialogs.beginSheetAlert(nullptr, alert, [](int) {});
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return box->isVisible(); }));
    const QRect screen = box->screen()->availableGeometry();
    EXPECT_LE(box->frameGeometry().width(), screen.width());
    auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    ASSERT_NE(informative, nullptr);
    EXPECT_LE(informative->mapTo(box, QPoint(informative->width(), 0)).x(), box->width()) << "the label ends inside the box";
    // Laid out at its width, the text needs no more room than the label has.
    EXPECT_LE(informative->heightForWidth(informative->width()), informative->height());
    EXPECT_LE(informative->minimumSizeHint().width(), informative->width()) << "no word wider than the label";
    QString shown = informative->text();
    shown.remove(QChar(0x200B));
    EXPECT_EQ(shown, alert.informativeText);
    static_cast<QMessageBox*>(box)->reject();
}
