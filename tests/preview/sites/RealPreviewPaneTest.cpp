// The Real Preview pane: the list of sites, the choice, reload, remove, add and help.
#include "SitesFixture.h"

#include "CorePrefs.h"
#include "Extensions/Realm.h"
#include "TestSupport.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "preview/RealPreviewCellView.h"
#include "preview/RealPreviewOutput.h"
#include "preview/RealPreviewPreferencesPopoverController.h"
#include "preview/RealPreviewPreferencesViewController.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

using namespace penwick;
using namespace penwick::test;

namespace {

// Every stored site starts with this fixed date as both created and updated date, so a test can
// tell exactly which record had its date rewritten.
const QDateTime kLongAgo = QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC);

// Builds an unselected record whose name is the id plus " name" and whose type is the kind cast to
// qint64.
RealPreviewItem site(const QString& id, const QString& address, BlogType kind, const QString& header, const QString& post)
{
    RealPreviewItem item;
    item.setId(id);
    item.setName(id + " name");
    item.setUrl(address);
    item.setType(qint64(kind));
    item.setHeaderClassName(header);
    item.setPostClassName(post);
    item.setCreatedDate(kLongAgo);
    item.setUpdatedDate(kLongAgo);
    return item;
}

// Stores three sites, all pointing at the server's /post, in the order medium, github, noheader;
// rows 0, 1 and 2 in the tests follow that order.
class PaneTest : public SitesTest {
protected:
    void SetUp() override
    {
        SitesTest::SetUp();
        store(site("medium", url("/post"), BlogType::Medium, "graf--h3", "section-inner"));
        store(site("github", url("/post"), BlogType::GitHub, "", "markdown-body"));
        // noheader's header class is a null QString, while github's is an empty string; the class
        // label test relies on the difference.
        store(site("noheader", url("/post"), BlogType::Other, QString(), "entry"));
        // The sites must be stored before this call, because the pane reads its list only when it
        // appears.
        pane.viewWillAppear();
    }
    void selectRow(int row) { pane.tableView()->selectRow(row); }
    // Reads each table row's radio button as "on" or "off", in row order.
    QStringList radios() const
    {
        QStringList states;
        for (int row = 0; row < pane.tableView()->rowCount(); ++row)
            states.append(pane.cellView(row)->selectedRadioBtn()->isChecked() ? "on" : "off");
        return states;
    }
    // Reads the selection flags from the store, not from the pane, so they show what was
    // persisted.
    QList<bool> selectedFlags() const
    {
        QList<bool> flags;
        for (const RealPreviewItem& item : storedSites())
            flags.append(item.isSelected());
        return flags;
    }
    static QString chosenKey() { return platform::UserDefaults::standard().stringForKey(CorePrefs::REAL_PREVIEW_SELECTION); }
    // Writes <cacheFolder>/<id>.html directly, creating the folder if needed, so reload and remove
    // can be checked against a known prior page.
    static void writeCache(const QString& id, const QByteArray& bytes)
    {
        QDir().mkpath(cacheFolder());
        QFile file(cacheFolder() + "/" + id + ".html");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    RealPreviewPreferencesViewController pane;
};

TEST_F(PaneTest, ThePaneNamesItselfForThePreferencesWindow)
{
    EXPECT_EQ(pane.identifier(), "RealPreview");
    EXPECT_EQ(pane.toolbarItemLabel(), "Real Preview");
    EXPECT_FALSE(pane.toolbarItemImage().isNull());
}

TEST_F(PaneTest, AppearingClearsTheSelectionAndReadsTheListAgain)
{
    ASSERT_EQ(pane.tableView()->rowCount(), 3);
    selectRow(1);
    EXPECT_TRUE(pane.reloadBtn()->isEnabled());
    EXPECT_TRUE(pane.removeBtn()->isEnabled());

    // A site stored after the pane appeared shows up only on the next viewWillAppear, which also
    // clears the row selection and so disables reload and remove.
    store(site("later", url("/post"), BlogType::GitHub, "", "markdown-body"));
    pane.viewWillAppear();
    EXPECT_FALSE(pane.tableView()->selectionModel()->hasSelection());
    EXPECT_FALSE(pane.reloadBtn()->isEnabled());
    EXPECT_FALSE(pane.removeBtn()->isEnabled());
    ASSERT_EQ(pane.realPreviewItems().size(), 4);
    EXPECT_EQ(pane.tableView()->rowCount(), 4);
    EXPECT_EQ(pane.realPreviewItems()[3].id(), "later");
    EXPECT_EQ(pane.cellView(3)->nameLbl()->text(), "later name");
    EXPECT_EQ(pane.cellView(3)->urlLbl()->text(), url("/post"));
}

// An empty header still gives " + post" (row 1), while a null header gives an empty label (row 2);
// no radio is on because no site starts selected.
TEST_F(PaneTest, ClassLabelsNeedBothClasses)
{
    EXPECT_EQ(pane.cellView(0)->classLbl()->text(), "graf--h3 + section-inner");
    EXPECT_EQ(pane.cellView(1)->classLbl()->text(), " + markdown-body");
    EXPECT_EQ(pane.cellView(2)->classLbl()->text(), "");
    EXPECT_EQ(radios(), (QStringList { "off", "off", "off" }));
}

TEST_F(PaneTest, ChoosingASiteMarksExactlyThatOne)
{
    // The second round clicks the already chosen site again: the state stays the same and its
    // updated date is written again.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // The lower bound is taken one second early, so a stored date that has lost sub-second
        // precision still compares as not earlier.
        const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
        pane.cellView(1)->selectedRadioBtn()->click();
        EXPECT_EQ(selectedFlags(), (QList<bool> { false, true, false }));
        EXPECT_EQ(radios(), (QStringList { "off", "on", "off" }));
        EXPECT_EQ(chosenKey(), "github");
        const auto chosen = Realm::objectForPrimaryKey<RealPreviewItem>("github");
        ASSERT_TRUE(chosen);
        EXPECT_GE(chosen->updatedDate(), before);
        // The unchosen site keeps kLongAgo, so choosing rewrites only the chosen record.
        EXPECT_EQ(Realm::objectForPrimaryKey<RealPreviewItem>("medium")->updatedDate(), kLongAgo);
    }

