// The framework's queries over its records, and the note URLs.
#include "Extensions/NoteURLs.h"
#include "Extensions/Realm.h"
#include "Extensions/StringAdditions.h"
#include "Models/RealPreviewItem.h"
#include "Models/ScratchDocument.h"
#include "Models/ScriptAssetItem.h"
#include "Models/ShadowDocument.h"
#include "Models/Snippet.h"
#include "Models/SnippetGroup.h"

#include <QUrl>

namespace penwick {

namespace {

// The query of every note URL is this key followed by the encoded title, and titleOfNoteURL
// accepts only a query that begins with the same constant, so both directions depend on it.
const QString kTitleKey = QStringLiteral("title=");

// Percent-encodes the title for the query: what may not stand in a query, and what a reader of
// the query would take as a separator or a space ("&", "=", ";", "+"); "/", "?", ":" and the
// like pass unchanged.
QByteArray encodeQuery(const QString& query)
{
    // Characters in this list stay as they are, and so do the unreserved ASCII letters, digits,
    // "-", ".", "_" and "~"; everything else becomes %XX of its UTF-8 bytes, so "a b&c" becomes
    // "a%20b%26c".
    return QUrl::toPercentEncoding(query, QByteArrayLiteral("!$'()*,:@/?"));
}

std::optional<QUrl> noteURL(const QString& scheme, const QString& id, const QString& title)
{
    QUrl url;
    url.setScheme(scheme);
    url.setHost(id, QUrl::StrictMode);
    url.setQuery(kTitleKey + QString::fromLatin1(encodeQuery(title)), QUrl::StrictMode);
    // Besides a URL that QUrl marks invalid, a non-empty id that comes out as no host is also
    // refused, so the returned URL does not lose the record's id.
    if (!url.isValid() || (!id.isEmpty() && url.host().isEmpty()))
        return std::nullopt;
    return url;
}

} // namespace

std::optional<QString> titleOfNoteURL(const QUrl& url)
{
    // The fully encoded form keeps the percent escapes, so the title is decoded exactly once
    // below; "?title=a%20b" gives "a b".
    const QString query = url.query(QUrl::FullyEncoded);
    // A URL with no query, or with a query that does not start with the title key, yields nullopt;
    // "title=" alone yields an empty title.
    if (!url.hasQuery() || !query.startsWith(kTitleKey))
        return std::nullopt;
    return QUrl::fromPercentEncoding(query.mid(kTitleKey.size()).toUtf8());
}

QList<ScratchDocument> ScratchDocument::fetchAllItems(StoreError* error)
{
    return Realm::allObjects<ScratchDocument>(error);
}

QList<ShadowDocument> ShadowDocument::fetchAllItems(StoreError* error)
{
    return Realm::allObjects<ShadowDocument>(error);
}

QList<SnippetGroup> SnippetGroup::fetchAllItems(StoreError* error)
{
    return Realm::allObjects<SnippetGroup>(error);
}

QList<Snippet> Snippet::fetchAllItems(StoreError* error)
{
    return Realm::allObjects<Snippet>(error);
}

QList<ScriptAssetItem> ScriptAssetItem::fetchAllItems(StoreError* error)
{
    // Only script assets come back sorted, by their "order" property; the other fetchAllItems here
    // take the order allObjects gives.
    platform::store::Query query;
    query.sortProperty = QStringLiteral("order");
    return Realm::objects<ScriptAssetItem>(query, error);
}

QList<RealPreviewItem> RealPreviewItem::fetchAllItems(StoreError* error)
{
    return Realm::allObjects<RealPreviewItem>(error);
}

std::optional<SnippetGroup> SnippetGroup::findGroupByTitle(const QString& title, StoreError* error)
{
    // Both sides are lower-cased, so the match ignores case, and the first match in fetch order
    // wins.
    const QString wanted = title.toLower();
    for (const SnippetGroup& group : fetchAllItems(error)) {
        if (group.title().toLower() == wanted)
            return group;
    }
    return std::nullopt;
}

std::optional<SnippetLookup> Snippet::findByShortcut(const std::optional<QString>& text, StoreError* error)
{
    if (!text)
        return std::nullopt;
    // "sig.h" splits into ["sig", "h"]: modifier "h", name "sig"; for "sig.x" the modifier is
    // still "x", but the name stays "sig.x" because only "h" and "f" are stripped.
    const QStringList parts = text->split(QLatin1Char('.'), Qt::SkipEmptyParts);
    SnippetLookup lookup;
    if (!parts.isEmpty())
        lookup.modifier = parts.last();
    QString name = *text;
    if (lookup.modifier == QLatin1String("h") || lookup.modifier == QLatin1String("f"))
        name = parts.mid(0, parts.size() - 1).join(QLatin1Char('.'));
    // For ".h" or "h" the only part is the modifier, and joining no parts gives a null string; it
    // becomes empty so the condition compares with "".
    if (name.isNull())
        name = QString(QLatin1String(""));

    platform::store::Query query;
    query.conditions.append({ QStringLiteral("shortcut"), name });
    // Only the first matching snippet is read; when none matches, the lookup still comes back with
    // its modifier and no snippet, and nullopt is returned only for absent text.
    query.limit = 1;
    const QList<Snippet> found = Realm::objects<Snippet>(query, error);
    if (!found.isEmpty())
        lookup.snippet = found.first();
    return lookup;
}

std::pair<std::optional<QUrl>, QString> ScratchDocument::makePathURLAndTitle() const
{
    // A null title becomes empty, so both the URL's query and the returned title are non-null.
    const QString title = m_title.isNull() ? QString(QLatin1String("")) : m_title;
    return { noteURL(QStringLiteral("pwscratch"), m_id, title), title };
}

std::pair<std::optional<QUrl>, QString> ShadowDocument::makePathURLAndTitle() const
{
    // A shadow document without a title of its own is named by the last component of its path, so
    // "/a/b/note.md" gives "note.md".
    QString title = m_title.isNull() ? lastPathComponent(m_path) : m_title;
    if (title.isNull())
        title = QString(QLatin1String(""));
    return { noteURL(QStringLiteral("pwshadow"), m_id, title), title };
}

} // namespace penwick
