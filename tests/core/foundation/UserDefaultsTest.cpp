/*
 * Tests the settings store that keeps a key-value map in an XML property list file. It covers
 * registered defaults behind set values, typed getters that fall back when a value has the wrong
 * type, persistence, and merging with keys that other stores wrote. It also covers one file
 * replacement per batch of values, keeping an unreadable file aside instead of overwriting it,
 * observers and their lifetimes, and reads from other threads during writes. Tests about
 * interleaved writes hook into saving, through BetweenCheckAndReplace or setSaveStepHook, to act
 * while a save is under way.
 */
#include "BetweenCheckAndReplace.h"
#include "CorePrefs.h"
#include "TestSupport.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using penwick::platform::UserDefaults;

namespace {
QString freshSettingsPath()
{
    // Gives the settings file's path inside the test's temporary folder, under a settings
    // subfolder.
    return QDir(penwick::test::temporaryFolder()).filePath(QStringLiteral("settings/Penwick.plist"));
}
} // namespace

TEST(UserDefaults, RegisteredDefaultsSetValuesAndMissingKeys)
{
    UserDefaults d(freshSettingsPath());
    // Registered defaults are what each getter reads until a value is set for that key.
    d.registerDefaults({ { "flag", true }, { "width", 4 }, { "name", "prism" }, { "ratio", 0.5 } });

    EXPECT_TRUE(d.boolForKey("flag"));
    EXPECT_EQ(d.integerForKey("width"), 4);
    EXPECT_EQ(d.stringForKey("name"), "prism");
    EXPECT_DOUBLE_EQ(d.doubleForKey("ratio"), 0.5);

    d.setValue("flag", false);
    d.setValue("width", 2);
    d.setValue("name", "okaidia");
    EXPECT_FALSE(d.boolForKey("flag"));
    EXPECT_EQ(d.integerForKey("width"), 2);
    EXPECT_EQ(d.stringForKey("name"), "okaidia");

    d.removeObject("width");
    EXPECT_EQ(d.integerForKey("width"), 4) << "a removed value falls back to the registered default";

    // Missing keys read as off, 0 and absent.
    EXPECT_FALSE(d.boolForKey("missing"));
    EXPECT_EQ(d.integerForKey("missing"), 0);
    EXPECT_DOUBLE_EQ(d.doubleForKey("missing"), 0.0);
    // A missing string reads as a null QString, not merely an empty one.
    EXPECT_TRUE(d.stringForKey("missing").isNull());
    // object() returns an invalid QVariant when there is neither a set value nor a registered
    // default.
    EXPECT_FALSE(d.object("missing").isValid());
    EXPECT_TRUE(d.stringArrayForKey("missing").isEmpty());
    // A value of the wrong kind reads as absent rather than as garbage.
    d.setValue("list", QVariantList { 1, 2 });
    // A list is not a string, so stringForKey gives null and stringArrayForKey rejects it because
    // its items are integers.
    EXPECT_TRUE(d.stringForKey("list").isNull());
    EXPECT_TRUE(d.stringArrayForKey("list").isEmpty());
}

