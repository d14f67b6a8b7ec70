/*
 * Works on text by user-perceived characters (grapheme clusters) rather than UTF-16 units, and
 * adds path, trimming and file-writing helpers. Every character operation runs on
 * forEachCharacterBoundary, which walks boundaries with a per-thread ICU character iterator and
 * falls back to Qt's grapheme finder when ICU fails; counting, range conversion, subscripting,
 * capitalising and splitting are built on that walk. The path functions treat '/'-separated
 * strings by hand and ignore runs of trailing separators. writeToFile creates a missing parent
 * folder, refuses folders and held files, then writes UTF-8 either atomically or in place.
 */
#include "Extensions/StringAdditions.h"

#include <algorithm>

#include "platform/AtomicFileWriter.h"
#include "platform/HeldFiles.h"

#include <QDir>
#include <QFile>
#include <QTextBoundaryFinder>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <vector>

namespace penwick {

namespace {

// Creating an ICU iterator is costly; each thread keeps one (null when ICU fails).
icu::BreakIterator* characterIterator()
{
    // The lambda runs once per thread on first use, so each thread builds its own iterator and a
    // failure stays null for that thread's lifetime.
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        // Any object returned with a failing status is dropped, so callers see null and take the
        // Qt path.
        if (U_FAILURE(status))
            made.reset();
        return made;
    }();
    return iterator.get();
}

// Calls `visit` with every character boundary of the text in ascending order,
// starting with 0 and ending with the text's length, until `visit` returns false.
void forEachCharacterBoundary(const QString& text, const std::function<bool(qsizetype)>& visit)
{
    // Empty text has the single boundary 0, so characterCount gives 0 and every caller still gets
    // a first boundary.
    if (text.isEmpty()) {
        visit(0);
        return;
    }

    if (icu::BreakIterator* iterator = characterIterator()) {
        UErrorCode status = U_ZERO_ERROR;
        // The UText wraps the QString's UTF-16 buffer without copying, so the positions the
        // iterator reports are UTF-16 offsets into text.
        UText* utext = utext_openUChars(nullptr, reinterpret_cast<const UChar*>(text.utf16()), text.size(), &status);
        if (U_SUCCESS(status)) {
            iterator->setText(utext, status);
            if (U_SUCCESS(status)) {
                // first() gives 0 and next() climbs to the text's length before returning DONE.
                for (int32_t position = iterator->first(); position != icu::BreakIterator::DONE; position = iterator->next()) {
                    if (!visit(position))
                        break;
                }
            }
            // Leave the iterator on text that outlives the caller's buffer.
            static const icu::UnicodeString nothing;
            iterator->setText(nothing);
            utext_close(utext);
            // A failing setText made no visits, so the Qt walk below starts from 0 without
            // repeating any.
            if (U_SUCCESS(status))
                return;
        }
    }

    // Without ICU, Qt's own grapheme iteration is close enough.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    // Position 0 is visited without asking the finder; toNextBoundary returns -1 after the end, so
    // the last visit is the text's length.
    for (qsizetype position = 0; position != -1; position = finder.toNextBoundary()) {
        if (!visit(position))
            return;
    }
}

} // namespace

QList<qsizetype> characterBoundaries(const QString& text)
{
    QList<qsizetype> result;
    forEachCharacterBoundary(text, [&result](qsizetype position) {
        result.append(position);
        return true;
    });
    return result;
}

qsizetype characterCount(const QString& text)
{
    qsizetype boundaries = 0;
    forEachCharacterBoundary(text, [&boundaries](qsizetype) {
        ++boundaries;
        return true;
    });
    // n characters have n+1 boundaries: "e" + combining acute + "x" is 3 units with boundaries 0,
    // 2, 3, so the count is 2.
    return boundaries - 1;
}

