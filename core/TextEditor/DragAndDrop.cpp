/*
 * Turns a drag's MIME data into editor decisions: which types a drop may carry, whether it brings
 * local files, web links or plain text, and how dropped images or links become Markdown.
 * Classification reads the URI list and separates local files from other URLs; files can then be
 * split into images and others by probing their content. The planning functions take the text, the
 * selections and the paths or URL, and return the ranges to replace, the Markdown to put there,
 * and where the selection and a pending jump land afterwards. The caller applies the edits;
 * linkDropOutcome then recomputes the selections from which link edits were actually made.
 */
#include "TextEditor/DragAndDrop.h"

#include "Extensions/StringAdditions.h"
#include "platform/HeldFiles.h"

#include <QFileInfo>
#include <QImageReader>
#include <QMimeData>
#include <QUrl>

#include <algorithm>

namespace penwick::dragdrop {

namespace {

const QString kUriList = QStringLiteral("text/uri-list");
const QString kPlainText = QStringLiteral("text/plain");

// The entries of a URI list; lines starting with "#" are comments, not links.
QList<QUrl> uriList(const QMimeData* data)
{
    QList<QUrl> urls;
    // Splitting on "\n" leaves the "\r" of CRLF lines behind, and trimmed() removes it; blank
    // lines end up empty and are skipped.
    const QList<QByteArray> lines = data->data(kUriList).split('\n');
    for (const QByteArray& raw : lines) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        urls << QUrl(QString::fromUtf8(line));
    }
    return urls;
}

} // namespace

QStringList acceptableDragTypes()
{
    return { kUriList, QStringLiteral("text/rtf"), QStringLiteral("text/html"), kPlainText };
}

bool offersAcceptableType(const QMimeData* data)
{
    if (!data)
        return false;
    const QStringList types = acceptableDragTypes();
    // True when the data carries at least one of the four listed types; null data was already
    // rejected above.
    return std::any_of(types.begin(), types.end(), [data](const QString& type) { return data->hasFormat(type); });
}

bool allowsCopy(Qt::DropActions possibleActions)
{
    return possibleActions.testFlag(Qt::CopyAction);
}

DropContent classify(const QMimeData* data)
{
    DropContent content;
    if (!data)
        return content;
    if (data->hasUrls()) {
        QStringList files;
        QStringList links;
        for (const QUrl& url : uriList(data)) {
            if (url.isLocalFile())
                files << url.toLocalFile();
            else
                links << url.toString(QUrl::FullyEncoded);
        }
        // Local files win over links: a drop with one file and two web links reports Files with
        // the one path. When the list yields no entries, the result is Links with an empty list.
        if (!files.isEmpty()) {
            content.kind = DropKind::Files;
            content.items = files;
        } else {
            content.kind = DropKind::Links;
            content.items = links;
        }
        return content;
    }
    // Text is only looked at when there are no URLs; with neither, the default-constructed content
    // is returned.
    if (data->hasText()) {
        content.kind = DropKind::String;
        content.string = data->text();
    }
    return content;
}

// Directories, missing paths and held files count as non-images before any bytes are read.
bool isImageFile(const QString& path)
{
    // Telling an image reads the file's first bytes.
    if (!QFileInfo(path).isFile() || platform::HeldFiles::isHeld(path))
        return false;
    QImageReader reader(path);
    return reader.canRead();
}

SortedFiles sortDroppedFiles(const QStringList& paths)
{
    SortedFiles sorted;
    for (const QString& path : paths)
        (isImageFile(path) ? sorted.images : sorted.others) << path;
    return sorted;
}

QString relativePath(const QString& path, const QString& base)
{
    return stringWithPathRelativeTo(path, base);
}

bool isReadableRange(const QString& text, Range range)
{
    // Negative or past-the-end ranges are rejected before the boundary check. For example, a
    // 5-unit text with range {3,3} ends at 6 and fails here; the boundary check then refuses a
    // range that would split a character.
    if (range.location < 0 || range.length < 0 || range.end() > text.size())
        return false;
    return isOnCharacterBoundaries(text, { range.location, range.length });
}