TEST(UserDefaults, AValueOfTheWrongTypeReadsAsTheRegisteredDefault)
{
    UserDefaults d(freshSettingsPath());
    d.registerDefaults({ { "flag", true }, { "width", 4 }, { "size", 16.0 }, { "name", "prism" },
        { "names", QStringList { "a" } }, { "map", QVariantMap { { "k", 1 } } } });
    const QVariant list = QVariantList { 1, 2 };
    const QVariant map = QVariantMap { { "x", 1 } };
    // Lists, maps, raw bytes and non-numeric text cannot be a bool, an integer or a double, so
    // each getter returns the registered default instead.
    for (const QVariant& wrong : { list, map, QVariant(QByteArray("raw")), QVariant("many") }) {
        SCOPED_TRACE(wrong.typeName());
        for (const char* key : { "flag", "width", "size" })
            d.setValue(key, wrong);
        EXPECT_TRUE(d.boolForKey("flag"));
        EXPECT_EQ(d.integerForKey("width"), 4);
        EXPECT_DOUBLE_EQ(d.doubleForKey("size"), 16.0);
        // objectOfType with an exact type falls back to the default too, rather than returning the
        // stored value.
        EXPECT_EQ(d.objectOfType("size", QMetaType::Double), QVariant(16.0));
    }
    // For a string, lists, maps and a bool are the wrong kinds. A number, by contrast, is accepted
    // further down.
    for (const QVariant& wrong : { list, map, QVariant(true) }) {
        SCOPED_TRACE(wrong.typeName());
        d.setValue("name", wrong);
        EXPECT_EQ(d.stringForKey("name"), "prism");
        EXPECT_EQ(d.objectOfType("name", QMetaType::QString), QVariant("prism"));
    }
    // A string list rejects a map, a single string, and a list that holds a non-string.
    for (const QVariant& wrong : { map, QVariant("a"), QVariant(QVariantList { "a", 2 }) }) {
        d.setValue("names", wrong);
        EXPECT_EQ(d.stringArrayForKey("names"), QStringList { "a" });
    }
    d.setValue("map", list);
    // A list stored under a map key reads as the registered map.
    EXPECT_EQ(d.dictionaryForKey("map"), (QVariantMap { { "k", 1 } }));

    // Values of a usable type are read as they are; text holding a number or yes/no is a number.
    d.setValue("size", " 18.5 ");
    // Spaces around the number are skipped when text is read as a double.
    EXPECT_DOUBLE_EQ(d.doubleForKey("size"), 18.5);
    d.setValue("width", "7");
    EXPECT_EQ(d.integerForKey("width"), 7);
    d.setValue("flag", "no");
    EXPECT_FALSE(d.boolForKey("flag"));
    d.setValue("flag", 0);
    EXPECT_FALSE(d.boolForKey("flag"));
    d.setValue("name", 42);
    // stringForKey turns the integer into its text, but objectOfType asks for exactly a QString
    // and so falls back to the default.
    EXPECT_EQ(d.stringForKey("name"), "42");
    EXPECT_EQ(d.objectOfType("name", QMetaType::QString), QVariant("prism"));
}

TEST(UserDefaults, ValuesPersistButDefaultsDoNot)
{
    const QString path = freshSettingsPath();
    {
        UserDefaults d(path);
        // Registered defaults live only in memory, and the reopened store shows they were never
        // written.
        d.registerDefaults({ { "registered", 7 } });
        EXPECT_TRUE(d.setValue("kept", QStringList { "a", "b" }));
        EXPECT_TRUE(d.setValue("flag", true));
    }
    UserDefaults reopened(path);
    EXPECT_EQ(reopened.stringArrayForKey("kept"), QStringList({ "a", "b" }));
    EXPECT_TRUE(reopened.boolForKey("flag"));
    EXPECT_FALSE(reopened.object("registered").isValid());

    // removePersistentDomain clears the stored values from the file as well, as a fresh store then
    // sees.
    reopened.removePersistentDomain();
    EXPECT_FALSE(UserDefaults(path).object("kept").isValid());
}

TEST(UserDefaults, WritesKeepKeysAnotherProcessWrote)
{
    const QString path = freshSettingsPath();
    UserDefaults first(path);
    // Both stores are open before either writes, so the second save must keep key a even though
    // the second store read the file before a was written.
    UserDefaults second(path);
    first.setValue("a", 1);
    second.setValue("b", 2);
    UserDefaults reader(path);
    EXPECT_EQ(reader.integerForKey("a"), 1);
    EXPECT_EQ(reader.integerForKey("b"), 2);
}

