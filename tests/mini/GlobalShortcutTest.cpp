/*
 * Tests GlobalShortcutBinder on a virtual X server. The binder reads a shortcut text stored under
 * kKey in a temporary UserDefaults file, grabs that combination, and runs an action (counted in
 * runs) when it is pressed. It follows later changes of that key and releases the old grab. It
 * refuses held, malformed or modifier-less values, putting the message in lastError, the error
 * handler and the log. Presses come from an X11TestClient, and a released grab is checked by
 * letting a second client try to take it.
 */
#include "platform/GlobalShortcutBinder.h"
#include "platform/UserDefaults.h"

#include "TestSupport.h"
#include "X11TestClient.h"
#include "XvfbServer.h"

#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

using namespace penwick;
using namespace penwick::platform;
using test::X11TestClient;

namespace {

// The defaults key the binder is bound to in every test.
const QString kKey = QStringLiteral("penwickMiniShortcut");

class GlobalShortcutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PENWICK_REQUIRE_XVFB();
        ASSERT_TRUE(client.isConnected());
    }
    void press(quint32 letter) { client.pressKeys({ test::kKeyControl, test::kKeyAlt, letter }); }
    // Presses the combination and waits until the action has run `expected` times in all.
    bool pressAndWait(quint32 letter, int expected)
    {
        press(letter);
        // Succeeds only if runs reaches exactly the expected count within 60000 ms.
        return test::waitUntil([&] { return runs == expected; }, 60000) && runs == expected;
    }
    // Whether another client may grab Ctrl+Alt+<letter> now (so that nobody holds it).
    bool isFree(quint32 letter)
    {
        X11TestClient other;
        // The grab succeeds only if no other client holds Ctrl plus Mod1, the mask the tests use
        // for Alt, with that letter.
        return other.grabKey(letter, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1);
    }

    X11TestClient client;
    // Members are built in declaration order, so defaults exists before the binder that is given
    // it.
    UserDefaults defaults { test::temporaryFolder() + QStringLiteral("/settings.plist") };
    GlobalShortcutBinder binder { defaults };
    int runs = 0;
};

TEST_F(GlobalShortcutTest, TheStoredCombinationRunsTheAction)
{
    defaults.setValue(kKey, QStringLiteral("Ctrl+Alt+M"));
    ASSERT_TRUE(binder.bindKey(kKey, [this] { ++runs; }));
    EXPECT_EQ(binder.boundShortcut(), QStringLiteral("Ctrl+Alt+M"));
    ASSERT_TRUE(pressAndWait('m', 1));

    // With NumLock on, the same combination still counts.
    client.pressKeys({ test::kKeyNumLock });
    // NumLock is now on; the same combination must still count.
    ASSERT_TRUE(pressAndWait('m', 2));
    // NumLock is toggled off again so the next steps start from the plain state.
    client.pressKeys({ test::kKeyNumLock });
    // And a combination with an extra modifier is another one.
    client.pressKeys({ test::kKeyControl, test::kKeyAlt, test::kKeyShift, 'm' });
    // runs must reach exactly 3: the press with Shift adds none, and the plain press after it adds
    // one.
    ASSERT_TRUE(pressAndWait('m', 3));
}

TEST_F(GlobalShortcutTest, TheBindingFollowsTheKey)
{
    defaults.setValue(kKey, QStringLiteral("Ctrl+Alt+M"));
    ASSERT_TRUE(binder.bindKey(kKey, [this] { ++runs; }));
    // Changing the stored value alone rebinds, with no second bindKey call.
    defaults.setValue(kKey, QStringLiteral("Ctrl+Alt+N"));
    EXPECT_EQ(binder.boundShortcut(), QStringLiteral("Ctrl+Alt+N"));
    EXPECT_TRUE(isFree('m')) << "the old combination is released";
    // The old combination must not run the action, so runs is exactly 1 after the new one.
    press('m');
    ASSERT_TRUE(pressAndWait('n', 1)) << "only the new combination runs the action";

    // An empty value unbinds and is not treated as an error.
    defaults.setValue(kKey, QString());
    EXPECT_FALSE(binder.isBound());
    EXPECT_TRUE(binder.lastError().isEmpty());
    EXPECT_TRUE(isFree('n'));
}

TEST_F(GlobalShortcutTest, ACombinationHeldElsewhereIsReportedAndLogged)
{
    X11TestClient holder;
    // Another client holds Ctrl+Alt+K first, so the binder's grab must fail.
    ASSERT_TRUE(holder.grabKey('k', XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1));
    QString reported;
    binder.setErrorHandler([&](const QString& message) { reported = message; });
    test::StdoutCapture output;
    defaults.setValue(kKey, QStringLiteral("Ctrl+Alt+K"));
    EXPECT_FALSE(binder.bindKey(kKey, [this] { ++runs; }));
    EXPECT_FALSE(binder.isBound());
    EXPECT_TRUE(binder.lastError().contains(QStringLiteral("Ctrl+Alt+K")));
    EXPECT_EQ(reported, binder.lastError());
    // The log line is the error message prefixed with "Error: ".
    EXPECT_TRUE(output.text().contains(QStringLiteral("Error: ") + binder.lastError())) << output.text().toStdString();
}

TEST_F(GlobalShortcutTest, AMalformedValueBindsNothing)
{
    // Each value is refused, bound to nothing, and logged at error level with the value in the
    // message.
    for (const QString& value : { QStringLiteral("Ctrl+Alt+Nonsense"), QStringLiteral("Ctrl+Alt+M, Ctrl+X"),
                                  QStringLiteral("Ctrl+"), QStringLiteral("Ctrl+Alt+Å") }) {
        test::StdoutCapture output;
        defaults.setValue(kKey, value);
        EXPECT_FALSE(binder.bindKey(kKey, [this] { ++runs; })) << value.toStdString();
        EXPECT_FALSE(binder.isBound()) << value.toStdString();
        EXPECT_TRUE(output.text().contains(value)) << value.toStdString() << ": " << output.text().toStdString();
        EXPECT_TRUE(output.text().startsWith(QStringLiteral("Error: "))) << "logged at error level: " << output.text().toStdString();
    }
}

// A global combination without Ctrl, Alt or Super would take the key from every program: refused,
// with the reason; function keys may go alone.
TEST_F(GlobalShortcutTest, ACombinationWithoutAModifierIsRefused)
{
    struct Case {
        const char* value;
        bool bound;
    };
    // Plain keys, Shift alone and Backspace are refused; F5 may go alone or with Shift, and Meta
    // counts as the required modifier.
    const Case cases[] = { { "Esc", false }, { "A", false }, { "Shift+A", false }, { "Backspace", false },
                           { "F5", true }, { "Shift+F5", true }, { "Meta+A", true } };
    for (const Case& c : cases) {
        const QString value = QString::fromLatin1(c.value);
        test::StdoutCapture output;
        defaults.setValue(kKey, value);
        EXPECT_EQ(binder.bindKey(kKey, [this] { ++runs; }), c.bound) << c.value;
        EXPECT_EQ(binder.isBound(), c.bound) << c.value;
        if (!c.bound) {
            EXPECT_TRUE(binder.lastError().contains(value)) << binder.lastError().toStdString();
            EXPECT_TRUE(binder.lastError().contains(QStringLiteral("Ctrl, Alt or Super"))) << binder.lastError().toStdString();
        }
    }
}

} // namespace
