#include "platform/text/HeldInputReplay.h"

#include "platform/text/HeldInput.h"
#include "platform/text/TextCopies.h"
#include "platform/text/TextView.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTextCursor>

#include <algorithm>
#include <vector>

namespace penwick::platform {

namespace {

// Back from `place` to the start of its line and `lines` lines more, at most `most` units.
qsizetype startBefore(QStringView text, qsizetype place, int lines, qsizetype most)
{
    const qsizetype limit = std::max<qsizetype>(0, place - most);
    qsizetype at = place;
    int seen = 0;
    while (at > limit) {
        if (text.at(at - 1) == QLatin1Char('\n') && seen++ == lines)
            break;
        --at;
    }
    if (at > 0 && at < text.size() && text.at(at).isLowSurrogate())
        ++at;
    return at;
}

// On from `place` past the end of its line and `lines` lines more, at most `most` units.
qsizetype endAfter(QStringView text, qsizetype place, int lines, qsizetype most)
{
    const qsizetype limit = std::min(text.size(), place + most);
    qsizetype at = place;
    int seen = 0;
    while (at < limit) {
        if (text.at(at++) == QLatin1Char('\n') && seen++ == lines)
            break;
    }
    if (at > 0 && at < text.size() && text.at(at).isLowSurrogate())
        ++at;
    return at;
}

// How far from the start (or the end) of `text` a place must stand to be `lines` line ends, or
// `most` units, away from it.
qsizetype marginFromStart(QStringView text, int lines, qsizetype most)
{
    const qsizetype limit = std::min(text.size(), most);
    int seen = 0;
    for (qsizetype i = 0; i < limit; ++i) {
        if (text.at(i) == QLatin1Char('\n') && ++seen == lines)
            return i + 1;
    }
    return limit;
}

qsizetype marginFromEnd(QStringView text, int lines, qsizetype most)
{
    const qsizetype limit = std::min(text.size(), most);
    int seen = 0;
    for (qsizetype i = 0; i < limit; ++i) {
        if (text.at(text.size() - 1 - i) == QLatin1Char('\n') && ++seen == lines)
            return i + 1;
    }
    return limit;
}

} // namespace

std::optional<QString> HeldInputReplay::textAfter(const QString& text, const TextRanges& selection,
    std::initializer_list<const HeldInput*> inputs, TextView& scratch, TextCopies* copies)
{
    const auto clamped = [&](qsizetype place) { return std::clamp<qsizetype>(place, 0, text.size()); };
    // Every place the input goes, to begin with: the selection, and where the caret was put.
    qsizetype low = text.size();
    qsizetype high = 0;
    const auto include = [&](qsizetype from, qsizetype to) {
        low = std::min(low, clamped(std::min(from, to)));
        high = std::max(high, clamped(std::max(from, to)));
    };
    const TextRanges start = selection.isEmpty() ? TextRanges { TextRange { 0, 0 } } : selection;
    for (const TextRange& range : start)
        include(range.location, range.end());
    for (const HeldInput* input : inputs) {
        for (const HeldInput::Entry& entry : input->entries()) {
            if (entry.event)
                continue;
            if (entry.position >= 0)
                include(entry.anchor, entry.position);
            else if (!entry.caret.isNull())
                include(entry.caret.anchor(), entry.caret.position());
        }
    }
    if (high - low > kLongestSpan)
        return std::nullopt;
    const qsizetype from = startBefore(text, low, kContextLines, kContextLength);
    const qsizetype to = endAfter(text, high, kContextLines, kContextLength);
    const bool cutBefore = from > 0;
    const bool cutAfter = to < text.size();

    scratch.setString(text.mid(from, to - from));
    TextRanges shifted;
    for (const TextRange& range : start) {
        const qsizetype location = clamped(range.location) - from;
        shifted.append(TextRange { location, clamped(range.end()) - from - location });
    }
    scratch.setSelectedRanges(shifted);
    // Places given as numbers move on with the keys done before them, as in the view itself.
    std::vector<QTextCursor> carets;
    for (const HeldInput* input : inputs) {
        for (const HeldInput::Entry& entry : input->entries()) {
            if (entry.event)
                continue;
            const qsizetype anchor = entry.position >= 0 ? entry.anchor : entry.caret.anchor();
            const qsizetype position = entry.position >= 0 ? entry.position : entry.caret.position();
            QTextCursor caret(scratch.document());
            caret.setPosition(int(clamped(anchor) - from));
            caret.setPosition(int(clamped(position) - from), QTextCursor::KeepAnchor);
            carets.push_back(caret);
        }
    }
    // Whether a key at the selection does what it would in the whole text.
    const auto inside = [&] {
        const QString shown = scratch.string();
        const qsizetype first = cutBefore ? marginFromStart(shown, kMarginLines, kMarginLength) : 0;
        const qsizetype last = cutAfter ? shown.size() - marginFromEnd(shown, kMarginLines, kMarginLength) : shown.size();
        const TextRanges ranges = scratch.selectedRanges();
        return std::all_of(ranges.begin(), ranges.end(), [&](const TextRange& range) {
            return range.location >= first && range.end() <= last;
        });
    };
    std::size_t nextCaret = 0;
    for (const HeldInput* input : inputs) {
        for (const HeldInput::Entry& entry : input->entries()) {
            if (!entry.event) {
                scratch.setTextCursor(carets[nextCaret++]);
                continue;
            }
            if (!inside())
                return std::nullopt;
            const std::unique_ptr<QEvent> event(entry.event->clone());
            QCoreApplication::sendEvent(&scratch, event.get());
        }
    }
    // Made in one piece of memory, readied ahead where there is one: fresh pages for a text of
    // megabytes cost far more than the copy itself on a busy machine.
    const QStringView before = QStringView(text).first(from);
    const QString middle = scratch.string();
    const QStringView after = QStringView(text).sliced(to);
    if (copies) {
        if (const std::shared_ptr<const QString> copy = copies->copyOf({ before, QStringView(middle), after }))
            return *copy;
    }
    QString joined(before.size() + middle.size() + after.size(), Qt::Uninitialized);
    QChar* into = joined.data();
    for (const QStringView piece : { before, QStringView(middle), after }) {
        std::copy(piece.begin(), piece.end(), into);
        into += piece.size();
    }
    return joined;
}

} // namespace penwick::platform