// Two programs writing at the same moment (Penwick its session at its start, PenwickMini a key of
// its own as it starts): the one whose file was read before the other's write keeps that write
// too, rather than putting back the file it read.
TEST(UserDefaults, AKeyAnotherProgramWritesDuringAWriteIsKept)
{
    const QString path = freshSettingsPath();
    UserDefaults penwick(path);
    penwick.setValue("session", 1);
    UserDefaults mini(path);
    {
        // The callback runs while the first store's save is under way. calls() counts its runs,
        // and at least one is expected.
        penwick::test::BetweenCheckAndReplace other([&](const QString&) { EXPECT_TRUE(mini.setValue("toldOnce", true)); });
        EXPECT_TRUE(penwick.setValue("session", 2));
        EXPECT_GE(other.calls(), 1);
    }
    UserDefaults nextStart(path);
    EXPECT_TRUE(nextStart.boolForKey("toldOnce")) << "the other program's key was lost";
    EXPECT_EQ(nextStart.integerForKey("session"), 2);
    // The interleaved write must not leave an error behind on the store whose save was
    // interrupted.
    EXPECT_TRUE(penwick.lastError().isEmpty()) << penwick.lastError().toStdString();
    // No copy was left beside the file.
    EXPECT_EQ(QDir(QFileInfo(path).path()).entryList(QDir::Files | QDir::Hidden), QStringList { QStringLiteral("Penwick.plist") });
}

// Values that belong together (a session's parts) go to the file in one replacement: a reader,
// or the next start after a kill, finds all of them or none.
TEST(UserDefaults, SeveralValuesReplaceTheFileOnceAndTogether)
{
    const QString path = freshSettingsPath();
    UserDefaults d(path);
    d.setValue("gone", 1);
    d.setValue("kept", 2);
    QStringList changed;
    // An observer on a key that is being added, and one on a key that is being removed.
    auto a = d.observe("a", nullptr, [&](const QString& key) { changed << key; });
    auto gone = d.observe("gone", nullptr, [&](const QString& key) { changed << key; });
    QList<QVariantMap> replacedWith;
    // Records the file's content at each Replaced step for this path, so the test can count
    // replacements and see what each one left.
    penwick::platform::setSaveStepHook([&](penwick::platform::SaveStep step, const QString& written) {
        if (step == penwick::platform::SaveStep::Replaced && written == path)
            replacedWith << penwick::platform::readPropertyListFile(path).value.toMap();
    });
    // A null QVariant removes a key, so adding a and b and removing gone are saved in one call.
    const bool saved = d.setValues({ { "a", QStringList { "x" } }, { "b", 3 }, { "gone", QVariant() } });
    penwick::platform::setSaveStepHook({});
    EXPECT_TRUE(saved) << d.lastError().toStdString();
    ASSERT_EQ(replacedWith.size(), 1);
    const QVariantMap& file = replacedWith.first();
    // QVariantMap keys come sorted: kept survives, gone is absent, and a and b are present.
    EXPECT_EQ(file.keys(), (QStringList { "a", "b", "kept" }));
    EXPECT_EQ(file.value("a").toStringList(), QStringList { "x" });
    EXPECT_EQ(file.value("b").toInt(), 3);
    // Each observer fires once for its own key. b has no observer.
    EXPECT_EQ(changed, (QStringList { "a", "gone" }));
    EXPECT_EQ(UserDefaults(path).stringArrayForKey("a"), QStringList { "x" });
}

TEST(UserDefaults, UnreadableFileIsKeptAsideNotOverwritten)
{
    struct Case {
        const char* name;
        QByteArray content;
    };
    const auto repeated = [](const char* piece, int times) {
        QByteArray out;
        for (int i = 0; i < times; ++i)
            out += piece;
        return out;
    };
    const Case cases[] = {
        { "cut short", "<plist><dict><key>x</key>" },
        // Nesting without end must be refused, not followed until the stack runs out.
        { "deeply nested, closed", "<plist>" + repeated("<array>", 50000) + repeated("</array>", 50000) + "</plist>" },
        { "deeply nested, unclosed", "<plist>" + repeated("<array>", 100000) },
        { "deeply nested dictionaries", "<plist>" + repeated("<dict><key>k</key>", 60000) },
    };
    // Each case writes damaged content straight to a fresh settings path before a store opens it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = freshSettingsPath();
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.content);
        f.close();

        UserDefaults d(path);
        // Opening an unreadable file sets lastError and moves the file aside under the settings
        // file's name followed by .unreadable- and a suffix.
        EXPECT_FALSE(d.lastError().isEmpty());
        const QStringList aside = QDir(QFileInfo(path).path()).entryList({ "Penwick.plist.unreadable-*" });
        ASSERT_EQ(aside.size(), 1);
        QFile kept(QFileInfo(path).dir().filePath(aside.first()));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        // The file set aside must hold the damaged bytes unchanged.
        EXPECT_EQ(kept.readAll(), c.content);
        EXPECT_EQ(d.keptUnreadableFile(), kept.fileName());
        // With the old file moved aside, saving writes a new file, and the next store reads that
        // file without setting anything aside.
        EXPECT_TRUE(d.setValue("x", 1));
        const UserDefaults next(path);
        EXPECT_EQ(next.integerForKey("x"), 1);
        EXPECT_TRUE(next.keptUnreadableFile().isEmpty()) << "the next start reads its file";
    }
}