    pane.cellView(0)->selectedRadioBtn()->click();
    EXPECT_EQ(selectedFlags(), (QList<bool> { true, false, false }));
    EXPECT_EQ(radios(), (QStringList { "on", "off", "off" }));
    EXPECT_EQ(chosenKey(), "medium");
}

TEST_F(PaneTest, AFailedChoiceIsLoggedAndChangesNothing)
{
    // Medium is chosen first so there is a prior state; closing the store then makes the next
    // choice fail.
    pane.cellView(0)->selectedRadioBtn()->click();
    RealmSetup::close();
    QString out;
    {
        StdoutCapture capture;
        pane.cellView(2)->selectedRadioBtn()->click();
        out = capture.text();
    }
    // The failure is only printed to standard output; the preference key and the radios keep the
    // earlier choice.
    EXPECT_EQ(out, "Error: Error updating enabled state\n");
    EXPECT_EQ(chosenKey(), "medium");
    EXPECT_EQ(radios(), (QStringList { "on", "off", "off" }));
    // The store is reopened just to read the flags back, which show the failed choice was not
    // persisted either.
    ASSERT_TRUE(RealmSetup::setupInFolder(databaseFolder));
    EXPECT_EQ(selectedFlags(), (QList<bool> { true, false, false }));
}

TEST_F(PaneTest, ReloadRewritesTheCacheAndTheDateOnly)
{
    writeCache("medium", "old page");
    server.setResponse("/post", "<html><body>new page</body></html>");
    selectRow(0);
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    pane.reloadBtn()->click();
    // Reload runs asynchronously: the pane is busy right after the click and the test waits for it
    // to finish.
    EXPECT_TRUE(pane.isBusy());
    ASSERT_TRUE(waitUntil([&] { return !pane.isBusy(); }));
    // The cache holds the fetched page as transformed by preparePageHTML for the site's kind and
    // address, not the raw response.
    EXPECT_EQ(QString::fromUtf8(cachedPage("medium")),
        RealPreviewOutput::preparePageHTML("<html><body>new page</body></html>", BlogType::Medium, QUrl(url("/post"))));
    EXPECT_GE(Realm::objectForPrimaryKey<RealPreviewItem>("medium")->updatedDate(), before);
    EXPECT_EQ(pane.realPreviewItems()[0].updatedDate(), kLongAgo) << "the list is not read again";
    EXPECT_TRUE(dialogs.alerts.isEmpty());
}

