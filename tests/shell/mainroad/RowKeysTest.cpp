// The real program, its sidebar clicked as a person clicks it: a single click on the row of a
// file or a scratch note shows it and leaves the keys with the row, where Delete and BackSpace
// ask about the row and never edit the text; a double click hands the keys to its editor.
#include "PenwickProcess.h"

#include "Extensions/Realm.h"
#include "Models/ScratchDocument.h"
#include "TestSupport.h"
#include "XvfbServer.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmap>
#include <QScreen>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <functional>
#include <optional>

using namespace penwick;

namespace {

QImage screenshot(const QString& name)
{
    QDir().mkpath(QStringLiteral(PENWICK_SCREENSHOT_DIR));
    const QImage image = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    image.save(QStringLiteral(PENWICK_SCREENSHOT_DIR "/") + name);
    return image;
}

// The middle of the row that became selected between two pictures of the region: of the bands of
// rows that changed (the row selected before lost its colour), the one now darkest.
QPoint selectedBand(const QImage& before, const QImage& after, const QRect& region)
{
    std::vector<bool> changed(region.height(), false);
    std::vector<int> gray(region.height(), 0);
    for (int y = 0; y < region.height(); ++y) {
        int count = 0;
        for (int x = region.left(); x <= region.right(); ++x) {
            const QRgb now = after.pixel(x, region.top() + y);
            count += before.pixel(x, region.top() + y) != now;
            gray[y] += qGray(now);
        }
        changed[y] = count > region.width() / 3;
        gray[y] /= region.width();
    }
    int bestTop = -1;
    int bestBottom = -1;
    int bestGray = 256;
    for (int y = 0; y < region.height();) {
        if (!changed[y]) {
            ++y;
            continue;
        }
        const int top = y;
        int sum = 0;
        while (y < region.height() && changed[y])
            sum += gray[y++];
        const int mean = sum / (y - top);
        if (mean < bestGray) {
            bestGray = mean;
            bestTop = top;
            bestBottom = y - 1;
        }
    }
    if (bestTop < 0)
        return {};
    return { region.left() + region.width() / 2, region.top() + (bestTop + bestBottom) / 2 };
}

// A scratch note's text, read by a connection of the test's own.
std::optional<QString> noteText(const QString& database, const QString& id)
{
    std::optional<QString> text;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(database).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 10000);
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT content FROM ScratchDocument WHERE id = ?", -1, &statement, nullptr) == SQLITE_OK) {
            const QByteArray key = id.toUtf8();
            sqlite3_bind_text(statement, 1, key.constData(), int(key.size()), SQLITE_TRANSIENT);
            if (sqlite3_step(statement) == SQLITE_ROW)
                text = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return text;
}

class RowKeys : public ::testing::Test {
protected:
    void SetUp() override
    {
        PENWICK_REQUIRE_XVFB();
        ASSERT_TRUE(session.isReady());
    }
    QJsonObject documentNamed(const QString& name)
    {
        for (const QJsonValue& window : session.windows()) {
            for (const QJsonValue& document : window.toObject().value(QStringLiteral("documents")).toArray()) {
                if (document.toObject().value(QStringLiteral("name")).toString() == name)
                    return document.toObject();
            }
        }
        return {};
    }
    // The question the program asks (its window is titled with the program's name).
    QString question(const QProcess& process)
    {
        for (const QString& window : session.xdotool({ "search", "--onlyvisible", "--pid", QString::number(process.processId()) }).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            if (session.xdotool({ "getwindowname", window }) == QStringLiteral("Penwick"))
                return window;
        }
        return {};
    }
    // Waits until the screen stands still, and gives that picture.
    QImage stillScreen(const QString& name)
    {
        QImage last = screenshot(name);
        test::waitUntil([&] {
            const QImage now = screenshot(name);
            return std::exchange(last, now) == now;
        }, 20000);
        return last;
    }

    test::PenwickSession session;
};

} // namespace