TEST(UserDefaults, ObserversFireOncePerChange)
{
    UserDefaults d(freshSettingsPath());
    d.registerDefaults({ { "k", false } });
    int calls = 0;
    bool seen = false;
    auto token = d.observe("k", nullptr, [&](const QString& key) {
        ++calls;
        EXPECT_EQ(key, "k");
        seen = d.boolForKey("k");
    });
    d.setValue("k", true);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(seen) << "the observer reads the new value";
    d.setValue("k", true);
    EXPECT_EQ(calls, 1) << "setting the same value again is no change";
    d.setValue("other", 3);
    EXPECT_EQ(calls, 1);
    // Removing the set value changes what k reads, from true back to the default false, so it
    // counts as a change.
    d.removeObject("k");
    EXPECT_EQ(calls, 2);
    d.registerDefaults({ { "k", true } });
    EXPECT_EQ(calls, 3) << "a new registered default changes what the key reads";

    // Resetting the token ends the observation, so the next change calls nothing.
    token.reset();
    d.setValue("k", false);
    EXPECT_EQ(calls, 3);
}

TEST(UserDefaults, ObserverIsNeverCalledAfterItsContextIsDestroyed)
{
    UserDefaults d(freshSettingsPath());
    int calls = 0;
    auto context = std::make_unique<QObject>();
    auto token = d.observe("k", context.get(), [&](const QString&) { ++calls; });
    d.setValue("k", 1);
    EXPECT_EQ(calls, 1);
    // Destroying the context object ends the observation even though the token is still alive.
    context.reset();
    d.setValue("k", 2);
    EXPECT_EQ(calls, 1);
}

TEST(UserDefaults, HandleMayOutliveTheStore)
{
    penwick::platform::Observation token;
    {
        UserDefaults d(freshSettingsPath());
        // The store is destroyed at the end of this block while the token still holds the
        // observation.
        token = d.observe("k", nullptr, [](const QString&) {});
    }
    token.reset(); // must not touch the destroyed store
    SUCCEED();
}

TEST(UserDefaults, ConcurrentReadsWhileWriting)
{
    UserDefaults d(freshSettingsPath());
    d.registerDefaults({ { "width", 4 } });
    std::atomic<bool> stop { false };
    std::atomic<int> bad { 0 };
    std::vector<std::unique_ptr<QThread>> readers;
    // Four threads read while the main thread writes. width may only ever read 4 or 8, and name at
    // most five characters (null before the first write). Any other read counts as bad.
    for (int i = 0; i < 4; ++i) {
        readers.emplace_back(QThread::create([&] {
            while (!stop) {
                const qint64 w = d.integerForKey("width");
                if (w != 4 && w != 8)
                    ++bad;
                if (d.stringForKey("name").size() > 5)
                    ++bad;
            }
        }));
        readers.back()->start();
    }
    for (int i = 0; i < 200; ++i) {
        d.setValue("width", i % 2 ? 8 : 4);
        d.setValue("name", i % 2 ? "abc" : "abcde");
    }
    // The atomic flag ends the readers' loops, and wait() joins each thread before the count is
    // checked.
    stop = true;
    for (auto& t : readers)
        t->wait();
    EXPECT_EQ(bad, 0);
}

