/*
 * Gives the notes sidebar tests a real tree list with its controller over a database in a fresh
 * temporary folder, plus helpers that build, store and read back notes and favourites. SetUp
 * clears the collapse and sorting settings, registers the favourite schema and sets up the
 * database before it shows the list. TearDown closes the controller, then the database, then
 * clears the settings again, so the next test starts from the same defaults. AlertAnswerer answers
 * modal message boxes from a timer, taking queued answers in order, and MiniNoteEditedRecorder
 * collects title-edit notifications. runHelper starts a separate process so a test can change the
 * same file from outside.
 */
#pragma once

#include "../support/RecordingNoteDocuments.h"
#include "Extensions/Realm.h"
#include "Models/ScratchDocument.h"
#include "Models/ShadowDocument.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "common/Notifications.h"
#include "common/Prefs.h"
#include "sidebar/FavoriteDBItem.h"
#include "sidebar/NoteSections.h"
#include "sidebar/SourceListController.h"
#include "TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <deque>
#include <memory>

#include <gtest/gtest.h>

namespace penwick::test {

// Answers the real message boxes the sections show, in order, with the named button, and
// writes down what each showed: "text|informative|button,button".
class AlertAnswerer : public QObject {
public:
    // Polls from the event loop instead of blocking, so a box opened with exec() inside the code
    // under test is answered while that call is still running.
    AlertAnswerer()
    {
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, [this] { answer(); });
        m_timer.start();
    }
    // Answers are used first-in first-out, one per box; queue them before the action that opens
    // the box.
    void expect(const QString& button) { m_answers.push_back(button); }
    // Answers the next question with the Return key, as a person who types on.
    void expectReturn() { m_answers.push_back(kReturn); }
    QStringList shown;
    // The title of each question's default button.
    QStringList defaults;

private:
    // Looks only at the active modal widget; anything that is not a QMessageBox, or a box already
    // handled, is left alone.
    void answer()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || box->property("answered").toBool())
            return;
        // Marks the box so that later ticks, which can fire while the click is still closing it,
        // neither record nor answer it a second time.
        box->setProperty("answered", true);
        QStringList buttons;
        for (QAbstractButton* button : box->buttons())
            buttons << button->text();
        shown << box->text() + "|" + box->informativeText() + "|" + buttons.join(',');
        // An empty title is recorded when there is no default button, so defaults stays aligned
        // with shown, entry for entry.
        defaults << (box->defaultButton() ? box->defaultButton()->text() : QString());
        // With nothing queued, wanted is empty; it then matches only a button with empty text, and
        // otherwise the box is rejected below.
        const QString wanted = m_answers.empty() ? QString() : m_answers.front();
        if (!m_answers.empty())
            m_answers.pop_front();
        // Return presses whatever the box treats as its default, which is how the tests check what
        // a stray keystroke does.
        if (wanted == kReturn) {
            QTest::keyClick(box, Qt::Key_Return);
            return;
        }
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == wanted) {
                button->click();
                return;
            }
        }
        // Reached when no button carries the queued title, including when nothing was queued.
        box->reject();
    }
    // A newline marks a Return answer in the same queue as button titles.
    static inline const QString kReturn = QStringLiteral("\n");
    QTimer m_timer;
    std::deque<QString> m_answers;
};

// Records every "miniNoteEdited" posted while it lives.
class MiniNoteEditedRecorder {
public:
    // Appends each posted notification's userInfo map to posted, in posting order; the tests read
    // the title and URL payload keys from these maps.
    MiniNoteEditedRecorder()
    {
        m_observation = platform::NotificationCenter::defaultCenter().observe(Notifications::MINI_NOTE_TITLE_EDITED, nullptr,
            [this](const platform::Notification& n) { posted << n.userInfo; });
    }
    QList<QVariantMap> posted;

private:
    platform::Observation m_observation;
};

