/*
 * Drives the script-assets preferences pane, its add popover and its callback-script popover
 * against a store opened in SetUp, and checks each user action both in what the pane shows and in
 * what the store holds. The ScriptAssetsTest fixture seeds assets in one write and reads names
 * back from the pane (shownNames) and from the store (storedNames). It counts
 * SCRIPT_ASSETS_UPDATED posts, so a test can require one announcement per committed change and
 * none on failure. AddPopoverTest and CallbackPopoverTest extend it with a delegate, a local
 * status server and the callback file's path. Failures are produced by closing the store, or by
 * putting a directory where a file must go.
 */
#include "PrefsTestSupport.h"

#include "StatusServer.h"
#include "TestSupport.h"
#include "Extensions/Realm.h"
#include "Models/ScriptAssetItem.h"
#include "Services/JSCallbackManager.h"
#include "preferences/JSCallbackPreferencesPopoverController.h"
#include "preferences/ScriptAssetsPopoverController.h"
#include "preferences/ScriptAssetsPreferencesViewController.h"
#include "preferences/ScriptAssetsTableModel.h"
#include "platform/NotificationCenter.h"
#include "platform/text/TextView.h"
#include "common/Notifications.h"

#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTableView>
#include <QCoreApplication>
#include <QKeyEvent>

#include <memory>

using namespace penwick;
using penwick::test::capturedStdout;

namespace {

// A key pressed and released on the widget, as typing delivers it.
void keyClick(QWidget* widget, int key, const QString& text = QString())
{
    // sendEvent delivers synchronously, so the widget has handled both the press and the release
    // before keyClick returns, and the caller can check the result at once.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(widget, &release);
}

// The key code is the uppercase character's code, which is how Qt numbers letter keys, while the
// event text keeps the character as typed: 'a' gives key 'A' with text "a", so the editor inserts
// "a".
void keyClicks(QWidget* widget, const QString& text)
{
    for (QChar c : text)
        keyClick(widget, c.toUpper().unicode(), QString(c));
}

// A fixed instant earlier than any test run: a record whose updatedDate is later than this was
// rewritten by the code under test, and one still equal to it was left alone.
const QDateTime kLongAgo = QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC);

// Each test gets its own pane. `updates` keeps the observation alive for the test's length and
// adds one to `updated` per post; the pane is declared last, so it is destroyed first, while both
// still exist.
class ScriptAssetsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(RealmSetup::setupInFolder(test::temporaryFolder()));
        // Direct writes through Realm::write, as in seed, post nothing, as the tests' counts show,
        // so after seeding the count reflects only the pane's and popovers' own commits.
        updates = platform::NotificationCenter::defaultCenter().observe(Notifications::SCRIPT_ASSETS_UPDATED, nullptr,
            [this](const platform::Notification&) { ++updated; });
    }
    void TearDown() override { RealmSetup::close(); }

    // Stores assets named by the letters, in that order, with orders 10, 20, …
    void seed(const QString& letters)
    {
        // Starting at 10 with steps of 10 ("ABC" gives 10, 20, 30) keeps the seeded orders apart
        // from row indexes, so a test that finds orders 0, 1, 2 knows the pane renumbered them.
        int order = 10;
        // All assets go in one transaction; the returned error is empty on success.
        const auto error = Realm::write([&](RealmTransaction& tx) {
            for (QChar letter : letters) {
                ScriptAssetItem item;
                item.setId(makeRecordId());
                item.setName(letter);
                item.setUrl(QStringLiteral("https://example.invalid/") + letter + QStringLiteral(".js"));
                item.setCreatedDate(kLongAgo);
                item.setUpdatedDate(kLongAgo);
                item.setOrder(order);
                item.setEnabled(true);
                order += 10;
                tx.add(item);
            }
        });
        // An ASSERT in a helper returns only from seed; the failure is recorded, but the calling
        // test carries on.
        ASSERT_FALSE(error);
    }

    // Concatenates names in the order fetchAllItems returns them; the drop tests expect that to be
    // stored order, so "BDACE" means B holds order 0.
    static QString storedNames()
    {
        QString out;
        for (const ScriptAssetItem& item : ScriptAssetItem::fetchAllItems())
            out += item.name();
        return out;
    }
    // Reads the pane's in-memory list, which can differ from the store once a write has failed.
    QString shownNames() const
    {
        QString out;
        for (const ScriptAssetItem& item : pane.scriptAssetItems())
            out += item.name();
        return out;
    }
    // Hands a payload straight to the model's dropMimeData as a move to column 0, without a real
    // drag. The payload is newline-separated row numbers such as "0\n2\n", and type lets a test
    // offer another format. Returns whether the model accepted the drop.
    bool drop(const QByteArray& payload, int row, const QModelIndex& parent = QModelIndex(),
        const QString& type = ScriptAssetsTableModel::kRowsMimeType)
    {
        QMimeData data;
        data.setData(type, payload);
        return pane.model()->dropMimeData(&data, Qt::MoveAction, row, 0, parent);
    }

    int updated = 0;
    platform::Observation updates;
    ScriptAssetsPreferencesViewController pane;
};