std::optional<CharacterRange> rangeFromNSRange(const QString& text, UTF16Range range)
{
    const qsizetype size = text.size();
    // Offsets are clamped into the text and a negative length counts as 0: location 5, length 10
    // in 8 units gives start 5, end 8.
    const qsizetype start = qBound<qsizetype>(0, range.location, size);
    const qsizetype end = qBound<qsizetype>(start, start + qMax<qsizetype>(0, range.length), size);

    std::optional<qsizetype> lower;
    std::optional<qsizetype> upper;
    qsizetype index = 0;
    forEachCharacterBoundary(text, [&](qsizetype position) {
        if (position == start)
            lower = index;
        if (position == end)
            upper = index;
        ++index;
        // The walk stops once it reaches end; an offset inside a character is never visited, so
        // "e" + combining acute with range {1, 0} gives nullopt.
        return position < end;
    });
    if (!lower || !upper)
        return std::nullopt;
    return CharacterRange { *lower, *upper };
}

bool isOnCharacterBoundaries(const QString& text, UTF16Range range)
{
    const qsizetype size = text.size();
    const qsizetype start = qBound<qsizetype>(0, range.location, size);
    const qsizetype end = qBound<qsizetype>(start, start + qMax<qsizetype>(0, range.length), size);
    // Offsets at 0 or at the text's end are boundaries without asking ICU.
    const auto trivially = [size](qsizetype at) { return at == 0 || at == size; };
    if (trivially(start) && trivially(end))
        return true;
    if (icu::BreakIterator* iterator = characterIterator()) {
        UErrorCode status = U_ZERO_ERROR;
        UText* utext = utext_openUChars(nullptr, reinterpret_cast<const UChar*>(text.utf16()), size, &status);
        if (U_SUCCESS(status)) {
            iterator->setText(utext, status);
            bool result = false;
            if (U_SUCCESS(status)) {
                // isBoundary finds its way back from a safe point near the offset, not from 0.
                result = (trivially(start) || iterator->isBoundary(int32_t(start)))
                    && (trivially(end) || iterator->isBoundary(int32_t(end)));
            }
            static const icu::UnicodeString nothing;
            iterator->setText(nothing);
            utext_close(utext);
            if (U_SUCCESS(status))
                return result;
        }
    }
    // Without ICU: the boundaries of the lines around each end, which a character never crosses
    // except as CR LF.
    const auto onBoundary = [&text, size](qsizetype at) {
        if (at == 0 || at == size)
            return true;
        qsizetype from = at;
        while (from > 0 && text.at(from - 1) != u'\n')
            --from;
        qsizetype to = at;
        while (to < size && text.at(to) != u'\n')
            ++to;
        // Here 0 < at < size, so at - 1 is valid; a LF right after a CR lies inside the CR LF
        // character.
        if (text.at(at) == u'\n' && text.at(at - 1) == u'\r')
            return false;
        // The finder sees only the surrounding line, with the offset made relative to it, so the
        // work is bounded by the line's length.
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.constData() + from, to - from);
        finder.setPosition(at - from);
        return finder.isAtBoundary();
    };
    return onBoundary(start) && onBoundary(end);
}

UTF16Range NSRangeFromRange(const QString& text, CharacterRange range)
{
    // A negative lower index becomes 0 and the upper index is raised to at least the lower, so the
    // length is never negative.
    const qsizetype lowerIndex = qMax<qsizetype>(0, range.lowerBound);
    const qsizetype upperIndex = qMax(lowerIndex, range.upperBound);

    qsizetype lower = -1;
    qsizetype upper = -1;
    qsizetype last = 0;
    qsizetype index = 0;
    forEachCharacterBoundary(text, [&](qsizetype position) {
        last = position;
        if (index == lowerIndex)
            lower = position;
        if (index == upperIndex) {
            upper = position;
            return false;
        }
        ++index;
        return true;
    });
    // Indices past the last character map to the text's end: {5, 9} on a 3-character text gives
    // location = size and length 0.
    if (lower < 0)
        lower = last;
    if (upper < 0)
        upper = last;
    return UTF16Range { lower, upper - lower };
}

// ---- Characters ----------------------------------------------------------------