// A real list with its controller over a database of its own.
class NotesFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Settings are cleared before any section exists, so sections built later start from
        // default sorting and expansion.
        resetSettings();
        folder = temporaryFolder();
        FavoriteDBItem::registerSchema();
        ASSERT_TRUE(RealmSetup::setupInFolder(folder));
        list.resize(320, 600);
        // Context menus are handed to a presenter that does nothing, so no popup opens during a
        // test while menus can still be built and triggered.
        list.setMenuPresenter([](QMenu&, const QPoint&) {});
        list.show();
    }
    void TearDown() override
    {
        // Subclasses reset their own sections first and then call this; the controller is closed
        // before the database.
        controller.close();
        RealmSetup::close();
        resetSettings();
    }

    // Removes the collapse key and both sorting keys of each of the three sections, so an absent
    // key means the section's own default.
    static void resetSettings()
    {
        auto& defaults = platform::UserDefaults::standard();
        for (const QString& key : { Prefs::OUTLINE_COLLAPSE_SHADOWS, Prefs::SORTING_SHADOW_BY, Prefs::SORTING_SHADOW_ORDER,
                 Prefs::OUTLINE_COLLAPSE_SCRATCHES, Prefs::SORTING_SCRATCH_BY, Prefs::SORTING_SCRATCH_ORDER,
                 Prefs::OUTLINE_COLLAPSE_FAVORITES, Prefs::SORTING_FAVORITES_BY, Prefs::SORTING_FAVORITES_ORDER })
            defaults.removeObject(key);
    }
    // Writes both keys only; callers rebuild or reload the section themselves before reading its
    // order.
    static void setSort(const QString& byKey, int by, const QString& orderKey, int order)
    {
        platform::UserDefaults::standard().setValue(byKey, by);
        platform::UserDefaults::standard().setValue(orderKey, order);
    }

    // Turns a minute count into a fixed UTC time, so at(3) is three minutes after at(0) and
    // ordering by date follows the numbers passed in.
    static QDateTime at(int minutes) { return QDateTime(QDate(2024, 3, 1), QTime(9, 0), Qt::UTC).addSecs(minutes * 60); }
    // A favourite of `path`, made `created` minutes after the fixture's first moment.
    static FavoriteDBItem favourite(const QString& path, int created)
    {
        FavoriteDBItem record;
        record.setId(FavoriteDBItem::makeId());
        record.setPath(path);
        record.setCreatedDate(at(created));
        return record;
    }

    template <class Record>
    static void store(const QList<Record>& records)
    {
        // All records go in one transaction; a returned error fails the test with its message.
        const auto error = Realm::write([&](RealmTransaction& tx) {
            for (const auto& r : records)
                tx.add(r);
        });
        // A fatal assertion in this void helper returns from store only, so the calling test
        // carries on after the failure is recorded.
        ASSERT_FALSE(error.has_value()) << error->message.toStdString();
    }
    static ShadowDocument shadow(const QString& id, const QString& title, const QString& sourceId, const QString& sourceName, int created)
    {
        ShadowDocument note;
        note.setId(id);
        note.setTitle(title);
        note.setPath("/docs/" + id + ".md");
        note.setSourceIdentifier(sourceId);
        note.setSourceName(sourceName);
        note.setCreatedDate(at(created));
        note.setUpdatedDate(at(created));
        return note;
    }
    static ScratchDocument scratch(const QString& id, const QString& title, int created, int updated = -1)
    {
        ScratchDocument note;
        note.setId(id);
        note.setTitle(title);
        note.setCreatedDate(at(created));
        // A negative updated, the default, makes the update time equal the creation time.
        note.setUpdatedDate(at(updated < 0 ? created : updated));
        return note;
    }

    // Direct children only: for the shadow section this lists the groups, not their notes.
    static QStringList titles(const TreeListItemPtr& item)
    {
        QStringList out;
        for (const auto& child : item->children())
            out << child->title();
        return out;
    }
    // Reads the rows as the list displays them, so section roots are included and children of
    // collapsed items are absent.
    QStringList visibleTitles() const
    {
        QStringList out;
        for (int r = 0; r < list.numberOfRows(); ++r)
            out << list.itemAtRow(r)->title();
        return out;
    }
    static QStringList menuTitles(const std::unique_ptr<QMenu>& menu)
    {
        QStringList out;
        // Separators become "-", the form the expected menu lists use.
        for (QAction* action : menu->actions())
            out << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return out;
    }
    static void trigger(const std::unique_ptr<QMenu>& menu, const QString& title)
    {
        // Triggers the first action whose text matches exactly; a missing title records a
        // non-fatal failure and the test goes on.
        for (QAction* action : menu->actions()) {
            if (action->text() == title) {
                action->trigger();
                return;
            }
        }
        ADD_FAILURE() << "no menu entry " << title.toStdString();
    }

    // Another program writing to the same file: the test helper, as the mini program would.
    int runHelper(const QStringList& arguments) const
    {
        QProcess helper;
        helper.start(QStringLiteral(PENWICK_DATABASE_HELPER), arguments);
        // Waits up to 30 seconds; a timeout returns -1, and otherwise the helper's exit code,
        // which the tests expect to be 0.
        if (!helper.waitForFinished(30000))
            return -1;
        return helper.exitCode();
    }

    QString folder;
    TreeListView list;
    // Declared after list, so it is built with a pointer to a list that already exists and is
    // destroyed before it.
    SourceListController controller { &list };
    // The tests read favorites.paths and notes' documents, became and broughtForward lists to see
    // what the sections asked for.
    RecordingFavorites favorites;
    RecordingNoteDocuments notes;
};

} // namespace penwick::test