TEST_F(PaneTest, AFailedReloadShowsAnAlertAndKeepsFileAndDate)
{
    writeCache("github", "old page");
    // A 404 from the server counts as a failed fetch: one alert with kFetchError, while the old
    // cache file and the stored date stay.
    LoopbackHttpServer::Response missing;
    missing.status = 404;
    missing.body = "<html><body>no such post</body></html>";
    server.setResponse("/post", missing);
    selectRow(1);
    pane.reloadBtn()->click();
    ASSERT_TRUE(waitUntil([&] { return !pane.isBusy(); }));
    ASSERT_EQ(dialogs.alerts.size(), 1);
    EXPECT_EQ(dialogs.alerts[0].messageText, RealPreviewPreferencesPopoverController::kFetchError);
    EXPECT_EQ(cachedPage("github"), "old page");
    EXPECT_EQ(Realm::objectForPrimaryKey<RealPreviewItem>("github")->updatedDate(), kLongAgo);

    // A cache that cannot be written: an alert, the spinner stopped, the date kept.
    server.setResponse("/post", kSitePage);
    // Replacing the cache folder with a plain file of the same path makes the cache write fail
    // after a successful fetch.
    QDir(cacheFolder()).removeRecursively();
    {
        QFile blocker(cacheFolder());
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    pane.reloadBtn()->click();
    ASSERT_TRUE(waitUntil([&] { return !pane.isBusy(); }));
    EXPECT_EQ(dialogs.alerts.size(), 2);
    EXPECT_EQ(Realm::objectForPrimaryKey<RealPreviewItem>("github")->updatedDate(), kLongAgo);
    QFile::remove(cacheFolder());

    // An address that cannot be fetched at all.
    store(site("ftp", "ftp://example.com/", BlogType::Other, "", "x"));
    pane.viewWillAppear();
    selectRow(3);
    pane.reloadBtn()->click();
    EXPECT_FALSE(pane.isBusy());
    EXPECT_EQ(dialogs.alerts.size(), 3);
}

// Removing deletes only the stored record: no confirmation alert, the cache file stays and the
// chosen-site key still names "github".
TEST_F(PaneTest, RemoveDeletesTheRecordOnlyAndWithoutAsking)
{
    writeCache("github", "kept page");
    pane.cellView(1)->selectedRadioBtn()->click();
    selectRow(1);
    pane.removeBtn()->click();
    EXPECT_TRUE(dialogs.alerts.isEmpty());
    ASSERT_EQ(storedSites().size(), 2);
    EXPECT_FALSE(Realm::objectForPrimaryKey<RealPreviewItem>("github"));
    EXPECT_EQ(pane.tableView()->rowCount(), 2);
    EXPECT_EQ(pane.realPreviewItems()[1].id(), "noheader");
    EXPECT_EQ(cachedPage("github"), "kept page");
    EXPECT_EQ(chosenKey(), "github");
}

TEST_F(PaneTest, WithoutARowReloadAndRemoveDoNothing)
{
    pane.reloadSite();
    pane.removeSite();
    EXPECT_FALSE(pane.isBusy());
    EXPECT_EQ(storedSites().size(), 3);
    EXPECT_TRUE(server.requests().isEmpty());

    // A row whose site went elsewhere meanwhile: remove keeps the list as stored.
    ASSERT_FALSE(Realm::write([](RealmTransaction& tx) { tx.removeObject<RealPreviewItem>("noheader"); }));
    // Row 2's record no longer exists; after removeSite the table shows the two rows that remain
    // in the store.
    selectRow(2);
    pane.removeSite();
    EXPECT_EQ(pane.tableView()->rowCount(), 2);
}

TEST_F(PaneTest, ARowPastTheListReloadsAndRemovesNothing)
{
    // A row the table shows but the list does not hold (the two are out of step).
    pane.tableView()->insertRow(3);
    selectRow(3);
    ASSERT_EQ(pane.tableView()->selectionModel()->selectedRows().value(0).row(), 3);
    pane.reloadSite();
    pane.removeSite();
    EXPECT_FALSE(pane.isBusy());
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(storedSites().size(), 3);
    EXPECT_EQ(pane.realPreviewItems().size(), 3);
    EXPECT_TRUE(dialogs.alerts.isEmpty());
}

TEST_F(PaneTest, AddingASiteThroughThePopoverListsIt)
{
    pane.addNewSite(pane.addBtn());
    RealPreviewPreferencesPopoverController* popover = pane.popover();
    ASSERT_TRUE(popover->isVisible());
    popover->urlTextField()->setText(url("/post"));
    popover->nameTextField()->setText("Fresh");
    // The blog type is chosen by its item data, qint64(BlogType::GitHub), not by a fixed index.
    popover->blogTypePopUpBtn()->setCurrentIndex(popover->blogTypePopUpBtn()->findData(qint64(BlogType::GitHub)));
    popover->addBtn()->click();
    // The new row appears only after the popover's fetch completes, so the test waits for the
    // fourth row.
    ASSERT_TRUE(waitUntil([&] { return pane.tableView()->rowCount() == 4; }));
    EXPECT_FALSE(popover->isVisible());
    EXPECT_EQ(pane.cellView(3)->nameLbl()->text(), "Fresh");
    // A newly added site is not chosen, so all four radios are off.
    EXPECT_EQ(radios(), (QStringList { "off", "off", "off", "off" }));
}

TEST_F(PaneTest, HelpOpensTheShippedPage)
{
    QList<QUrl> opened;
    // The opener is replaced to record the URL instead of opening it; returning true reports
    // success, and it is reset to empty right after the click.
    platform::Workspace::setOpener([&](const QUrl& url) {
        opened.append(url);
        return true;
    });
    pane.helpBtn()->click();
    platform::Workspace::setOpener({});
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened[0].isLocalFile());
    // The help page is a local file ending in /Help/real-preview.html that exists on disk.
    EXPECT_TRUE(opened[0].toLocalFile().endsWith("/Help/real-preview.html"));
    EXPECT_TRUE(QFileInfo::exists(opened[0].toLocalFile()));
}

} // namespace
