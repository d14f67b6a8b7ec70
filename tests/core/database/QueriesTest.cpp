/*
 * Checks the record queries and note URLs against a test database: snippets looked up by shortcut
 * with a trailing modifier split off, groups found by title regardless of case, whole tables
 * fetched in insertion or sort order, and how each read behaves on an empty or closed store. The
 * database tests seed records through the fixture's store helper, then query them with the models'
 * static methods. The note URL tests build URLs from unsaved documents and read titles back with
 * titleOfNoteURL, including URL texts stored in an older form. The last test closes the store
 * first, so every call there must report Unavailable instead of touching data.
 */
#include "Extensions/NoteURLs.h"
#include "DatabaseTestSupport.h"

#include "Models/RealPreviewItem.h"
#include "Models/ScratchDocument.h"
#include "Models/ScriptAssetItem.h"
#include "Models/ShadowDocument.h"
#include "Models/Snippet.h"
#include "Models/SnippetGroup.h"

using namespace penwick;

namespace {

// Fixture for the database tests; each one seeds its records with the fixture's store helper
// before querying.
class Queries : public penwick::test::DatabaseTest {};

// Gives each snippet a fresh record id and content derived from its shortcut, so snippets with
// different shortcuts also differ in content when whole lists are compared.
Snippet snippet(const QString& shortcut)
{
    Snippet s;
    s.setId(makeRecordId());
    s.setShortcut(shortcut);
    s.setContent(QStringLiteral("content of '%1'").arg(shortcut));
    return s;
}

TEST_F(Queries, FindByShortcutSplitsOffTheModifier)
{
    // The stored shortcuts include an empty one, one differing only in case, one containing a dot
    // and one ending in a dot, so a lookup has to choose between a whole-text match and a split
    // one.
    store(QList<Snippet> { snippet(QStringLiteral("toc")), snippet(QStringLiteral("Toc")), snippet(QStringLiteral("a.b")),
        snippet(QString(QLatin1String(""))), snippet(QStringLiteral("toc.")) });

    // A missing lookedUp or modifier means the lookup is expected to report none for that part.
    struct Case {
        std::optional<QString> text;
        std::optional<QString> lookedUp; // shortcut of the snippet found; none when none matches
        std::optional<QString> modifier;
    };
    // Worked splits: "a.b.f" finds "a.b" with modifier "f", while "a.b" matches whole and still
    // reports "b". "toc..h" skips the empty part and finds "toc", not the stored "toc.". "h" alone
    // finds the empty shortcut. "toc.x" finds nothing though "toc" is stored, so the suffix
    // decides whether a split is taken. "TOC" shows the match is case-sensitive.
    const Case cases[] = {
        { QStringLiteral("toc"), QStringLiteral("toc"), QStringLiteral("toc") },
        { QStringLiteral("toc.h"), QStringLiteral("toc"), QStringLiteral("h") },
        { QStringLiteral("toc.f"), QStringLiteral("toc"), QStringLiteral("f") },
        { QStringLiteral("Toc"), QStringLiteral("Toc"), QStringLiteral("Toc") },
        { QStringLiteral("TOC"), std::nullopt, QStringLiteral("TOC") },
        { QStringLiteral("a.b.f"), QStringLiteral("a.b"), QStringLiteral("f") },
        { QStringLiteral("a.b"), QStringLiteral("a.b"), QStringLiteral("b") },
        { QStringLiteral("h"), QString(QLatin1String("")), QStringLiteral("h") },
        { QStringLiteral("toc..h"), QStringLiteral("toc"), QStringLiteral("h") },
        { QStringLiteral("toc."), QStringLiteral("toc."), QStringLiteral("toc") },
        { QString(QLatin1String("")), QString(QLatin1String("")), std::nullopt },
        { QStringLiteral("..."), std::nullopt, std::nullopt },
        { QStringLiteral("toc.x"), std::nullopt, QStringLiteral("x") },
        { QStringLiteral("missing"), std::nullopt, QStringLiteral("missing") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text->toStdString());
        StoreError error;
        const auto found = Snippet::findByShortcut(c.text, &error);
        // For any given text, even one with no match, the lookup returns a result carrying the
        // modifier; only its snippet part may be empty.
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->modifier, c.modifier);
        ASSERT_EQ(found->snippet.has_value(), c.lookedUp.has_value());
        if (c.lookedUp) {
            EXPECT_EQ(found->snippet->shortcut(), *c.lookedUp);
        }
    }
    // Only a missing text gives no result at all.
    EXPECT_FALSE(Snippet::findByShortcut(std::nullopt).has_value());
}