namespace {

// The characters of the text, each normalised so that canonically equivalent
// characters compare equal.
QStringList comparableCharacters(const QString& text, const QList<qsizetype>& boundaries)
{
    QStringList characters;
    characters.reserve(boundaries.size());
    // Each character is NFC-normalised on its own, so "e" + combining acute and a precomposed "é"
    // compare equal, while the text itself is left untouched.
    for (qsizetype i = 0; i + 1 < boundaries.size(); ++i)
        characters.append(text.mid(boundaries[i], boundaries[i + 1] - boundaries[i]).normalized(QString::NormalizationForm_C));
    return characters;
}

} // namespace

QString capitalizeFirst(const QString& text)
{
    if (text.isEmpty())
        return text;
    qsizetype firstEnd = text.size();
    // The second boundary visited ends the first character, and the walk stops there.
    forEachCharacterBoundary(text, [&firstEnd](qsizetype position) {
        if (position == 0)
            return true;
        firstEnd = position;
        return false;
    });
    icu::UnicodeString first(reinterpret_cast<const UChar*>(text.utf16()), int32_t(firstEnd));
    // Only the first character is title-cased with the root locale; title case differs from upper
    // case for some letters, so "ǆ" becomes "ǅ".
    first.toTitle(nullptr, icu::Locale::getRoot());
    return QString(reinterpret_cast<const QChar*>(first.getBuffer()), first.length()) + text.mid(firstEnd);
}

QStringList split(const QString& text, const QString& separator)
{
    QStringList pieces;
    if (text.isEmpty())
        return pieces;
    // Empty text gives no pieces, and an empty separator gives the whole text as one piece.
    if (separator.isEmpty())
        return { text };

    const QList<qsizetype> bounds = characterBoundaries(text);
    const QStringList characters = comparableCharacters(text, bounds);
    const QStringList separatorCharacters = comparableCharacters(separator, characterBoundaries(separator));
    const qsizetype count = characters.size();
    const qsizetype width = separatorCharacters.size();

    // Matching compares whole normalised characters, so the separator "e" never matches the "e"
    // inside "e" + combining acute.
    auto separatorAt = [&](qsizetype index) {
        if (index + width > count)
            return false;
        for (qsizetype j = 0; j < width; ++j) {
            if (characters[index + j] != separatorCharacters[j])
                return false;
        }
        return true;
    };

    qsizetype pieceStart = 0;
    qsizetype index = 0;
    while (index < count) {
        if (separatorAt(index)) {
            // Empty pieces are dropped: "a,,b" split at "," gives ["a", "b"], and leading or
            // trailing separators add nothing.
            if (index > pieceStart)
                pieces.append(text.mid(bounds[pieceStart], bounds[index] - bounds[pieceStart]));
            index += width;
            pieceStart = index;
        } else {
            ++index;
        }
    }
    // bounds has count + 1 entries, so bounds[count] is the text's end.
    if (count > pieceStart)
        pieces.append(text.mid(bounds[pieceStart], bounds[count] - bounds[pieceStart]));
    return pieces;
}

QStringList splitAt(const QString& text, const QString& character)
{
    return split(text, character);
}

QString subscript(const QString& text, qsizetype index)
{
    // A negative index gives a null string; an index past the end gives an empty one through
    // NSRangeFromRange.
    if (index < 0)
        return QString();
    return subscript(text, CharacterRange { index, index + 1 });
}

QString subscript(const QString& text, CharacterRange range)
{
    const UTF16Range units = NSRangeFromRange(text, range);
    return text.mid(units.location, units.length);
}

// ---- Trimming and replacing ------------------------------------------------------