TEST(UserDefaults, BundledDefaultsAreRegistered)
{
    // standard() returns a shared store whose bundled defaults are expected to be registered
    // before any test sets them.
    auto& d = UserDefaults::standard();
    for (const QString& key : { penwick::CorePrefs::PREVIEW_ENABLE_GFM, penwick::CorePrefs::EDITOR_TABWIDTH,
                                penwick::CorePrefs::PREVIEW_MATHJAX_URL, penwick::CorePrefs::PREVIEW_SYNTAX_STYLE }) {
        EXPECT_TRUE(d.object(key).isValid()) << qPrintable(key);
    }
    EXPECT_GT(d.integerForKey(penwick::CorePrefs::EDITOR_TABWIDTH), 0);
}

TEST(UserDefaults, APathOfAnyNameIsStoredAndReadBackExactly)
{
    // Folder names as the file system allows them: bytes that are not UTF-8 (lone surrogates),
    // control characters, a carriage return.
    const QStringList paths { QStringLiteral("/tmp/badroot") + QChar(0xDCFF), QStringLiteral("/tmp/ctl\x01name"),
                              QStringLiteral("/tmp/cr\rname"), QStringLiteral("/tmp/plain") };
    const QString path = freshSettingsPath();
    {
        UserDefaults d(path);
        ASSERT_TRUE(d.setValue("whatsNewShown", true));
        ASSERT_TRUE(d.setValue("lastSessionFolders", paths));
        // Such a path is also used as a map key, with another as the value in a list.
        ASSERT_TRUE(d.setValue("folderOutlineExpandedItems", QVariantMap { { paths.first(), QStringList { paths.at(1) } } }));
        ASSERT_TRUE(d.setValue("later", 3));
        EXPECT_TRUE(d.lastError().isEmpty()) << qPrintable(d.lastError());
    }
    // The file must also parse on its own, not only through the store.
    const penwick::platform::PropertyListResult onDisk = penwick::platform::readPropertyListFile(path);
    ASSERT_TRUE(onDisk.ok()) << qPrintable(onDisk.error);
    UserDefaults reopened(path);
    // Nothing was set aside, so the file was readable on reopening.
    EXPECT_TRUE(reopened.keptUnreadableFile().isEmpty());
    EXPECT_EQ(reopened.stringArrayForKey("lastSessionFolders"), paths);
    EXPECT_EQ(reopened.dictionaryForKey("folderOutlineExpandedItems").value(paths.first()).toStringList(), QStringList { paths.at(1) });
    EXPECT_TRUE(reopened.boolForKey("whatsNewShown"));
    EXPECT_EQ(reopened.integerForKey("later"), 3);
}

TEST(UserDefaults, AFileThatBecameUnreadableIsKeptAsideNotMergedAsEmpty)
{
    const QString path = freshSettingsPath();
    UserDefaults d(path);
    ASSERT_TRUE(d.setValue("whatsNewShown", true));
    ASSERT_TRUE(d.setValue("lastSessionFolders", QStringList { "/tmp/a" }));
    // Another writer leaves a file that cannot be read while this process runs.
    const QByteArray damaged = "<?xml version=\"1.0\"?><plist><dict><key>x</key><string></>";
    {
        QFile f(path);
        // Another writer's damaged content replaces the file behind the open store.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(damaged);
    }
    // This save finds the file unreadable, sets it aside and still returns true, writing a new
    // file from the store's own values.
    EXPECT_TRUE(d.setValue("sidebarWidth", 200));
    // The damaged file is kept as it was ...
    const QStringList aside = QDir(QFileInfo(path).path()).entryList({ "Penwick.plist.unreadable-*" });
    ASSERT_EQ(aside.size(), 1);
    QFile kept(QFileInfo(path).dir().filePath(aside.first()));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), damaged);
    EXPECT_EQ(d.keptUnreadableFile(), kept.fileName());
    // lastError reports the file that was set aside even though the save itself succeeded.
    EXPECT_FALSE(d.lastError().isEmpty());
    // ... and the new file holds every setting this process knew, not the one key alone.
    UserDefaults next(path);
    EXPECT_TRUE(next.keptUnreadableFile().isEmpty());
    EXPECT_TRUE(next.boolForKey("whatsNewShown"));
    EXPECT_EQ(next.stringArrayForKey("lastSessionFolders"), QStringList { "/tmp/a" });
    EXPECT_EQ(next.integerForKey("sidebarWidth"), 200);
}