TEST_F(Queries, FindGroupByTitleIgnoresCaseAndTakesTheFirst)
{
    // The untitled group never gets a title, so it is the one an empty title must find.
    SnippetGroup work, notes, notesAgain, untitled, accented;
    for (auto* g : { &work, &notes, &notesAgain, &untitled, &accented })
        g->setId(makeRecordId());
    work.setTitle(QStringLiteral("Work"));
    notes.setTitle(QStringLiteral("Notes"));
    notesAgain.setTitle(QStringLiteral("notes"));
    // Uppercase accented letters, looked up below in lowercase, so the comparison must fold case
    // beyond ASCII.
    accented.setTitle(QStringLiteral("\u00c9t\u00c9"));
    store(QList<SnippetGroup> { work, notes, notesAgain, untitled, accented });

    // Both "Notes" and "notes" match; the one stored first is expected.
    auto found = SnippetGroup::findGroupByTitle(QStringLiteral("NOTES"));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id(), notes.id());
    found = SnippetGroup::findGroupByTitle(QStringLiteral("\u00e9t\u00e9"));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id(), accented.id());
    found = SnippetGroup::findGroupByTitle(QString(QLatin1String("")));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id(), untitled.id());
    // A prefix of a stored title does not match.
    EXPECT_FALSE(SnippetGroup::findGroupByTitle(QStringLiteral("Note")));
}

TEST_F(Queries, FetchAllItemsKeepsInsertionOrderThroughUpdates)
{
    QList<ScratchDocument> notes;
    // Titles in non-alphabetical order, so a result sorted by title would fail the comparison.
    for (const char* title : { "zeta", "alpha", "mu", "beta" }) {
        ScratchDocument n;
        n.setId(makeRecordId());
        n.setTitle(QString::fromLatin1(title));
        notes << n;
        store(QList<ScratchDocument> { n });
    }
    // Updating the first record after the others are stored must not move it to the end.
    notes[0].setContent(QStringLiteral("edited later"));
    store(QList<ScratchDocument> { notes[0] });
    EXPECT_EQ(ScratchDocument::fetchAllItems(), notes);

    QList<ShadowDocument> shadows;
    QList<SnippetGroup> groups;
    QList<Snippet> snippets;
    for (int i = 0; i < 5; ++i) {
        ShadowDocument s;
        s.setId(makeRecordId());
        // Paths and titles count down from 4, so a result sorted by either field would fail as
        // well.
        s.setPath(QStringLiteral("/d/%1").arg(4 - i));
        shadows << s;
        SnippetGroup g;
        g.setId(makeRecordId());
        g.setTitle(QString::number(4 - i));
        groups << g;
        snippets << snippet(QString::number(4 - i));
    }
    store(shadows);
    store(groups);
    store(snippets);
    EXPECT_EQ(ShadowDocument::fetchAllItems(), shadows);
    EXPECT_EQ(SnippetGroup::fetchAllItems(), groups);
    EXPECT_EQ(Snippet::fetchAllItems(), snippets);
}

