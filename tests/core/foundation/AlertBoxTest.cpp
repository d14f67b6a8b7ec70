// The real alert boxes: sized for their text, not wrapped into a narrow column.
#include "TestSupport.h"
#include "platform/Dialogs.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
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