// Records what the add popover passes to its delegate, so tests can check that an asset was passed
// on and with which values; sites stays empty when an add is refused.
class Delegate : public ScriptAssetsPopoverDelegate {
public:
    void didAddSite(const ScriptAssetItem& item) override { sites.append(item); }
    void didAddCallbackJS(const QString& script) override { scripts.append(script); }
    QList<ScriptAssetItem> sites;
    QStringList scripts;
};

} // namespace

TEST_F(ScriptAssetsTest, AppearingListsTheAssetsAndDisablesRemove)
{
    EXPECT_EQ(pane.identifier(), "ScriptAssets");
    EXPECT_EQ(pane.toolbarItemLabel(), "Script Assets");
    seed("ABC");
    pane.viewWillAppear();
    EXPECT_EQ(shownNames(), "ABC");
    // The URL column's tooltip carries the asset's full address.
    EXPECT_EQ(pane.model()->data(pane.model()->index(1, ScriptAssetsTableModel::URLColumn), Qt::ToolTipRole),
        QVariant("https://example.invalid/B.js"));
    pane.tableView()->selectRow(1);
    EXPECT_TRUE(pane.removeBtn()->isEnabled());
    // Appearing again drops the selection made at row 1, so remove stays disabled until the user
    // picks a row.
    pane.viewWillAppear();
    EXPECT_FALSE(pane.tableView()->selectionModel()->hasSelection());
    EXPECT_FALSE(pane.removeBtn()->isEnabled());
}

TEST_F(ScriptAssetsTest, DropsMoveRowsAndRenumberEveryAsset)
{
    struct Case {
        QByteArray rows;
        int at;
        QString expected;
    };
    // Traced on ABCDE: "0\n2\n" at 4 takes A and C out and puts them before E, giving BDACE. Row
    // -1 means after the last row, and row numbers outside 0–4 or not numbers at all are skipped.
    // Every case is accepted, even one that leaves the order unchanged, and each renumbers all
    // five, bumps every updatedDate and posts one update.
    const Case cases[] = {
        { "0\n2\n", 4, "BDACE" },
        { "3\n4\n", 1, "ADEBC" },
        { "2\n", 2, "ABCDE" }, // just above itself
        { "2\n", 3, "ABCDE" }, // just below itself
        { "4\n", -1, "ABCDE" }, // after the last row
        { "0\n", -1, "BCDEA" },
        { "99\n-1\nx\n", 2, "ABCDE" }, // rows outside the list, and no number, are ignored
        { "1\n1\n1\n", 4, "ACDBE" }, // a row named twice moves once
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows.toStdString() + " at " + std::to_string(c.at));
        // Each case starts from a reopened store seeded with ABCDE and a pane reloaded from it, so
        // the cases do not build on each other.
        RealmSetup::close();
        ASSERT_TRUE(RealmSetup::setupInFolder(test::temporaryFolder()));
        seed("ABCDE");
        pane.viewWillAppear();
        // Reset after seeding and reloading, so the count below sees only the drop's post.
        updated = 0;
        EXPECT_TRUE(drop(c.rows, c.at));
        EXPECT_EQ(shownNames(), c.expected);
        EXPECT_EQ(storedNames(), c.expected);
        const QList<ScriptAssetItem> stored = ScriptAssetItem::fetchAllItems();
        // The orders become the row indexes, replacing the seeded 10–50.
        for (qsizetype i = 0; i < stored.size(); ++i) {
            EXPECT_EQ(stored[i].order(), i);
            EXPECT_GT(stored[i].updatedDate(), kLongAgo);
        }
        EXPECT_EQ(updated, 1);
    }
}