TEST_F(Queries, ScriptAssetsComeAscendingByOrderWithTiesInInsertionOrder)
{
    QList<ScriptAssetItem> items;
    // Orders 5, -1, 5, 3, 100 must come back as indices 1, 3, 0, 2, 4: ascending, with the two 5s
    // in the order they were stored.
    for (qint64 order : { 5, -1, 5, 3, 100 }) {
        ScriptAssetItem item;
        item.setId(makeRecordId());
        item.setOrder(order);
        item.setUrl(QStringLiteral("https://cdn.example.org/%1.js").arg(items.size()));
        items << item;
    }
    store(items);
    const auto fetched = ScriptAssetItem::fetchAllItems();
    ASSERT_EQ(fetched.size(), 5);
    EXPECT_EQ(fetched[0].id(), items[1].id());
    EXPECT_EQ(fetched[1].id(), items[3].id());
    EXPECT_EQ(fetched[2].id(), items[0].id());
    EXPECT_EQ(fetched[3].id(), items[2].id());
    EXPECT_EQ(fetched[4].id(), items[4].id());
}

TEST_F(Queries, EmptyDatabaseGivesEmptyResults)
{
    StoreError error;
    // Preset to a code these reads have no reason to set, so the final check shows that successful
    // reads leave the error alone.
    error.code = StoreErrorCode::Cancelled; // untouched on success
    EXPECT_TRUE(ScratchDocument::fetchAllItems(&error).isEmpty());
    EXPECT_TRUE(ShadowDocument::fetchAllItems(&error).isEmpty());
    EXPECT_TRUE(Snippet::fetchAllItems(&error).isEmpty());
    EXPECT_TRUE(SnippetGroup::fetchAllItems(&error).isEmpty());
    EXPECT_TRUE(ScriptAssetItem::fetchAllItems(&error).isEmpty());
    EXPECT_FALSE(SnippetGroup::findGroupByTitle(QStringLiteral("x"), &error));
    // Even with nothing stored the lookup returns a result, so dereferencing it is valid; only its
    // snippet is empty.
    EXPECT_FALSE(Snippet::findByShortcut(QStringLiteral("x"), &error)->snippet);
    EXPECT_EQ(error.code, StoreErrorCode::Cancelled);
}

// Note URLs -------------------------------------------------------------------------------

TEST(NoteURLs, ScratchNoteUrlCarriesIdAsHostAndTitleInQuery)
{
    ScratchDocument note;
    note.setId(makeRecordId());
    note.setTitle(QStringLiteral("Shopping"));
    const auto [url, title] = note.makePathURLAndTitle();
    ASSERT_TRUE(url);
    EXPECT_EQ(title, QStringLiteral("Shopping"));
    EXPECT_EQ(url->scheme(), QStringLiteral("pwscratch"));
    EXPECT_EQ(url->host(), note.id());
    EXPECT_TRUE(url->path().isEmpty());
    // The id becomes the URL host and the title the only query item.
    EXPECT_EQ(url->toString(QUrl::FullyEncoded), QStringLiteral("pwscratch://%1?title=Shopping").arg(note.id()));
}