namespace {

bool isWhitespaceOrNewline(QChar c)
{
    const char16_t u = c.unicode();
    // Tab, LF, VT, FF, CR and NEL count as well as the Unicode space, line and paragraph
    // separators.
    if ((u >= 0x09 && u <= 0x0D) || u == 0x85)
        return true;
    switch (c.category()) {
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

bool isWhitespace(QChar c)
{
    // Only tab and space separators count, so a line break ends the leading whitespace in
    // stringsByTrimmingLeadingWhitespace.
    return c.unicode() == 0x09 || c.category() == QChar::Separator_Space;
}

// Strips every trailing separator; the count of units left (0 for "/" and "").
qsizetype endWithoutTrailingSeparators(const QString& path)
{
    qsizetype end = path.size();
    // "a//" gives 1 and "///" gives 0.
    while (end > 0 && path[end - 1] == QLatin1Char('/'))
        --end;
    return end;
}

QString collapseSeparators(const QString& path)
{
    QString result;
    result.reserve(path.size());
    for (const QChar c : path) {
        // Each run of "/" becomes one: "a//b///c" gives "a/b/c".
        if (c == QLatin1Char('/') && result.endsWith(QLatin1Char('/')))
            continue;
        result.append(c);
    }
    return result;
}

} // namespace

QString trim(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isWhitespaceOrNewline(text[start]))
        ++start;
    while (end > start && isWhitespaceOrNewline(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

bool isBlank(const QString& text)
{
    // An empty string is blank, because all_of over no characters is true.
    return std::all_of(text.cbegin(), text.cend(), isWhitespaceOrNewline);
}

QString trimWhiteSpace(const QString& text)
{
    return trim(text);
}

QStringList stringsByTrimmingLeadingWhitespace(const QString& text)
{
    qsizetype k = 0;
    while (k < text.size() && isWhitespace(text[k]))
        ++k;
    // There are always two parts, the leading tabs and spaces and the rest: "  \tx y" gives ["
    // \t", "x y"].
    return { text.left(k), text.mid(k) };
}

QString replace(const QString& text, const QString& target, const QString& replacement)
{
    // An empty target returns the text unchanged, where QString::replace would insert the
    // replacement at every position.
    if (target.isEmpty())
        return text;
    QString result = text;
    result.replace(target, replacement, Qt::CaseSensitive);
    return result;
}

// ---- Paths -------------------------------------------------------------------------

QStringList pathComponents(const QString& path)
{
    QStringList components;
    if (path.isEmpty())
        return components;
    // A leading "/" is its own component, and so is a trailing one after names: "/a//b/" gives
    // ["/", "a", "b", "/"], and "/" alone gives ["/"].
    if (path.startsWith(QLatin1Char('/')))
        components.append(QStringLiteral("/"));
    const QStringList names = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    components.append(names);
    if (!names.isEmpty() && path.endsWith(QLatin1Char('/')))
        components.append(QStringLiteral("/"));
    return components;
}

QString pathWithComponents(const QStringList& components)
{
    // Joining doubles the slash next to a "/" component, and collapsing removes it: ["/", "a",
    // "b"] becomes "//a/b", then "/a/b".
    return collapseSeparators(components.join(QLatin1Char('/')));
}

QString stringWithPathRelativeTo(const QString& path, const QString& base)
{
    const QStringList own = pathComponents(path);
    const QStringList baseComponents = pathComponents(base);
    const qsizetype n = qMin(own.size(), baseComponents.size());
    qsizetype common = 0;
    while (common < n && own[common] == baseComponents[common])
        ++common;

    QStringList relative;
    // Each base component past the common prefix adds "..": "/a/b/c" relative to "/a/d" shares
    // ["/", "a"] and gives "../b/c".
    for (qsizetype i = common; i < baseComponents.size(); ++i)
        relative.append(QStringLiteral(".."));
    relative.append(own.mid(common));
    return pathWithComponents(relative);
}

QString lastPathComponent(const QString& path)
{
    if (path.isEmpty())
        return path;
    const qsizetype end = endWithoutTrailingSeparators(path);
    if (end == 0)
        return QStringLiteral("/");
    // The search starts before the trailing separators: "/a/b//" gives "b", and a name without "/"
    // is returned whole.
    const qsizetype start = path.lastIndexOf(QLatin1Char('/'), end - 1) + 1;
    return path.mid(start, end - start);
}

QString stringByDeletingLastPathComponent(const QString& path)
{
    if (path.isEmpty())
        return path;
    const qsizetype end = endWithoutTrailingSeparators(path);
    if (end == 0)
        return QStringLiteral("/");
    // "/a//b" gives "/a", "a" gives a null string, and "/a" gives "/" through the loop below.
    const qsizetype separator = path.lastIndexOf(QLatin1Char('/'), end - 1);
    if (separator < 0)
        return QString();
    qsizetype cut = separator;
    while (cut > 0 && path[cut - 1] == QLatin1Char('/'))
        --cut;
    if (cut == 0)
        return QStringLiteral("/");
    return path.left(cut);
}

QString parentPath(const QString& path)
{
    return stringByDeletingLastPathComponent(path);
}

namespace {

// Index of the dot that starts the extension of the last component of path.left(end),
// or -1. A name that begins with a dot, or is made only of dots, has no extension.
qsizetype extensionDot(const QString& path, qsizetype end)
{
    const qsizetype nameStart = path.lastIndexOf(QLatin1Char('/'), end - 1) + 1;
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'), end - 1);
    // This covers no dot, a dot in an earlier component and a leading dot: "a.b/c" and ".bashrc"
    // have no extension.
    if (dot <= nameStart)
        return -1;
    bool onlyDots = true;
    // A name made only of dots, such as "..", has its last dot after nameStart but still gets no
    // extension.
    for (qsizetype i = nameStart; i < end && onlyDots; ++i)
        onlyDots = path[i] == QLatin1Char('.');
    return onlyDots ? -1 : dot;
}

} // namespace

QString fileName(const QString& path)
{
    return stringByDeletingPathExtension(lastPathComponent(path));
}

QString fileExtension(const QString& path)
{
    const qsizetype end = endWithoutTrailingSeparators(path);
    if (end == 0)
        return QString();
    const qsizetype dot = extensionDot(path, end);
    // "x.tar.gz" gives "gz", and "dir.d/" gives "d" because trailing separators are skipped.
    return dot < 0 ? QString() : path.mid(dot + 1, end - dot - 1);
}

QString appendPathComponent(const QString& path, const QString& component)
{
    const QString joined = path.isEmpty() ? component : path + QLatin1Char('/') + component;
    QString result = collapseSeparators(joined);
    // A trailing "/" is dropped except from the root: ("a", "b/") gives "a/b", while ("/", "")
    // stays "/".
    if (result.size() > 1 && result.endsWith(QLatin1Char('/')))
        result.chop(1);
    return result;
}

QString appendPathExtension(const QString& path, const QString& extension)
{
    const qsizetype end = endWithoutTrailingSeparators(path);
    // An empty or root-only path, or an extension that is empty or contains "/", leaves the path
    // unchanged; otherwise trailing separators go, so "a/" with "txt" gives "a.txt".
    if (end == 0 || extension.isEmpty() || extension.contains(QLatin1Char('/')))
        return path;
    return path.left(end) + QLatin1Char('.') + extension;
}

QString stringByDeletingPathExtension(const QString& path)
{
    if (path.isEmpty())
        return path;
    const qsizetype end = endWithoutTrailingSeparators(path);
    if (end == 0)
        return QStringLiteral("/");
    const qsizetype dot = extensionDot(path, end);
    // "a/b.txt" gives "a/b", and "a/.profile" comes back whole; trailing separators are removed
    // even when there is no extension.
    return path.left(dot < 0 ? end : dot);
}

namespace {

QString homeOfUser(const QString& user)
{
    if (user.isEmpty())
        return QDir::homePath();
    // sysconf returns -1 when the system sets no limit, and 16384 bytes are used then.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    passwd entry {};
    passwd* found = nullptr;
    // An unknown user or a failed lookup gives an empty home, and the caller then returns the path
    // unexpanded.
    if (getpwnam_r(QFile::encodeName(user).constData(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return QString();
    return QFile::decodeName(found->pw_dir);
}

} // namespace

QString stringByExpandingTildeInPath(const QString& path)
{
    if (!path.startsWith(QLatin1Char('~')))
        return path;
    // "~" and "~/x" name the current user's home; "~name/x" names that user's home.
    qsizetype nameEnd = path.indexOf(QLatin1Char('/'));
    if (nameEnd < 0)
        nameEnd = path.size();
    const QString home = homeOfUser(path.mid(1, nameEnd - 1));
    if (home.isEmpty())
        return path;
    QString rest = path.mid(nameEnd);
    // With home "/", "~/x" becomes "/x" instead of "//x".
    if (home.endsWith(QLatin1Char('/')) && rest.startsWith(QLatin1Char('/')))
        rest.remove(0, 1);
    return home + rest;
}

QString stringByAbbreviatingWithTildeInPath(const QString& path)
{
    QString home = QDir::homePath();
    while (home.size() > 1 && home.endsWith(QLatin1Char('/')))
        home.chop(1);
    // A home of "/" would abbreviate every absolute path, so the path is then returned unchanged.
    if (home.isEmpty() || home == QLatin1String("/"))
        return path;
    if (path == home)
        return QStringLiteral("~");
    // Only whole components match: home "/home/u" abbreviates "/home/u/x" to "~/x" but leaves
    // "/home/ux" alone.
    if (path.startsWith(home + QLatin1Char('/')))
        return QLatin1Char('~') + path.mid(home.size());
    return path;
}

QUrl asFileURL(const QString& path)
{
    if (path.isEmpty())
        return QUrl();
    QString absolute = QDir::isAbsolutePath(path) ? path : appendPathComponent(QDir::currentPath(), path);
    // A relative path is resolved against the current folder, and an existing folder gets a
    // trailing "/" so the URL ends with one.
    if (!absolute.endsWith(QLatin1Char('/')) && checkIfDirectoryExists(absolute))
        absolute.append(QLatin1Char('/'));
    return QUrl::fromLocalFile(absolute);
}

void showInFinder(const QString& path)
{
    revealInFileManager(path);
}

// ---- Files ---------------------------------------------------------------------------

std::optional<FileError> writeToFile(const QString& text, const QString& path, bool atomically)
{
    if (path.isEmpty())
        return FileError { FileError::posixDomain, ENOENT, QStringLiteral("Could not write a file: no path was given."), path };

    // An empty parent means the current folder, which exists.
    const QString parent = parentPath(path);
    // A bare name has a null parent, meaning the current folder; a failure to create the parent is
    // returned as is.
    if (!parent.isEmpty() && !checkIfDirectoryExists(parent)) {
        if (std::optional<FileError> error = createDirectoryAtPath(parent))
            return error;
    }

    // This check comes after the parent exists, so a folder at the path itself is reported as
    // such.
    if (checkIfDirectoryExists(path)) {
        return FileError { FileError::posixDomain, EISDIR,
            QStringLiteral("Could not write \"%1\": it is a folder.").arg(path), path };
    }

    auto failure = [&path](const QFileDevice& file) {
        return FileError { FileError::fileDeviceDomain, int(file.error()),
            QStringLiteral("Could not write \"%1\": %2").arg(path, file.errorString()), path };
    };

    // Held files are refused with EBUSY before any byte is written.
    if (platform::HeldFiles::isHeld(path))
        return FileError { FileError::posixDomain, EBUSY, platform::HeldFiles::refusal(path), path };

    const QByteArray bytes = text.toUtf8();
    if (atomically) {
        const auto failed = platform::writeFileAtomically(path, bytes);
        if (!failed)
            return std::nullopt;
        return FileError { FileError::fileDeviceDomain, int(failed->deviceError),
            QStringLiteral("Could not write \"%1\": %2").arg(path, failed->reason), path };
    }

    QFile file(path);
    // Truncate replaces any old content in place, so a failure after this point can leave the file
    // partly written; Unbuffered makes the size check below reflect what reached the device.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return failure(file);
    if (file.write(bytes) != bytes.size() || !file.flush())
        return failure(file);
    file.close();
    // Closing can still fail, so the error is checked once more after close.
    if (file.error() != QFileDevice::NoError)
        return failure(file);
    return std::nullopt;
}

} // namespace penwick