std::optional<ImageDropPlan> planImageDrop(const QString& text, Range selection,
                                           const QStringList& relativePaths)
{
    if (relativePaths.isEmpty() || !isReadableRange(text, selection))
        return std::nullopt;
    // The selected text becomes the alt text of every image.
    const QString alt = text.mid(selection.location, selection.length);
    ImageDropPlan plan;
    plan.replaced = selection;
    for (const QString& path : relativePaths)
        plan.text += QStringLiteral("![") + alt + QStringLiteral("](") + path + QLatin1Char(')');
    // Selects the first image's alt text, two units past "![": replacing at 10 with alt "cat"
    // selects {12,3}.
    plan.selection = { selection.location + 2, alt.size() };
    // Covers the alt text, "](", the first path and ")". For alt "cat" and path "a.png" that is 3
    // + 3 + 5 = 11 units from 12.
    plan.jump = { plan.selection.location, alt.size() + 3 + relativePaths.first().size() };
    return plan;
}

std::optional<QString> linkURL(const QStringList& entries)
{
    // The first non-empty entry wins; with no entries, or only empty ones, there is no URL.
    for (const QString& entry : entries) {
        if (!entry.isEmpty())
            return entry;
    }
    return std::nullopt;
}

std::vector<Range> inTextOrder(std::vector<Range> selections)
{
    // The sort is stable, so ranges at the same location keep their given order; planLinkEdits
    // relies on this text order when it compares each range with the one before it.
    std::stable_sort(selections.begin(), selections.end(),
                     [](const Range& a, const Range& b) { return a.location < b.location; });
    return selections;
}

std::vector<LinkEdit> planLinkEdits(const QString& text, const std::vector<Range>& selections,
                                    const QString& url)
{
    std::vector<LinkEdit> edits;
    // Starting at -1 lets the first readable range through, even one at location 0.
    qsizetype previousEnd = -1;
    std::vector<bool> usable(selections.size(), false);
    for (size_t i = 0; i < selections.size(); ++i) {
        const Range& range = selections[i];
        // A range that overlaps the one before it has no text of its own left.
        usable[i] = range.location >= previousEnd && isReadableRange(text, range);
        // previousEnd only moves on usable ranges. A range starting exactly where the previous one
        // ends still counts; with {0,4} and {2,3}, the second is skipped.
        if (usable[i])
            previousEnd = range.end();
    }
    // Edits are emitted last range first. Applying them in the returned order changes only text
    // after the ranges still to come, so their locations stay valid.
    for (size_t i = selections.size(); i-- > 0;) {
        if (!usable[i])
            continue;
        const Range& range = selections[i];
        // The stored index ties each edit back to its selection; the replacement is "[text](url)".
        edits.push_back({ static_cast<qsizetype>(i), range,
                          QLatin1Char('[') + text.mid(range.location, range.length) + QStringLiteral("](") + url
                              + QLatin1Char(')') });
    }
    return edits;
}

LinkDropOutcome linkDropOutcome(const std::vector<Range>& selections, const QString& url,
                                const std::vector<bool>& linked)
{
    LinkDropOutcome outcome;
    const qsizetype growth = url.size() + 4; // "[", "](", the URL and ")"
    qsizetype shift = 0;
    for (size_t i = 0; i < selections.size(); ++i) {
        const Range& range = selections[i];
        // Flags missing at the end of linked count as not linked.
        const bool made = i < linked.size() && linked[i];
        // Each selection shifts by the growth of every linked range before it, plus 1 for its own
        // "[" when linked. With URL "u" (growth 5) and {0,3} and {10,2} both linked, the results
        // are {1,3} and {16,2}.
        const Range moved { range.location + shift + (made ? 1 : 0), range.length };
        outcome.selections.push_back(moved);
        if (made) {
            // Only the first linked range sets the jump; it spans the link text, "](", the URL and
            // ")".
            if (!outcome.jump)
                outcome.jump = PendingJump { moved.location, moved.length + url.size() + 3 };
            shift += growth;
        }
    }
    return outcome;
}

} // namespace penwick::dragdrop