TEST(NoteURLs, TitlesAreEscapedWhereAQueryOrItsReaderNeedsIt)
{
    const QString id = makeRecordId();
    struct Case {
        QString title;
        QString query;
    };
    // The query delimiters & and =, the fragment sign #, the escape sign %, spaces, + and ; are
    // escaped, as are characters a URL may not hold raw. The slash, ?, :, @ and the other
    // sub-delimiters stay as they are, and non-ASCII text becomes UTF-8 bytes, as in "caf%C3%A9".
    const Case cases[] = {
        { QStringLiteral("a&b=c/d?e"), QStringLiteral("title=a%26b%3Dc/d?e") },
        { QStringLiteral("R&title=B#frag?x%41"), QStringLiteral("title=R%26title%3DB%23frag?x%2541") },
        { QStringLiteral("two words"), QStringLiteral("title=two%20words") },
        { QStringLiteral("50% #1"), QStringLiteral("title=50%25%20%231") },
        { QStringLiteral("caf\u00e9"), QStringLiteral("title=caf%C3%A9") },
        { QStringLiteral("x+y:z@w;!$'()*,~-._"), QStringLiteral("title=x%2By:z@w%3B!$'()*,~-._") },
        { QStringLiteral("<a> \"q\" [b] {c} |\\^`"), QStringLiteral("title=%3Ca%3E%20%22q%22%20%5Bb%5D%20%7Bc%7D%20%7C%5C%5E%60") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        ScratchDocument note;
        note.setId(id);
        note.setTitle(c.title);
        const auto [url, title] = note.makePathURLAndTitle();
        ASSERT_TRUE(url);
        EXPECT_EQ(title, c.title);
        EXPECT_EQ(url->query(QUrl::FullyEncoded), c.query);
        EXPECT_EQ(url->toString(QUrl::FullyEncoded), QStringLiteral("pwscratch://") + id + QLatin1Char('?') + c.query);
        // The title reads back whole, also from the URL's text as stored.
        EXPECT_EQ(titleOfNoteURL(*url), c.title);
        // Parsing the encoded text strictly and reading the title again must give the same title
        // as reading it from the built URL.
        EXPECT_EQ(titleOfNoteURL(QUrl(url->toString(QUrl::FullyEncoded), QUrl::StrictMode)), c.title);
    }
}

// URLs stored before titles were escaped wholly left "&", "=", ";" and "+" as they were; the
// title was all the query held, so they still read whole.
TEST(NoteURLs, URLsStoredBeforeWholeEscapingStillReadTheirWholeTitle)
{
    // Each stored URL text paired with the title it must still yield.
    const struct {
        const char* stored;
        QString title;
    } cases[] = {
        { "pwscratch://ab12?title=R&title=B%23frag?x%2541", QStringLiteral("R&title=B#frag?x%41") },
        { "pwshadow://ab12?title=a&b=c/d?e", QStringLiteral("a&b=c/d?e") },
        { "pwscratch://ab12?title=x+y:z@w;!$'()*,~-._", QStringLiteral("x+y:z@w;!$'()*,~-._") },
        { "pwscratch://ab12?title=caf%C3%A9%20plans", QStringLiteral("caf\u00e9 plans") },
        { "pwscratch://ab12?title=", QString() },
    };
    for (const auto& c : cases) {
        const std::optional<QString> title = titleOfNoteURL(QUrl(QString::fromUtf8(c.stored), QUrl::StrictMode));
        ASSERT_TRUE(title.has_value()) << c.stored;
        EXPECT_EQ(*title, c.title) << c.stored;
    }
    // A URL with no query, or with a query lacking a title item, gives no title at all rather than
    // an empty one.
    EXPECT_FALSE(titleOfNoteURL(QUrl(QStringLiteral("pwscratch://ab12"))).has_value());
    EXPECT_FALSE(titleOfNoteURL(QUrl(QStringLiteral("pwscratch://ab12?name=x"))).has_value());
}

TEST(NoteURLs, UntitledScratchNoteHasEmptyTitle)
{
    ScratchDocument note;
    note.setId(makeRecordId());
    const auto [url, title] = note.makePathURLAndTitle();
    ASSERT_TRUE(url);
    EXPECT_TRUE(title.isEmpty());
    // An empty title still writes the title item, which reads back as an empty title rather than
    // none.
    EXPECT_EQ(url->query(QUrl::FullyEncoded), QStringLiteral("title="));
}

TEST(NoteURLs, UntitledShadowNoteIsNamedAfterItsPath)
{
    // Without a title, a shadow note takes the last component of its path, dropping a trailing
    // slash; "/" keeps its name, and an empty path gives an empty title.
    const struct {
        QString path;
        QString title;
    } cases[] = {
        { QStringLiteral("/home/ann/Report.txt"), QStringLiteral("Report.txt") },
        { QStringLiteral("/home/ann/Drafts/"), QStringLiteral("Drafts") },
        { QStringLiteral("Report.txt"), QStringLiteral("Report.txt") },
        { QStringLiteral("/"), QStringLiteral("/") },
        { QString(), QString() },
    };
    for (const auto& c : cases) {
        ShadowDocument note;
        note.setId(makeRecordId());
        note.setPath(c.path);
        const auto [url, title] = note.makePathURLAndTitle();
        ASSERT_TRUE(url);
        EXPECT_EQ(title, c.title) << c.path.toStdString();
        EXPECT_EQ(url->scheme(), QStringLiteral("pwshadow"));
        EXPECT_EQ(url->host(), note.id());
    }
    ShadowDocument titled;
    titled.setId(makeRecordId());
    titled.setPath(QStringLiteral("/x/Report.txt"));
    titled.setTitle(QStringLiteral("Quarterly"));
    // A title that is set wins over the name taken from the path.
    EXPECT_EQ(titled.makePathURLAndTitle().second, QStringLiteral("Quarterly"));
}

TEST(NoteURLs, IdThatCannotBeAHostGivesNoUrl)
{
    ScratchDocument note;
    // Contains a space and a slash, which a URL host cannot hold, so no URL is built.
    note.setId(QStringLiteral("not a host/"));
    const auto [url, title] = note.makePathURLAndTitle();
    EXPECT_FALSE(url.has_value());
    EXPECT_TRUE(title.isEmpty());
}

// Unavailable database -----------------------------------------------------------------------

TEST(UnavailableDatabase, EveryCallReportsUnavailable)
{
    // Runs without the database fixture and closes the store first, so every call below meets no
    // open database.
    RealmSetup::close();
    auto expectUnavailable = [](const StoreError& error) {
        EXPECT_EQ(error.code, StoreErrorCode::Unavailable);
        EXPECT_TRUE(error.message.contains(QStringLiteral("unavailable"))) << error.message.toStdString();
    };
    // One error per call, so each call's own report is checked rather than only the last one.
    StoreError e1, e2, e3, e4, e5, e6, e7, e8;
    EXPECT_TRUE(ScratchDocument::fetchAllItems(&e1).isEmpty());
    EXPECT_TRUE(ShadowDocument::fetchAllItems(&e2).isEmpty());
    EXPECT_TRUE(Snippet::fetchAllItems(&e3).isEmpty());
    EXPECT_TRUE(SnippetGroup::fetchAllItems(&e4).isEmpty());
    EXPECT_TRUE(ScriptAssetItem::fetchAllItems(&e5).isEmpty());
    EXPECT_FALSE(SnippetGroup::findGroupByTitle(QStringLiteral("x"), &e6));
    // The shortcut split needs no database: the modifier still comes back even though no snippet
    // can.
    const auto lookup = Snippet::findByShortcut(QStringLiteral("toc.h"), &e7);
    ASSERT_TRUE(lookup);
    EXPECT_FALSE(lookup->snippet);
    EXPECT_EQ(lookup->modifier, QStringLiteral("h"));
    EXPECT_FALSE(Realm::objectForPrimaryKey<RealPreviewItem>(QStringLiteral("x"), &e8));
    for (const auto* e : { &e1, &e2, &e3, &e4, &e5, &e6, &e7, &e8 })
        expectUnavailable(*e);
    ScratchDocument note;
    note.setId(makeRecordId());
    bool bodyRan = false;
    // On a closed store the write returns its error without running the transaction body, so
    // nothing is added.
    const auto writeError = Realm::write([&](RealmTransaction& tx) {
        bodyRan = true;
        tx.add(note);
    });
    ASSERT_TRUE(writeError);
    expectUnavailable(*writeError);
    EXPECT_FALSE(bodyRan);
    // Observing a closed store gives a token that is not active.
    EXPECT_FALSE(Realm::observe(nullptr, [](const platform::store::StoreChange&) {}).isActive());
}

} // namespace