TEST_F(ScriptAssetsTest, OnlyDropsOfOurRowsBetweenRowsAreAccepted)
{
    seed("ABC");
    pane.viewWillAppear();
    // An item index: a drop with it as parent and row -1 lands on that row rather than between
    // rows.
    const QModelIndex onRow = pane.model()->index(1, 0);
    QMimeData ours;
    ours.setData(ScriptAssetsTableModel::kRowsMimeType, "0\n");
    QMimeData generic;
    generic.setData("public.data", "0");
    generic.setText("0");
    // Only a drop between rows (row 0 or more, invalid parent) in the model's own format is
    // accepted.
    EXPECT_TRUE(pane.model()->canDropMimeData(&ours, Qt::MoveAction, 1, 0, QModelIndex()));
    EXPECT_FALSE(pane.model()->canDropMimeData(&ours, Qt::MoveAction, -1, -1, onRow));
    EXPECT_FALSE(pane.model()->canDropMimeData(&generic, Qt::MoveAction, 1, 0, QModelIndex()));
    // Refused drops change nothing and post nothing, as the checks that follow show.
    EXPECT_FALSE(drop("0\n", -1, onRow));
    EXPECT_FALSE(drop("0", 2, QModelIndex(), "text/plain"));
    EXPECT_EQ(shownNames(), "ABC");
    EXPECT_EQ(updated, 0);

    // What a drag carries.
    std::unique_ptr<QMimeData> dragged(pane.model()->mimeData({ pane.model()->index(2, 0), pane.model()->index(0, 1), pane.model()->index(2, 1) }));
    // mimeData gets row 2 twice and row 0 once, across two columns. It yields each row once,
    // ascending, as "0\n2\n", in the model's format only; the caller owns the returned object,
    // hence the unique_ptr.
    EXPECT_EQ(dragged->formats(), QStringList { ScriptAssetsTableModel::kRowsMimeType });
    EXPECT_EQ(dragged->data(ScriptAssetsTableModel::kRowsMimeType), "0\n2\n");
}

TEST_F(ScriptAssetsTest, TheBoxStoresTheEnabledFlag)
{
    seed("AB");
    pane.viewWillAppear();
    // The enabled column carries its check box through CheckStateRole.
    const QModelIndex box = pane.model()->index(1, ScriptAssetsTableModel::EnabledColumn);
    EXPECT_EQ(pane.model()->data(box, Qt::CheckStateRole), QVariant(Qt::Checked));
    // Unchecking writes only B: A keeps kLongAgo as its updatedDate while B's moves on, and one
    // update is posted.
    EXPECT_TRUE(pane.model()->setData(box, Qt::Unchecked, Qt::CheckStateRole));
    const QList<ScriptAssetItem> stored = ScriptAssetItem::fetchAllItems();
    EXPECT_TRUE(stored[0].isEnabled());
    EXPECT_FALSE(stored[1].isEnabled());
    EXPECT_GT(stored[1].updatedDate(), kLongAgo);
    EXPECT_EQ(stored[0].updatedDate(), kLongAgo);
    EXPECT_EQ(updated, 1);
}

TEST_F(ScriptAssetsTest, StoreFailuresAreLoggedAndTheTableKeepsTheUsersChange)
{
    seed("ABC");
    pane.viewWillAppear();
    // Closing the store after the pane has loaded makes every later write fail while the pane
    // still holds its rows.
    RealmSetup::close();
    const QModelIndex box = pane.model()->index(0, ScriptAssetsTableModel::EnabledColumn);
    EXPECT_EQ(capturedStdout([&] { pane.model()->setData(box, Qt::Unchecked, Qt::CheckStateRole); }),
        "Error: Error updating enabled state\n");
    // The model keeps the unchecked state the user set, although the store never took it.
    EXPECT_EQ(pane.model()->data(box, Qt::CheckStateRole), QVariant(Qt::Unchecked));
    // Moving row 0 to 3 on ABC still reorders the display to BCA; the failed write is only logged,
    // and neither failure posts an update.
    EXPECT_EQ(capturedStdout([&] { drop("0\n", 3); }), "Error: Error changing asset order\n");
    EXPECT_EQ(shownNames(), "BCA");
    EXPECT_EQ(updated, 0);
}