TEST_F(RowKeys, ASingleClickedRowKeepsTheKeysAndADoubleClickGivesThemToTheText)
{
    const QString project = session.home() + QStringLiteral("/project");
    QDir().mkpath(project);
    const QString a = project + QStringLiteral("/a.md");
    const QString b = project + QStringLiteral("/b.md");
    test::writeBytes(a, "alpha text\n");
    test::writeBytes(b, "beta\n");
    const QString database = session.home() + QStringLiteral("/xdg_data_home/Penwick/penwick.db");
    ScratchDocument note;
    note.setId(makeRecordId());
    note.setTitle(QStringLiteral("Groceries"));
    note.setContent(QStringLiteral("milk"));
    note.setCreatedDate(QDateTime::currentDateTimeUtc());
    note.setUpdatedDate(note.createdDate());
    ASSERT_TRUE(RealmSetup::setupInFolder(QFileInfo(database).absolutePath()));
    ASSERT_FALSE(Realm::write([&](RealmTransaction& tx) { tx.add(note); }));
    RealmSetup::close();

    QProcess& penwick = session.launch({ QStringLiteral("project"), QStringLiteral("project/b.md") });
    ASSERT_TRUE(test::waitUntil([&] { return session.tabNames() == QList<QStringList> { { "b.md" } }; }, 60000));
    const QString window = session.focusWindowOf(penwick);
    ASSERT_FALSE(window.isEmpty());
    const QRect frame = session.geometryOf(window);
    const QRect sidebar(frame.x() + 4, frame.y() + 30, frame.width() / 6, frame.height() - 60);

    const struct {
        const char* name;
        const char* search; // typed in the list, it selects the row
        QString tab;
        std::function<QString()> stored;
        QString expected; // stored once "Q" is typed at the start of the text
    } rows[] = {
        { "a file's row", "a", QStringLiteral("a.md"), [&] { return QString::fromUtf8(test::readBytes(a)); }, QStringLiteral("Qalpha text\n") },
        { "a scratch note's row", "g", QStringLiteral("Groceries"), [&] { return noteText(database, note.id()).value_or(QString()); }, QStringLiteral("Qmilk") },
    };
    int round = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ++round;
        // Where the row is: the band that turns selected when the sidebar's list is given the
        // keys and the start of its title is typed there.
        session.xdotool({ "key", "--clearmodifiers", "ctrl+shift+j" });
        const QImage before = stillScreen(QStringLiteral("row-keys-%1-sidebar.png").arg(round));
        session.xdotool({ "type", "--delay", "30", row.search });
        const QImage after = stillScreen(QStringLiteral("row-keys-%1-selected.png").arg(round));
        const QPoint at = selectedBand(before, after, sidebar);
        ASSERT_FALSE(at.isNull()) << "no row turned selected";

        // Typing in b.md's text, after a click there, goes into it as ever.
        session.xdotool({ "mousemove", QString::number(frame.x() + frame.width() * 2 / 5), QString::number(frame.y() + 60), "click", "1" });
        if (round == 1) {
            ASSERT_TRUE(test::waitUntil([&] { return documentNamed(QStringLiteral("b.md")).value(QStringLiteral("front")).toBool(); }, 60000));
            session.xdotool({ "key", "--clearmodifiers", "ctrl+Home" });
            session.xdotool({ "type", "--delay", "30", "Z" });
            ASSERT_TRUE(test::waitUntil([&] { return test::readBytes(b) == "Zbeta\n"; }, 60000)) << test::readBytes(b).toStdString();
        }

        // One click on the row: it shows, at a glance.
        session.xdotool({ "mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1" });
        ASSERT_TRUE(test::waitUntil([&] { return documentNamed(row.tab).value(QStringLiteral("front")).toBool(); }, 60000))
            << QJsonDocument(session.windows()).toJson().toStdString();
        screenshot(QStringLiteral("row-keys-%1-clicked.png").arg(round));

        // Delete, then BackSpace: each asks about the row, Cancel the default; the text is never
        // touched.
        for (const char* key : { "Delete", "BackSpace" }) {
            SCOPED_TRACE(key);
            session.xdotool({ "key", key });
            QString asked;
            const bool either = test::waitUntil([&] {
                asked = question(penwick);
                return !asked.isEmpty() || documentNamed(row.tab).value(QStringLiteral("edited")).toBool();
            }, 60000);
            ASSERT_TRUE(either) << "neither a question nor an edit";
            screenshot(QStringLiteral("row-keys-%1-%2.png").arg(round).arg(QString::fromLatin1(key)));
            ASSERT_FALSE(asked.isEmpty()) << "the key edited the text: " << QJsonDocument(session.windows()).toJson().toStdString();
            // Return answers with the default button: Cancel.
            session.xdotool({ "key", "Return" });
            ASSERT_TRUE(test::waitUntil([&] { return question(penwick).isEmpty(); }, 60000));
            EXPECT_FALSE(documentNamed(row.tab).value(QStringLiteral("edited")).toBool());
        }
        EXPECT_TRUE(QFileInfo::exists(a));
        EXPECT_EQ(noteText(database, note.id()), std::optional<QString>(QStringLiteral("milk")));

        // A double click on the row: the keys go to its text.
        session.xdotool({ "mousemove", QString::number(at.x()), QString::number(at.y()), "click", "--repeat", "2", "--delay", "60", "1" });
        session.xdotool({ "key", "--clearmodifiers", "ctrl+Home" });
        session.xdotool({ "type", "--delay", "30", "Q" });
        EXPECT_TRUE(test::waitUntil([&] { return row.stored() == row.expected; }, 60000)) << row.stored().toStdString();
        screenshot(QStringLiteral("row-keys-%1-double-clicked.png").arg(round));
    }

    session.xdotool({ "key", "--clearmodifiers", "ctrl+q" });
    ASSERT_TRUE(test::hasEnded(penwick));
    EXPECT_EQ(test::readBytes(a), QByteArray("Qalpha text\n"));
    EXPECT_EQ(test::readBytes(b), QByteArray("Zbeta\n"));
    EXPECT_EQ(noteText(database, note.id()), std::optional<QString>(QStringLiteral("Qmilk")));
    EXPECT_TRUE(QDir(session.home() + QStringLiteral("/xdg_data_home/Trash/files")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}
