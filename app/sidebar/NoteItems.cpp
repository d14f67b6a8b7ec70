/*
 * Derives a favourite row's identifier, title and kind from its stored path. A path naming a mini
 * document is a note, titled from its note URL. Any other path is a file or folder, shown by its
 * file name.
 */
#include "sidebar/NoteItems.h"

#include "Extensions/FileManagerAdditions.h"
#include "Extensions/NoteURLs.h"
#include "Extensions/StringAdditions.h"
#include "common/MiniDocumentType.h"

#include <QUrl>

namespace penwick {

QString ShadowDocumentItem::lastPathComponentOf(const QString& path)
{
    return lastPathComponent(path);
}

FavoriteFileItem::FavoriteFileItem(FavoriteDBItem favourite)
    : RecordItem(std::move(favourite))
{
    setIdentifier(fileName(path()));
    setTitle(titleForPath(path()));
}

bool FavoriteFileItem::isNoteURL(const QString& path)
{
    return miniDocumentType(path).has_value();
}

QString FavoriteFileItem::titleForPath(const QString& path)
{
    if (isNoteURL(path)) {
        const std::optional<QString> title = titleOfNoteURL(QUrl(path, QUrl::StrictMode));
        // A note URL whose title cannot be read, or is empty, shows "[unknown]" rather than a
        // blank row.
        return title && !title->isEmpty() ? *title : QStringLiteral("[unknown]");
    }
    return fileName(path);
}

FavoriteKind FavoriteFileItem::kindOfPath(const QString& path)
{
    if (const auto type = miniDocumentType(path))
        return *type == MiniDocumentType::Shadow ? FavoriteKind::Shadow : FavoriteKind::Scratch;
    // Only paths that name no mini document reach here. An existing directory is a Folder;
    // anything else, including a missing path, is a File.
    return checkIfDirectoryExists(path) ? FavoriteKind::Folder : FavoriteKind::File;
}

} // namespace penwick