TEST_F(ScriptAssetsTest, AnAssetDeletedElsewhereIsNotBroughtBack)
{
    seed("ABC");
    pane.viewWillAppear();
    // B is copied from the pane's list before it is removed from the store, so the pane still
    // shows a row for an asset that is no longer stored.
    const ScriptAssetItem gone = pane.scriptAssetItems().at(1);
    ASSERT_FALSE(Realm::write([&](RealmTransaction& tx) { tx.remove(gone); }));
    const QModelIndex box = pane.model()->index(1, ScriptAssetsTableModel::EnabledColumn);
    // Unchecking B's row fails instead of writing B back. The reorder is refused as well, and the
    // store keeps just A and C.
    EXPECT_EQ(capturedStdout([&] { pane.model()->setData(box, Qt::Unchecked, Qt::CheckStateRole); }),
        "Error: Error updating enabled state\n");
    EXPECT_EQ(capturedStdout([&] { drop("0\n", 3); }), "Error: Error changing asset order\n");
    EXPECT_EQ(storedNames(), "AC");
    EXPECT_EQ(updated, 0);
}

TEST_F(ScriptAssetsTest, RemovingDeletesTheSelectedRows)
{
    seed("ABCD");
    pane.viewWillAppear();
    // Rows 3 and 1 are selected in descending order; removeSource deletes both, D and B, and posts
    // a single update.
    pane.tableView()->selectionModel()->select(pane.model()->index(3, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    pane.tableView()->selectionModel()->select(pane.model()->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    pane.removeSource();
    EXPECT_EQ(shownNames(), "AC");
    EXPECT_EQ(storedNames(), "AC");
    EXPECT_EQ(updated, 1);
    EXPECT_TRUE(pane.removeBtn()->isEnabled()) << "stays enabled after a removal";
}

TEST_F(ScriptAssetsTest, ARemovalThatCannotBeCommittedShowsAnAlertAndChangesNothing)
{
    seed("ABC");
    pane.viewWillAppear();
    pane.tableView()->selectRow(1);
    RealmSetup::close();
    // With the store closed, the removal cannot be committed: the pane shows a QMessageBox as its
    // child that reports the store unavailable, and it keeps all three rows.
    pane.removeSource();
    auto* alert = pane.findChild<QMessageBox*>();
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->isVisible());
    EXPECT_TRUE(alert->text().contains("unavailable")) << alert->text().toStdString();
    EXPECT_EQ(shownNames(), "ABC");
    EXPECT_EQ(pane.model()->rowCount(), 3);
    EXPECT_EQ(updated, 0);
    // Closed here so the alert does not outlive the test.
    alert->close();
}

TEST_F(ScriptAssetsTest, AnAdditionEndsLastAndTheOrdersCloseUp)
{
    seed("ABC");
    pane.viewWillAppear();
    pane.addNewSource(pane.addBtn());
    ScriptAssetsPopoverController* popover = pane.sourcePopover();
    ASSERT_TRUE(popover->isVisible());
    // A local file that exists passes the popover's existence check without any server.
    const QString file = test::temporaryFolder() + "/local.css";
    test::writeFile(file, "p {}");
    popover->urlTextField()->setText(file);
    popover->nameTextField()->setText("Local");
    popover->add();
    // The add completes asynchronously, so the test waits for the fourth row.
    ASSERT_TRUE(test::waitUntil([&] { return pane.scriptAssetItems().size() == 4; }));
    EXPECT_FALSE(popover->isVisible());
    EXPECT_EQ(shownNames(), "ABCLocal");
    const QList<ScriptAssetItem> stored = ScriptAssetItem::fetchAllItems();
    ASSERT_EQ(stored.size(), 4);
    // The new asset ends last, and the pane renumbers all four to 0–3, closing the seeded gaps of
    // 10, with one update for the whole addition.
    for (qsizetype i = 0; i < stored.size(); ++i)
        EXPECT_EQ(stored[i].order(), i);
    EXPECT_EQ(stored[3].url(), file);
    EXPECT_EQ(updated, 1);
}

// ---- The add popover ------------------------------------------------------------------

class AddPopoverTest : public ScriptAssetsTest {
protected:
    // The popover is shown and prepared on its own, outside the pane, with the fixture's Delegate
    // receiving its additions.
    void SetUp() override
    {
        ScriptAssetsTest::SetUp();
        popover.setPopoverDelegate(&delegate);
        popover.show();
        popover.viewWillAppear();
    }
    // Sets the fields directly, without key events; add and ignoreErrorAndAdd read them at the
    // time of the call.
    void type(const QString& url, const QString& name)
    {
        popover.urlTextField()->setText(url);
        popover.nameTextField()->setText(name);
    }
    // Empty while the label is hidden, so text left in a hidden label reads as no error.
    QString error() const { return popover.errorLbl()->isVisible() ? popover.errorLbl()->text() : QString(); }

    // delegate is declared before popover, so it outlives the popover that points at it.
    Delegate delegate;
    ScriptAssetsPopoverController popover;
    // A local server whose answer for each path the test sets; setSilent makes a path never
    // answer.
    test::StatusServer server;
};

TEST_F(AddPopoverTest, BothFieldsAreRequiredAddressFirst)
{
    struct Case {
        QString url, name, error;
    };
    // An empty URL is reported before an empty name, so when both are empty the URL message shows.
    const Case cases[] = {
        { "", "", "URL is required" },
        { "", "Name", "URL is required" },
        { "https://x.invalid/a.js", "", "Name is required" },
    };
    for (const Case& c : cases) {
        type(c.url, c.name);
        popover.add();
        EXPECT_EQ(error(), c.error);
        // A missing field is not something to add anyway: no ignore button is offered, and
        // ignoreErrorAndAdd repeats the same message.
        EXPECT_FALSE(popover.ignoreBtn()->isVisible());
        popover.ignoreErrorAndAdd();
        EXPECT_EQ(error(), c.error);
    }
    // Processing events lets any queued addition reach the delegate before the checks.
    QCoreApplication::processEvents();
    EXPECT_TRUE(delegate.sites.isEmpty());
    EXPECT_TRUE(ScriptAssetItem::fetchAllItems().isEmpty());
}

TEST_F(AddPopoverTest, MissingAssetsOfferAddingAnyway)
{
    server.setStatus("/ok.js", 200);
    const QString folder = test::temporaryFolder();
    // A directory, a path the server gives no answer for, an unsupported scheme and a string that
    // is no URL all fail the existence check. The single-space name counts as filled in.
    for (const QString& url : { folder, server.url("/missing.js"), QString("ftp://127.0.0.1/a.js"), QString("not a url") }) {
        SCOPED_TRACE(url.toStdString());
        type(url, " ");
        popover.add();
        // The check runs asynchronously; it is over once isChecking is false and the ignore button
        // shows.
        ASSERT_TRUE(test::waitUntil([&] { return !popover.isChecking() && popover.ignoreBtn()->isVisible(); }));
        EXPECT_EQ(error(), "No such asset exists. Check the URL.");
        EXPECT_TRUE(delegate.sites.isEmpty());
    }

    // Adding anyway still needs both fields.
    type(server.url("/missing.js"), "");
    // Adding anyway skips the existence check but not the required fields; once a name is given,
    // the unverified URL goes to the delegate.
    popover.ignoreErrorAndAdd();
    EXPECT_EQ(error(), "Name is required");
    type(server.url("/missing.js"), "Missing");
    popover.ignoreErrorAndAdd();
    ASSERT_TRUE(test::waitUntil([&] { return delegate.sites.size() == 1; }));
    EXPECT_EQ(delegate.sites[0].url(), server.url("/missing.js"));
}

TEST_F(AddPopoverTest, AnAddressAnsweringOKIsStored)
{
    server.setStatus("/lib.js", 200);
    // The name of two spaces is stored exactly as typed; only an empty name is refused.
    type(server.url("/lib.js"), "  ");
    // Return in the name field triggers add, as the button would.
    keyClick(popover.nameTextField(), Qt::Key_Return, "\r");
    ASSERT_TRUE(test::waitUntil([&] { return delegate.sites.size() == 1; }));
    EXPECT_EQ(error(), "");
    const QList<ScriptAssetItem> stored = ScriptAssetItem::fetchAllItems();
    ASSERT_EQ(stored.size(), 1);
    // The stored record equals the one handed to the delegate, so the delegate sees exactly what
    // was written.
    EXPECT_EQ(stored[0], delegate.sites[0]);
    EXPECT_EQ(stored[0].name(), "  ");
    EXPECT_EQ(stored[0].url(), server.url("/lib.js"));
    EXPECT_EQ(stored[0].order(), 9999999);
    EXPECT_TRUE(stored[0].isEnabled());
    EXPECT_FALSE(stored[0].addBeforeBodyTag());
    EXPECT_EQ(stored[0].id().size(), 36);
    // One add makes one request: the check is not repeated.
    EXPECT_EQ(server.requestCount(), 1);

    // Enter on the keypad adds too.
    type(server.url("/lib.js"), "Again");
    keyClick(popover.urlTextField(), Qt::Key_Enter, "\r");
    ASSERT_TRUE(test::waitUntil([&] { return delegate.sites.size() == 2; }));
}

TEST_F(AddPopoverTest, ADatabaseFailureKeepsTheTypedValues)
{
    const QString file = test::temporaryFolder() + "/a.js";
    // An existing local file passes the check, so the failure can only come from the write to the
    // closed store.
    test::writeFile(file);
    RealmSetup::close();
    type(file, "Mine");
    popover.add();
    ASSERT_TRUE(test::waitUntil([&] { return !error().isEmpty(); }));
    EXPECT_EQ(error(), "Error adding asset. Please try again");
    // The typed values stay in place for the retry the message asks for.
    EXPECT_EQ(popover.urlTextField()->text(), file);
    EXPECT_EQ(popover.nameTextField()->text(), "Mine");
    EXPECT_TRUE(delegate.sites.isEmpty());
}

TEST_F(AddPopoverTest, AServerThatNeverAnswersFailsAfterTheTimeout)
{
    server.setSilent("/slow.js");
    // The short timeout lets the silent path fail within the test; add returns while the check is
    // still in flight.
    popover.setTransferTimeout(300);
    type(server.url("/slow.js"), "Slow");
    popover.add();
    EXPECT_TRUE(popover.isChecking());
    // A timed-out check reports the same missing-asset message and offers adding anyway, as a
    // failed answer does.
    ASSERT_TRUE(test::waitUntil([&] { return popover.ignoreBtn()->isVisible(); }, 60000));
    EXPECT_EQ(error(), "No such asset exists. Check the URL.");
    EXPECT_TRUE(delegate.sites.isEmpty());
}

TEST_F(AddPopoverTest, AppearingStartsFromEmptyFields)
{
    type("x", "");
    popover.add();
    EXPECT_TRUE(popover.errorLbl()->isVisible());
    // Showing the popover again, here with no anchor, empties both fields and hides the error
    // label and the ignore button left by the failed add.
    popover.showRelativeTo(nullptr);
    EXPECT_EQ(popover.urlTextField()->text(), "");
    EXPECT_EQ(popover.nameTextField()->text(), "");
    EXPECT_FALSE(popover.errorLbl()->isVisible());
    EXPECT_FALSE(popover.ignoreBtn()->isVisible());
}

// ---- The callback popover -----------------------------------------------------------------

class CallbackPopoverTest : public ScriptAssetsTest {
protected:
    void SetUp() override
    {
        ScriptAssetsTest::SetUp();
        path = JSCallbackManager::sharedInstance().customJSPath();
        // Saving an empty script and then deleting the file leaves no file at the start, and the
        // ASSERT confirms that the path named a removable file. The observer is added afterwards,
        // so this save never reaches jsUpdated.
        ASSERT_TRUE(JSCallbackManager::sharedInstance().saveOnUpdateCallbackJS(QString()));
        ASSERT_TRUE(QFile::remove(path));
        jsUpdates = platform::NotificationCenter::defaultCenter().observe(Notifications::ONUPDATE_CALLBACK_JS_UPDATED, nullptr,
            [this](const platform::Notification&) { ++jsUpdated; });
    }
    void TearDown() override
    {
        // Tests that replace the file with a directory to make reading or writing fail leave it
        // behind; it is removed here so the next test's setup can save.
        if (QFileInfo(path).isDir())
            QDir(path).removeRecursively();
        ScriptAssetsTest::TearDown();
    }
    // Opens the popover as the pane's callback button does, anchored at that button, and returns
    // the pane's popover.
    JSCallbackPreferencesPopoverController* open()
    {
        pane.addCallbackScript(pane.callbackBtn());
        return pane.callbackScriptPopover();
    }
    QByteArray stored() const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
    }

    QString path;
    int jsUpdated = 0;
    platform::Observation jsUpdates;
};

TEST_F(CallbackPopoverTest, SavingAnEmptyEditorStoresAnEmptyScriptAndCloses)
{
    JSCallbackPreferencesPopoverController* popover = nullptr;
    const std::string out = capturedStdout([&] { popover = open(); });
    EXPECT_EQ(out, "") << "no script stored yet is no error";
    ASSERT_TRUE(popover->isVisible());
    EXPECT_EQ(popover->textEditor()->string(), "");
    // Saving the empty editor still writes a file, empty, posts one update and closes the popover.
    popover->save();
    EXPECT_EQ(stored(), "");
    EXPECT_EQ(jsUpdated, 1);
    EXPECT_FALSE(popover->isVisible());
}

TEST_F(CallbackPopoverTest, ClosingWithoutSavingDiscardsTheEdits)
{
    // This direct save comes after the fixture began observing, so it is the one update counted at
    // the end; closing posts none.
    ASSERT_TRUE(JSCallbackManager::sharedInstance().saveOnUpdateCallbackJS("console.log(\"x\") -- done"));
    auto* popover = open();
    EXPECT_EQ(popover->textEditor()->string(), "console.log(\"x\") -- done");
    keyClicks(popover->textEditor(), "\"a\" -- 'b'");
    // Typed quotes and dashes stay as typed (the caret starts at the beginning).
    EXPECT_EQ(popover->textEditor()->string(), "\"a\" -- 'b'console.log(\"x\") -- done");
    // Closing without saving drops the typed text; reopening loads the stored script again.
    popover->close();
    popover = open();
    EXPECT_EQ(popover->textEditor()->string(), "console.log(\"x\") -- done");
    EXPECT_EQ(jsUpdated, 1);
}

// Whatever is stored (nothing yet, a script, one that cannot be read), edits closed without
// saving never come back.
TEST_F(CallbackPopoverTest, EditsClosedWithoutSavingNeverComeBackWhateverIsStored)
{
    enum class Stored { Nothing, Script, Unreadable };
    // shown is what the editor must hold on every opening: nothing when no script was saved, and
    // otherwise the saved script, even once the file can no longer be read.
    const struct {
        Stored stored;
        QString shown;
    } cases[] = { { Stored::Nothing, QString() }, { Stored::Script, QStringLiteral("stored();") },
        { Stored::Unreadable, QStringLiteral("stored();") } };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.stored));
        // Each case removes whatever the previous one left, a directory or a file, so it starts
        // with nothing stored.
        if (QFileInfo(path).isDir())
            ASSERT_TRUE(QDir(path).removeRecursively());
        QFile::remove(path);
        if (c.stored != Stored::Nothing) {
            // Saved through the popover, which then knows the script.
            auto* popover = open();
            popover->textEditor()->setString(QStringLiteral("stored();"));
            popover->save();
            ASSERT_FALSE(popover->isVisible());
        }
        // Replaces the saved file with a directory of the same name; the editor still shows the
        // script the popover saved.
        if (c.stored == Stored::Unreadable) {
            ASSERT_TRUE(QFile::remove(path));
            ASSERT_TRUE(QDir().mkpath(path));
        }
        // (What is stored may not be read: the log says so, out of the way.)
        JSCallbackPreferencesPopoverController* popover = nullptr;
        capturedStdout([&] { popover = open(); });
        EXPECT_EQ(popover->textEditor()->string(), c.shown);
        // Typing and then closing must not change what the next opening shows.
        keyClicks(popover->textEditor(), "typed");
        popover->close();
        capturedStdout([&] { popover = open(); });
        EXPECT_EQ(popover->textEditor()->string(), c.shown);
        popover->close();
    }
}

TEST_F(CallbackPopoverTest, AFailedWriteKeepsThePopoverOpen)
{
    auto* popover = open();
    // A directory at the file's path makes the save fail while the popover is open.
    ASSERT_TRUE(QDir().mkpath(path));
    popover->textEditor()->insertText("update();");
    const std::string out = capturedStdout([&] { popover->save(); });
    // rfind at position 0 checks only that the log line starts with this prefix; whatever follows
    // is not checked.
    EXPECT_EQ(out.rfind("Error: Error saving callback JS: ", 0), 0u) << out;
    EXPECT_TRUE(popover->isVisible());
    EXPECT_TRUE(popover->errorLbl()->isVisible());
    EXPECT_EQ(jsUpdated, 0);

    // Once the directory is gone, the same popover saves, closes, and the file holds the edited
    // script.
    ASSERT_TRUE(QDir(path).removeRecursively());
    popover->save();
    EXPECT_FALSE(popover->isVisible());
    EXPECT_EQ(stored(), "update();");
}
