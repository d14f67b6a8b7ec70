#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace penwick {

// The title a note URL carries: the whole query after "title=", decoded. Titles are escaped
// wholly ("&", "=", "#" and "+" included), and URLs stored before that, which left "&" and "="
// as they were, still read whole, since nothing but the title ever stood in the query. Nothing
// when the URL carries no title.
std::optional<QString> titleOfNoteURL(const QUrl& url);

} // namespace penwick
