/*
 * Records a file's line ends so that text edited with "\n" can be written back with them. ofText()
 * scans the file once to choose the dominant kind and, when needed, one byte per line.
 * replaceLines() keeps those bytes in step with edits. apply() and givesBack() pair each
 * "\n"-separated run with its recorded end.
 */
#include "platform/text/LineEnds.h"

#include <algorithm>
#include <array>

namespace penwick::platform {

QStringView LineEnds::textOf(Kind kind)
{
    switch (kind) {
    case CRLF: return u"\r\n";
    case CR: return u"\r";
    case LS: return u"\u2028";
    case PS: return u"\u2029";
    case LF: break;
    }
    return u"\n";
}

LineEnds LineEnds::ofText(const QString& fileText)
{
    LineEnds ends;
    QByteArray kinds;
    std::array<qsizetype, 5> counts {};
    bool mixed = false;
    bool any = false;
    Kind first = LF;
    const QChar* units = fileText.constData();
    const qsizetype size = fileText.size();
    for (qsizetype i = 0; i < size; ++i) {
        Kind kind;
        switch (units[i].unicode()) {
        case u'\n': kind = LF; break;
        case u'\r':
            // "\r\n" is one CRLF end; skipping its "\n" keeps it from also counting as LF.
            if (i + 1 < size && units[i + 1] == u'\n') {
                kind = CRLF;
                ++i;
            } else {
                kind = CR;
            }
            break;
        case 0x2028: kind = LS; break;
        case 0x2029: kind = PS; break;
        default: continue;
        }
        if (!any) {
            first = kind;
            any = true;
        }
        mixed = mixed || kind != first;
        ++counts[size_t(kind)];
        kinds.append(char(kind));
    }
    // A text without line ends keeps the defaults: LF and no per-line kinds.
    if (!any)
        return ends;
    // A paragraph separator is kept where it was but never given to new lines.
    const qsizetype best = std::max({ counts[LF], counts[CRLF], counts[CR], counts[LS] });
    // PS is left out of best, so best == 0 means only PS ends and new lines get LF. On a tie the
    // first kind met wins, otherwise CRLF, LF, CR, LS in that order: LF 3, CRLF 3, first CRLF
    // gives CRLF.
    if (best == 0)
        ends.m_dominant = LF;
    else if (first != PS && counts[size_t(first)] == best)
        ends.m_dominant = first;
    else if (counts[CRLF] == best)
        ends.m_dominant = CRLF;
    else if (counts[LF] == best)
        ends.m_dominant = LF;
    else if (counts[CR] == best)
        ends.m_dominant = CR;
    else
        ends.m_dominant = LS;
    // Kinds are also kept for a single kind that isn't dominant, as when every line ends in
    // U+2029: the dominant kind is LF, and each line records PS.
    if (mixed || first != ends.m_dominant)
        ends.m_kinds = kinds;
    return ends;
}

QString LineEnds::dominant() const
{
    return textOf(m_dominant).toString();
}

void LineEnds::replaceLines(qsizetype line, qsizetype removed, qsizetype added)
{
    if (m_kinds.isEmpty())
        return;
    // Clamped so that lines past the recorded ones remove nothing and insert at the end.
    const qsizetype from = std::clamp<qsizetype>(line, 0, m_kinds.size());
    m_kinds.remove(from, std::min(removed, m_kinds.size() - from));
    if (added > 0)
        m_kinds.insert(from, QByteArray(added, char(m_dominant)));
}

template<typename Piece> bool LineEnds::forEachPiece(QStringView text, Piece piece) const
{
    qsizetype line = 0;
    qsizetype copied = 0;
    for (qsizetype at = text.indexOf(u'\n'); at >= 0; at = text.indexOf(u'\n', at + 1)) {
        // Lines past the recorded kinds take the dominant end; the run after the last "\n" is
        // passed with no end.
        if (!piece(text.mid(copied, at - copied)) || !piece(textOf(line < m_kinds.size() ? Kind(m_kinds.at(line)) : m_dominant)))
            return false;
        ++line;
        copied = at + 1;
    }
    return piece(text.mid(copied));
}

QString LineEnds::apply(const QString& text) const
{
    if (m_kinds.isEmpty()) {
        if (m_dominant == LF)
            return text;
        QString out = text;
        out.replace(QLatin1Char('\n'), textOf(m_dominant).toString());
        return out;
    }
    QString out;
    // Reserve assumes at most one extra unit per line end, as with CRLF.
    out.reserve(text.size() + m_kinds.size());
    forEachPiece(text, [&out](QStringView piece) {
        out.append(piece);
        return true;
    });
    return out;
}

bool LineEnds::givesBack(QStringView text, QStringView file) const
{
    // Views over the same data skip the character comparison.
    if (m_kinds.isEmpty() && m_dominant == LF)
        return text.size() == file.size() && (text.data() == file.data() || text == file);
    qsizetype at = 0;
    const bool same = forEachPiece(text, [&at, file](QStringView piece) {
        if (file.size() - at < piece.size() || file.sliced(at, piece.size()) != piece)
            return false;
        at += piece.size();
        return true;
    });
    // Requiring at == file.size() rejects a file that has more text after apply(text).
    return same && at == file.size();
}

} // namespace penwick::platform
